/*
 * Checks the swap module, which replaces each gesture shape with a shape picked from
 * h.scene.shapes and fitted into the gesture's box. The first test pins what comes from the
 * gesture and what from the source, the second that the pick depends on the seed and so holds for
 * a whole stroke.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::box;
using testing::ModuleHarness;

TEST(SwapAffect, FitsARandomCommittedShapeIntoTheGesturesBoxInTheGesturesStyle) {
    auto swap = createSwap();
    ModuleHarness h(swap->manifest);
    // An empty drawing: the gesture passes through.
    Shape gesture = box(100, 100, 300, 200, "g");
    gesture.style.color = rgba(200, 0, 0);
    gesture.style.lineWidth = 7;
    EXPECT_EQ(h.affect(*swap, {gesture}), Shapes{gesture});

    Shape source = box(0, 0, 50, 50, "src");
    // The source differs from the gesture in mode and has a variable width, so the checks below
    // can tell that the style is the gesture's and the width data is dropped, while id and meta
    // come from the source.
    source.style.mode = ShapeMode::Fill;
    source.variableWidth = VariableWidth{{{0, 0}}, {3}};
    source.meta = ShapeMeta{"shapes", 4, 99};
    h.scene.shapes = {source};
    const Shapes out = h.affect(*swap, {gesture});
    ASSERT_EQ(out.size(), 1u);
    // 200 × 100 gesture, 50 × 50 source: scale min(4, 2) = 2, a 100 × 100 box centred on (200, 150).
    EXPECT_EQ(bbox(out[0].path), (Bounds{150, 100, 250, 200}));
    EXPECT_EQ(out[0].style, gesture.style);
    EXPECT_FALSE(out[0].variableWidth);
    EXPECT_EQ(out[0].id, "src");
    EXPECT_EQ(out[0].meta.module, "shapes");
    EXPECT_EQ(h.scene.shapes[0], source);  // the drawing is untouched

    // A flat gesture counts as 1 high.
    const Shapes flat = h.affect(*swap, {box(0, 10, 100, 10)});
    // The box is 100 wide and counts as 1 high, so the scale is min(2, 1 / 50) = 0.02 and the 50
    // high source ends up 1 high. A height of 0 would shrink it to a point.
    const Bounds b = bbox(flat[0].path);
    EXPECT_NEAR(b.maxY - b.minY, 1, 1e-9);
}

TEST(SwapAffect, EachShapeKeepsItsSourceThroughTheStrokeAndTheNextStrokeDrawsAgain) {
    auto swap = createSwap();
    ModuleHarness h(swap->manifest, 7);
    for (int i = 0; i < 6; ++i) h.scene.shapes.push_back(box(0, 0, 10 + i, 10, "s" + std::to_string(i)));
    const Shapes gesture{box(0, 0, 100, 100, "a"), box(200, 200, 300, 300, "b"), box(0, 300, 50, 400, "c")};
    const Shapes first = h.affect(*swap, gesture);
    // Under an unchanged seed, repeated calls must pick the same sources, or the preview would
    // flicker from frame to frame.
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(h.affect(*swap, gesture), first);
    std::vector<std::string> ids;
    for (double seed : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        h.seed = seed;
        for (const Shape& s : h.affect(*swap, gesture)) ids.push_back(s.id);
    }
    // std::unique drops only neighbouring duplicates, so the ids are sorted first. Five seeds with
    // three shapes each give 15 picks, which must hit at least three of the six sources.
    std::sort(ids.begin(), ids.end());
    EXPECT_GT(std::unique(ids.begin(), ids.end()) - ids.begin(), 2);
}

}  // namespace
}  // namespace korvel
