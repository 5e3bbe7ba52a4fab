// Writes the drawing-file fuzzer's starting inputs into a folder: SVG exports of random drawings of a few
// sizes, the same with their record damaged (bytes changed, cut short, end tag lost), a plain SVG, and
// records in both stored forms.
#include <cstdio>
#include <fstream>
#include <string>

#include "export/svg_export.h"
#include "storage/drawing_record.h"
#include "support/random_scene.h"

// Returns 2 for a wrong argument count, 1 if a write was seen to fail and 0 otherwise. The folder
// must already exist, since std::ofstream does not create it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Keeps an earlier failure, so one bad file does not stop the others from being written
        // but still decides the exit code.
        ok = static_cast<bool>(out) && ok;
    };
    const std::size_t sizes[] = {0, 1, 3, 6};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        korvel::testing::RandomScene random(i + 1);
        const korvel::Scene scene = random.scene(sizes[i]);
        const std::string svg = korvel::exportSvg(scene);
        write("export-" + std::to_string(sizes[i]) + ".svg", svg);
        // The search starts at the record's own tag because the root's start tag ends in the same
        // way; the 3 steps over the quote, the bracket and the line break to the first character
        // of the content.
        const std::size_t from = svg.find("\">\n", svg.find("<korvel:drawing")) + 3;
        const std::size_t to = svg.find("\n</korvel:drawing>");
        if (sizes[i] == 0) continue;
        std::string flipped = svg;
        // Changes the middle character to another base64 letter; the test for 'A' makes sure that
        // it really differs.
        flipped[(from + to) / 2] = flipped[(from + to) / 2] == 'A' ? 'B' : 'A';
        write("flipped-" + std::to_string(sizes[i]) + ".svg", flipped);
        write("cut-" + std::to_string(sizes[i]) + ".svg", svg.substr(0, (from + to) / 2));
        // Drops just the record's end tag with the line break before it, 18 characters, and keeps
        // the rest of the document.
        write("unclosed-" + std::to_string(sizes[i]) + ".svg", svg.substr(0, to) + svg.substr(to + 18));
        write("record-" + std::to_string(sizes[i]), korvel::encodeDrawing(scene));
    }
    // The record's tag appears here only inside a comment and a CDATA section, where it is text
    // and not an element.
    write("plain.svg",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e \"x\">]>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata><!-- <korvel:drawing> -->"
          "<![CDATA[<korvel:drawing>]]></metadata><path d=\"M0 0L1 1\"/></svg>");
    write("plain.json",
          R"({"version":1,"width":640,"shapes":[{"id":"a","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},)"
          R"("style":{"mode":"fill","color":{"r":1,"g":2,"b":3,"a":0.5}}}]})");
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
