// korvel_pack DIR OUT.cpp: writes the asset table of every file under DIR. The output is rewritten only
// when it changes, so an unchanged page does not relink the shell.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "pack.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvel_pack DIST_DIR OUTPUT.cpp\n";
        return 2;
    }
    try {
        const std::string source = korvel::shell::assetTableSource(korvel::shell::packDirectory(argv[1]));
        std::ifstream old(argv[2], std::ios::binary);
        const std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (previous == source) return 0;
        const std::string tmp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << source;
            out.close();
            if (!out) throw korvel::shell::PackError(std::string("cannot write ") + tmp);
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0) {
            throw korvel::shell::PackError(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "korvel_pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
