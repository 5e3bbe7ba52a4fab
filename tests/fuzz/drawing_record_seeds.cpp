// Writes the drawing-record fuzzer's starting inputs into a folder: stored records of random drawings of a
// few sizes, the plain JSON form, and damaged ones (cut short in the header, a number too large).
#include <cstdio>
#include <fstream>
#include <string>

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
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    };
    bool ok = true;
    const std::size_t sizes[] = {0, 1, 2, 3, 5, 8};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        korvel::testing::RandomScene random(i + 1);
        // The call stands before `&& ok` so that it still runs after an earlier failure; the other
        // way round, short-circuiting would skip the remaining files.
        ok = write("record-" + std::to_string(sizes[i]), korvel::encodeDrawing(random.scene(sizes[i]))) && ok;
    }
    {
        korvel::testing::RandomScene random(42);
        const std::string whole = korvel::encodeDrawing(random.scene(4), "seed-save");
        // Loses only the last byte, the smallest possible cut.
        ok = write("record-cut-end", whole.substr(0, whole.size() - 1)) && ok;
        // Loses the last tenth, rounded down: a record of 1005 bytes keeps 905.
        ok = write("record-cut-header", whole.substr(0, whole.size() - whole.size() / 10)) && ok;
    }
    // 1e999 is well-formed JSON but lies beyond the largest double, about 1.8e308. Shape "b" has
    // ordinary numbers, so the input holds a sound shape after the damaged one.
    ok =
        write(
            "plain-huge-number.json",
            R"({"version":1,"shapes":[{"id":"a","path":{"segments":[{"t":"M","p":{"x":1e999,"y":2}}]},)"
            R"("style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}},{"id":"b","path":{"segments":)"
            R"([{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}}]})") &&
        ok;
    // Uses all four segment kinds (M, Q, C and Z) and the optional parts of a shape, variable
    // width, gradient and meta, so that the fuzzer can mutate these keys without first having to
    // discover them.
    ok =
        write(
            "plain.json",
            R"({"version":1,"width":640,"height":480,"background":{"r":255,"g":255,"b":255,"a":1},)"
            R"("palette":[{"r":17,"g":17,"b":17,"a":1}],"activeInk":0,"shapes":[{"id":"a","path":{"segments":)"
            R"([{"t":"M","p":{"x":1,"y":2}},{"t":"Q","c":{"x":3,"y":4},"p":{"x":5,"y":6}},{"t":"C","c1":{"x":7,)"
            R"("y":8},"c2":{"x":9,"y":10},"p":{"x":11,"y":12}},{"t":"Z"}]},"style":{"mode":"fill","color":{"r":1,)"
            R"("g":2,"b":3,"a":0.5},"lineWidth":2,"join":"miter","cap":"butt","fillRule":"evenodd"},)"
            R"("variableWidth":{"spine":[{"x":1,"y":1}],"width":[3]},"gradient":{"from":{"x":0,"y":0},)"
            R"("to":{"x":1,"y":1},"stops":[{"offset":0,"color":{"r":0,"g":0,"b":0,"a":1}}]},)"
            R"("meta":{"module":"shapes","seq":0,"t":1}}]})") &&
        ok;
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
