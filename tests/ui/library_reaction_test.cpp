#include "ui/library_reaction.h"

#include <gtest/gtest.h>

#include "modules/create/create_modules.h"
#include "support/engine_fixture.h"
#include "support/library_fixture.h"

namespace korvel {
namespace {

// The Stamp tool's set choices and its chosen set follow the library: a set that is gone gives way to the
// first, and the chrome is told to re-render.
TEST(LibraryReaction, TheStampToolFollowsTheLibrary) {
    testing::LibraryFixture lib;
    ShapeLibrary& library = lib.library;
    auto stamp = createStamp(&library);
    testing::Host page;
    Engine engine(page.engineHost(), *stamp, 800, 600, 1);
    engine.ensureConfig(stamp->manifest);
    int renders = 0;
    engine.onChange = [&] { ++renders; };
    library.onChange = [&] { reactToLibraryChange(engine, stamp.get(), library); };

    const std::string mine = lib.captureLine();
    EXPECT_EQ(stamp->manifest.params.front().options.size(), 2u);
    EXPECT_GE(renders, 1);
    engine.setParam("stamp", "set", mine);
    library.deleteSet(mine);
    EXPECT_EQ(stamp->manifest.params.front().options.size(), 1u);
    EXPECT_EQ(cfgStr(engine.getConfig("stamp"), "set", ""), BUILTIN_SET_ID);
    engine.setParam("stamp", "set", 3.0);  // not text
    reactToLibraryChange(engine, stamp.get(), library);
    EXPECT_EQ(cfgStr(engine.getConfig("stamp"), "set", ""), BUILTIN_SET_ID);
    reactToLibraryChange(engine, nullptr, library);  // no Stamp tool: only the re-render
}

}  // namespace
}  // namespace korvel
