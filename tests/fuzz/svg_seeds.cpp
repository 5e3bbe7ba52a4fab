// Writes the starting inputs of the SVG fuzzers: path data of every command (FOLDER/path), small
// documents with groups, transforms, every basic shape and style (FOLDER/document), internal subsets of
// every kind of declaration (FOLDER/entities), and whole files at the importer's limits, up to the size
// the page accepts (FOLDER/chain).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Returns 2 for a wrong argument count and 1 if a write was seen to fail. Unlike a failed write, a
// folder that cannot be made ends the run, as create_directories throws.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    bool ok = true;
    auto write = [&](const std::string& kind, int n, const std::string& text) {
        // Makes FOLDER and the kind's folder as needed; one that is already there is no error.
        std::filesystem::create_directories(folder / kind);
        std::ofstream out(folder / kind / ("seed-" + std::to_string(n)), std::ios::binary);
        out << text;
        ok = static_cast<bool>(out) && ok;
    };
    // Path grammar lets numbers run together, so "M10-20L.5.5" holds 10, -20, .5 and .5, and the
    // arc's "11 50" is two flags and then 50. The last entry tests range: 1e39 fits a double but
    // not a float, 1e-400 is too small for a double and 5.7e308 too large.
    const char* paths[] = {
        "M10-20L.5.5 1e-3,2E+1Z",
        "m10 10 5 5h3v4H0V1",
        "M0 0C1 1 2 2 3 3S5 5 6 6s1 1 2 2",
        "M0 0Q10 10 20 0T40 0t5 5",
        "M0 0a25 25 0 11 50 0A10 20 30 0 1 -5 -5",
        "M0 0z m5 5 l1 1 Z 9 9",
        "M1e39 0 L1e-400 0 A5.7e308 1 0 0 1 1e30 -1e30",
    };
    int n = 0;
    for (const char* p : paths) write("path", n++, p);
    const char* documents[] = {
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><g transform='translate(10,0) rotate(45 "
        "1 1)'>"
        "<path transform='scale(2) skewX(10)' d='M1 1 L2 2'/></g></svg>",
        "<svg><rect x='1' y='2' width='30' height='20' rx='5'/><circle cx='5' cy='5' r='4'/>"
        "<ellipse rx='3' ry='2'/><line x1='0' y1='0' x2='5' y2='5'/><polyline points='0,0 1,1 2,0'/>"
        "<polygon points='0 0 4 0 4 4'/></svg>",
        "<svg fill='none' stroke='black'><g style='fill-rule:evenodd;fill:red'><a><path d='M0 "
        "0h9v9z'/></a></g>"
        "<defs><path d='M0 0 L1 1'/></defs><path stroke='none' d='M0 0h24v24H0z'/></svg>",
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'M0 0 L5 5'>]><svg><path d='&a;'/></svg>",
    };
    // Numbering starts again at 0 for each kind, which is fine because each kind has its own
    // folder.
    n = 0;
    for (const char* d : documents) write("document", n++, d);

    auto repeat = [](const std::string& s, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += s;
        return out;
    };
    // Each entity names the one before it ten times: a0 stands for 10 characters, a1 for 100 and
    // a9 for 10^10, from a declaration of only a few hundred bytes.
    std::string laughs = "<!ENTITY a0 'aaaaaaaaaa'>";
    for (int i = 1; i < 10; ++i)
        laughs +=
            "<!ENTITY a" + std::to_string(i) + " '" + repeat("&a" + std::to_string(i - 1) + ";", 10) + "'>";
    // The third subset hides "]>" in a processing instruction and in a quoted value, so a plain
    // search for it would end the subset too early. The fourth declares c only through the
    // parameter entity p.
    const std::string subsets[] = {
        "<!ENTITY ns_svg 'http://www.w3.org/2000/svg'><!ENTITY ns_xlink 'http://www.w3.org/1999/xlink'>",
        laughs,
        "<!-- <!ENTITY a 'x'> --><?pi ]> ?><!ENTITY a \"q]>'q\"><!ENTITY b '&a;&#38;a;'>",
        "<!ENTITY % p \"<!ENTITY c 'zzz'>\">%p;<!ENTITY % q 'abc'><!ENTITY d '%q;%q;'>",
        "<!ENTITY x SYSTEM 'file:///etc/passwd'><!NOTATION png SYSTEM 'png'><!ENTITY i SYSTEM 'i' NDATA png>",
        "<!ELEMENT svg ANY><!ATTLIST path id CDATA '&a;' class (a|b) #IMPLIED><!ENTITY a 'xxxx'>",
    };
    // The same body follows every subset, so some of its references have no declaration; the first
    // subset, for one, declares none of a to d.
    const std::string body =
        "<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0 L1 1' id='&a;'/>&b;&c;&d;</svg>";
    n = 0;
    for (const std::string& subset : subsets) {
        write("entities", n++,
              "<?xml version='1.0'?><!DOCTYPE svg PUBLIC 'id' 'uri' [" + subset + "]>" + body);
    }

    // A 220,000-corner polygon in 1.9 MB, 401 paths, nesting past the depth, elements past the count,
    // and the namespace entities a design tool writes.
    std::string corners;
    // The remainders keep the numbers to three and two digits at most; corner 1000, for example,
    // is "3,12 ".
    for (int i = 0; i < 220'000; ++i) corners += std::to_string(i % 997) + "," + std::to_string(i % 13) + " ";
    const std::string svgOpen = "<svg xmlns='http://www.w3.org/2000/svg'>";
    // Opening and closing tags are repeated equally often, so the deeply nested document is still
    // well-formed. The circle and the rect come after all the groups' start tags, so a reader must
    // get through those first.
    const std::string chains[] = {
        svgOpen + "<polygon points='" + corners + "'/></svg>",
        svgOpen + repeat("<path d='M0 0h5v5z'/>", 401) + "</svg>",
        svgOpen + repeat("<g>", 801) + "<circle r='3'/>" + repeat("</g>", 801) + "</svg>",
        svgOpen + repeat("<g/>", 50'000) + "<rect width='3' height='4'/></svg>",
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY ns_svg 'http://www.w3.org/2000/svg'>]><svg "
        "xmlns='&ns_svg;'><g transform='rotate(30)'><polyline points='0,0 5,5 9,0'/></g></svg>",
    };
    n = 0;
    for (const std::string& c : chains) write("chain", n++, c);
    return ok ? 0 : 1;
}
