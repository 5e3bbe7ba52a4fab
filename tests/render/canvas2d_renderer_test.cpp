#include "render/canvas2d_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "platform/image.h"
#include "render/path_drawing.h"
#include "support/fake_surface.h"
#include "support/fakes.h"
#include "support/recording_context.h"
#include "util/number_text.h"

namespace korvel {
namespace {

using testing::Canvas2DRig;
using testing::FakeImage;
using testing::FakeSurface;
using testing::FakeSurfaceFactory;
using testing::RecordingContext;
using Lines = std::vector<std::string>;

// A horizontal line of two segments, 10 px long. Style fields not set here keep their defaults,
// which for a stroke show up in the expected calls as width 2 with round joins and caps.
Shape line(std::string id, RGBA color, ShapeMode mode = ShapeMode::Stroke) {
    Shape s;
    s.id = std::move(id);
    s.path.segments = {PathSegment::M({0, 0}), PathSegment::L({10, 0})};
    s.style.mode = mode;
    s.style.color = color;
    return s;
}

// The calls paintShape makes for a shape, as text.
Lines painted(const Shape& s) {
    // A fresh context for each shape, so the result holds this shape's calls alone and can be
    // spliced into the expected calls of a whole bake or frame.
    RecordingContext ctx;
    paintShape(s, ctx);
    return ctx.calls;
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a layer shows: its calls from the latest clear on, without the state wrappers every bake uses.
Lines picture(const Lines& calls) {
    // If nothing was cleared, this stays 0 and the whole record counts.
    std::size_t from = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // rfind with position 0 can match only at the start of the text, so this tests for a
        // prefix.
        if (calls[i].rfind("clearRect(", 0) == 0) from = i;
    }
    Lines out;
    for (std::size_t i = from; i < calls.size(); ++i) {
        const std::string& c = calls[i];
        // Transforms are dropped too, so the scale is not part of what is compared; tests that
        // care about it look at the full calls.
        if (c == "save()" || c == "restore()" || c.rfind("setTransform(", 0) == 0) continue;
        out.push_back(c);
    }
    return out;
}

// Natural size and element size apart, as a decoder may report them.
class SizedImage : public Image {
  public:
    // Takes the two sizes independently, so a case can report a natural size of zero and still
    // have an element size to fall back on.
    SizedImage(double nw, double nh, double w, double h) : nw_(nw), nh_(nh), w_(w), h_(h) {}
    double naturalWidth() const override { return nw_; }
    double naturalHeight() const override { return nh_; }
    double width() const override { return w_; }
    double height() const override { return h_; }

  private:
    double nw_, nh_, w_, h_;
};

class Canvas2DRendererTest : public ::testing::Test, protected Canvas2DRig {
  protected:
    // The calls made on the current layer after the first n. The count must come from the same
    // buffer: if a bake has switched buffers in between, n belongs to another record.
    Lines layerSince(std::size_t n) {
        return Lines(layer().calls().begin() + static_cast<long>(n), layer().calls().end());
    }
    Lines viewSince(std::size_t n) {
        return Lines(view.calls().begin() + static_cast<long>(n), view.calls().end());
    }
};

// ---- construction ----

TEST(Canvas2DRendererConstruction, ReportsAMissingContext) {
    struct Case {
        bool viewContext, layerContext;
        const char* message;
    };
    // Each row withholds exactly one of the two contexts, so the message shows which of them the
    // constructor missed.
    for (const Case& c :
         {Case{false, true, "2D context unavailable"}, Case{true, false, "2D buffer context unavailable"}}) {
        FakeSurface v(c.viewContext);
        FakeSurfaceFactory f;
        f.giveContexts = c.layerContext;
        try {
            Canvas2DRenderer r(v, f);
            // Reached only if the constructor returns normally, which would otherwise let the case
            // pass without a check.
            ADD_FAILURE() << "constructed without a context";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(Canvas2DRendererTest, LayerStartsWithTheViewsPixelSize) {
    // The constructor alone asks the factory for the layer, before the first resize or bake.
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(layer().width, view.width);
    EXPECT_EQ(layer().height, view.height);
}

// ---- resize ----

TEST(Canvas2DRendererResize, SizesBothBuffersAndScalesBothContexts) {
    struct Case {
        double w, h, dpr;
        int pw, ph;
    };
    const Case cases[] = {
        {1001, 700, 1.5, 1502, 1050},  // 1501.5 lies half-way and rounds up
        {0, 0, 2, 1, 1},
        {800, 600, 1, 800, 600},
        {100.2, 50.5, 1, 100, 51},
        {0.2, 3, 1, 1, 3},
    };
    // Pixel sizes are the given size times dpr, rounded and never below 1: 50.5 becomes 51, while
    // 0.2 rounds to 0 and is raised to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " @ " + std::to_string(c.dpr));
        Canvas2DRig rig;
        rig.renderer.resize(c.w, c.h, c.dpr);
        EXPECT_EQ(rig.view.width, c.pw);
        EXPECT_EQ(rig.view.height, c.ph);
        EXPECT_EQ(rig.layer().width, c.pw);
        EXPECT_EQ(rig.layer().height, c.ph);
        // The display size stays exactly as given, fractions included; only the pixel buffer is
        // rounded.
        EXPECT_EQ(rig.view.displayWidth, c.w);
        EXPECT_EQ(rig.view.displayHeight, c.h);
        EXPECT_EQ(rig.layer().displayWidth, -1);  // never shown
        // The expected call goes through a recording context as well, so both texts format their
        // numbers alike, for example 1.5.
        RecordingContext expect;
        expect.setTransform(c.dpr, 0, 0, c.dpr, 0, 0);
        // Equality with this single call also shows that a resize paints nothing by itself.
        EXPECT_EQ(rig.view.calls(), expect.calls);
        EXPECT_EQ(rig.layer().calls(), expect.calls);
        EXPECT_EQ(rig.renderer.width(), c.w);
        EXPECT_EQ(rig.renderer.height(), c.h);
        EXPECT_EQ(rig.renderer.dpr(), c.dpr);
    }
}

// ---- painting one shape ----

TEST(Canvas2DPaintShape, SetsExactlyTheStyleOfItsMode) {
    Shape fill = line("f", rgba(10, 20, 30, 0.5), ShapeMode::Fill);
    Shape evenOdd = fill;
    evenOdd.style.fillRule = FillRule::EvenOdd;
    // The fractional red channel of 1.9 is cut down to 1 in the colour text below, not rounded to
    // 2.
    Shape stroke = line("s", rgba(1.9, 2, 3));
    stroke.style.lineWidth = 7.5;
    stroke.style.join = LineJoin::Miter;
    stroke.style.cap = LineCap::Square;
    stroke.variableWidth = VariableWidth{{{0, 0}}, {3}};  // carried, never read

    const Lines path = {"beginPath()", "moveTo(0, 0)", "lineTo(10, 0)"};
    // The path comes first, then only what a fill needs: no line width, join or cap is set. The
    // stroke below in turn sets no fill style.
    EXPECT_EQ(painted(fill), concat({path, {"fillStyle=rgba(10, 20, 30, 0.5)", "fill(nonzero)"}}));
    EXPECT_EQ(painted(evenOdd), concat({path, {"fillStyle=rgba(10, 20, 30, 0.5)", "fill(evenodd)"}}));
    EXPECT_EQ(painted(stroke), concat({path,
                                       {"strokeStyle=rgba(1, 2, 3, 1)", "lineWidth(7.5)", "lineJoin=miter",
                                        "lineCap=square", "stroke()"}}));
}

TEST(Canvas2DPaintShape, PaintsWithAGradientThatHasStops) {
    // The first and last stops lie outside the range 0 to 1. They are moved to the ends, -0.2 to 0
    // and 1.3 to 1, because a canvas rejects offsets outside that range.
    const GradientSpec clamped{
        {1, 2}, {30, 40}, {{-0.2, rgba(255, 0, 0)}, {0.5, rgba(0, 255, 0, 0.5)}, {1.3, rgba(0, 0, 255)}}};
    const std::string stops = " 0:rgba(255, 0, 0, 1) 0.5:rgba(0, 255, 0, 0.5) 1:rgba(0, 0, 255, 1)";
    const Lines path = {"beginPath()", "moveTo(0, 0)", "lineTo(10, 0)"};

    // The shape's own colour differs from the stops and must not turn up in the calls, since the
    // gradient takes its place.
    Shape fill = line("f", rgba(9, 9, 9), ShapeMode::Fill);
    fill.gradient = clamped;
    EXPECT_EQ(painted(fill), concat({path, {"fillGradient(1, 2, 30, 40)" + stops, "fill(nonzero)"}}));

    Shape stroke = line("s", rgba(9, 9, 9));
    stroke.gradient = clamped;
    // The gradient replaces just the stroke style; width, join and cap are still set as for a
    // plain stroke.
    EXPECT_EQ(painted(stroke), concat({path,
                                       {"strokeGradient(1, 2, 30, 40)" + stops, "lineWidth(2)",
                                        "lineJoin=round", "lineCap=round", "stroke()"}}));
}

TEST(Canvas2DPaintShape, FallsBackToThePlainColourForAnUnusableGradient) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GradientSpec unusable[] = {
        {{0, 0}, {10, 0}, {}},                        // no stops
        {{nan, 0}, {10, 0}, {{0, rgba(255, 0, 0)}}},  // a surface refuses this
        {{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {{0, rgba(255, 0, 0)}}},
    };
    // A canvas throws when a gradient gets an end point that is not finite, so such a gradient has
    // to be recognised beforehand, or one bad shape would end the whole paint.
    for (const GradientSpec& g : unusable) {
        Shape s = line("f", rgba(9, 9, 9), ShapeMode::Fill);
        s.gradient = g;
        EXPECT_EQ(painted(s), (Lines{"beginPath()", "moveTo(0, 0)", "lineTo(10, 0)",
                                     "fillStyle=rgba(9, 9, 9, 1)", "fill(nonzero)"}));
    }
}

TEST(Canvas2DPaintShape, GivesANanStopOffsetTheStart) {
    Shape s = line("f", rgba(9, 9, 9), ShapeMode::Fill);
    s.gradient = GradientSpec{{0, 0}, {10, 0}, {{std::numeric_limits<double>::quiet_NaN(), rgba(1, 2, 3)}}};
    // Index 3 is the style call, right after beginPath, moveTo and lineTo. A NaN is neither below
    // 0 nor above 1, so limiting the range by comparison alone would let it through.
    EXPECT_EQ(painted(s).at(3), "fillGradient(0, 0, 10, 0) 0:rgba(1, 2, 3, 1)");
}

// A click leaves a stroke of no length ("M p L p"). A canvas strokes nothing there, while the SVG export
// shows its cap: such a subpath is painted as its cap (a disc for round caps, a square for square ones),
// in the stroke's colour, and left out of the stroked path so that no canvas paints it twice.
TEST(Canvas2DPaintShape, AStrokeOfNoLengthIsPaintedAsItsCap) {
    using S = PathSegment;
    auto dot = [](LineCap cap, SegmentList segments) {
        Shape s = line("d", rgba(200, 0, 0, 0.5));
        s.style.lineWidth = 24;
        s.style.cap = cap;
        s.path.segments = std::move(segments);
        return painted(s);
    };
    const Lines stroked = {"strokeStyle=rgba(200, 0, 0, 0.5)", "lineWidth(24)", "lineJoin=round"};
    auto strokeWith = [&](const char* cap) {
        Lines l = stroked;
        l.push_back(std::string("lineCap=") + cap);
        l.push_back("stroke()");
        return l;
    };
    Lines disc = {"beginPath()"};
    {
        RecordingContext circle;
        applyPathToCtx(circlePath({400, 500}, 12), circle);
        disc = circle.calls;
    }
    const Lines square = {"beginPath()",      "moveTo(388, 488)", "lineTo(412, 488)",
                          "lineTo(412, 512)", "lineTo(388, 512)", "closePath()"};
    const Lines fillDot = {"fillStyle=rgba(200, 0, 0, 0.5)"};

    EXPECT_EQ(dot(LineCap::Round, {S::M({400, 500}), S::L({400, 500})}),
              concat({{"beginPath()"}, strokeWith("round"), fillDot, disc, {"fill(nonzero)"}}));
    EXPECT_EQ(dot(LineCap::Square, {S::M({400, 500}), S::Z()}),
              concat({{"beginPath()"}, strokeWith("square"), fillDot, square, {"fill(nonzero)"}}));
    EXPECT_EQ(dot(LineCap::Round,
                  {S::M({400, 500}), S::C({400, 500}, {400, 500}, {400, 500}), S::Q({400, 500}, {400, 500})}),
              concat({{"beginPath()"}, strokeWith("round"), fillDot, disc, {"fill(nonzero)"}}));
    // Butt caps show nothing in an SVG renderer either; a lone M draws nothing; a loop back to the start
    // has length.
    EXPECT_EQ(dot(LineCap::Butt, {S::M({400, 500}), S::L({400, 500})}),
              concat({{"beginPath()", "moveTo(400, 500)", "lineTo(400, 500)"}, strokeWith("butt")}));
    EXPECT_EQ(dot(LineCap::Round, {S::M({400, 500})}),
              concat({{"beginPath()", "moveTo(400, 500)"}, strokeWith("round")}));
    EXPECT_EQ(dot(LineCap::Round, {S::M({400, 500}), S::C({410, 500}, {410, 510}, {400, 500})}),
              concat({{"beginPath()", "moveTo(400, 500)", "bezierCurveTo(410, 500, 410, 510, 400, 500)"},
                      strokeWith("round")}));
    // Among other subpaths, only the one of no length is painted as its cap.
    EXPECT_EQ(dot(LineCap::Round, {S::M({0, 0}), S::L({10, 0}), S::M({400, 500}), S::L({400, 500}),
                                   S::M({5, 5}), S::L({6, 6})}),
              concat({{"beginPath()", "moveTo(0, 0)", "lineTo(10, 0)", "moveTo(5, 5)", "lineTo(6, 6)"},
                      strokeWith("round"),
                      fillDot,
                      disc,
                      {"fill(nonzero)"}}));
}

// ---- bakes ----

TEST_F(Canvas2DRendererTest, BakePaintsBackgroundTraceImageAndShapesInOrder) {
    renderer.resize(1000, 800, 2);
    renderer.setTraceImage(std::make_shared<FakeImage>(200, 100));
    const Shape a = line("a", rgba(255, 0, 0));
    const Shape b = line("b", rgba(0, 0, 255), ShapeMode::Fill);
    // Counted after the resize, so the transform that the resize sets is not among the calls
    // compared below.
    const std::size_t before = layer().calls().size();
    const std::size_t viewBefore = view.calls().size();
    renderer.bakeCommitted({a, b}, rgba(250, 250, 240));

    // The clear precedes the background because a background with alpha would otherwise blend with
    // what the buffer held. The trace image lies over the background and under the shapes, and the
    // alpha is set back to 1 so that the shapes are not faded as well.
    EXPECT_EQ(layerSince(before),
              concat({{"save()", "setTransform(2, 0, 0, 2, 0, 0)", "clearRect(0, 0, 1000, 800)",
                       "fillStyle=rgba(250, 250, 240, 1)", "fillRect(0, 0, 1000, 800)", "globalAlpha(0.4)",
                       "drawImage(0, 150, 1000, 500)", "globalAlpha(1)", "restore()", "save()",
                       "setTransform(2, 0, 0, 2, 0, 0)"},
                      painted(a),
                      painted(b),
                      {"restore()"}}));
    EXPECT_EQ(view.calls().size(), viewBefore);  // the view changes at the next frame only
}

TEST(Canvas2DRendererTrace, FitsTheImageInsideTheViewCentred) {
    struct Case {
        const char* name;
        std::shared_ptr<const Image> image;
        Lines drawn;  // empty: skipped
    };
    const Case cases[] = {
        {"wide, scaled up", std::make_shared<FakeImage>(200, 100), {"drawImage(0, 150, 1000, 500)"}},
        {"tall, scaled down", std::make_shared<FakeImage>(1000, 1600), {"drawImage(250, 0, 500, 800)"}},
        {"no natural size: element size",
         std::make_shared<SizedImage>(0, 0, 400, 800),
         {"drawImage(300, 0, 400, 800)"}},
        {"zero width", std::make_shared<SizedImage>(0, 100, 0, 100), {}},
        {"zero height", std::make_shared<FakeImage>(100, 0), {}},
    };
    // The scale is the smaller of the two ratios. For 200 by 100 in 1000 by 800 that is min(5, 8)
    // = 5, giving 1000 by 500 with (800 - 500) / 2 = 150 above. For 1000 by 1600 it is 0.5, giving
    // 500 by 800 with 250 at the left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas2DRig rig;
        rig.renderer.resize(1000, 800, 1);
        rig.renderer.setTraceImage(c.image);
        rig.renderer.bakeCommitted({}, WHITE);
        Lines images;
        // Keeps only the image and alpha calls; the clear and the background around them are
        // checked by the bake test above.
        for (const std::string& call : rig.layer().calls()) {
            if (call.rfind("drawImage", 0) == 0 || call.rfind("globalAlpha", 0) == 0) images.push_back(call);
        }
        // A skipped image leaves no alpha calls either, so the check for a zero size has to come
        // before the alpha is changed.
        EXPECT_EQ(images,
                  c.drawn.empty() ? Lines{} : concat({{"globalAlpha(0.4)"}, c.drawn, {"globalAlpha(1)"}}));
    }
}

TEST_F(Canvas2DRendererTest, SettingTheTraceImagePaintsNothing) {
    renderer.resize(100, 100, 1);
    const std::size_t l = layer().calls().size(), v = view.calls().size();
    renderer.setTraceImage(std::make_shared<FakeImage>(10, 10));
    // Removing the image is as quiet as setting it; either change becomes visible with the next
    // bake.
    renderer.setTraceImage(nullptr);
    EXPECT_EQ(layer().calls().size(), l);
    EXPECT_EQ(view.calls().size(), v);
}

TEST_F(Canvas2DRendererTest, BakeWritesEveryColourAsItsOwnText) {
    // Many colours, each used twice and far apart, so remembered colour texts get replaced and reused.
    std::vector<Shape> shapes;
    Lines expected;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            // The remainder and the quotient by 256 together keep the 300 colours distinct: 0 and
            // 256 share a remainder but differ in green.
            const RGBA c = rgba(i % 256, i / 256, 7, i % 2 ? 0.5 : 1);
            shapes.push_back(line("s" + std::to_string(shapes.size()), c));
            expected.push_back("strokeStyle=" + cssColor(c));
        }
    }
    const std::size_t before = layer().calls().size();
    renderer.bakeCommitted(shapes, WHITE);
    Lines styles;
    for (const std::string& call : layerSince(before)) {
        if (call.rfind("strokeStyle=", 0) == 0) styles.push_back(call);
    }
    // Order matters as much as content: a colour text remembered for the wrong colour would show
    // up at the place where it was used.
    EXPECT_EQ(styles, expected);
}

// The picture of a layer baked completely, on a renderer of its own, for comparison.
Lines fullBake(const std::vector<Shape>& shapes, const RGBA& background, std::shared_ptr<const Image> trace,
               double w = 300, double h = 200, double dpr = 2) {
    // A new renderer has no earlier bake to build on, so this result cannot depend on appending,
    // slicing or kept pictures.
    Canvas2DRig rig;
    rig.renderer.resize(w, h, dpr);
    rig.renderer.setTraceImage(std::move(trace));
    rig.renderer.bakeCommitted(shapes, background);
    // Compares what the layer shows instead of its raw calls, so a layer built from a copy plus
    // additions can equal one painted in a single go.
    return rig.layer().picture();
}

// Whether two pictures are the same pixel for pixel; otherwise where the first difference is.
::testing::AssertionResult samePixels(const std::vector<testing::PixelModel::Pixel>& a,
                                      const std::vector<testing::PixelModel::Pixel>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    if (at.first == a.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << (at.first - a.begin()) << " differs";
}

// The pixels of a complete bake, by the fake surfaces' model.
std::vector<testing::PixelModel::Pixel> fullBakePixels(const std::vector<Shape>& shapes,
                                                       const RGBA& background,
                                                       std::shared_ptr<const Image> trace, double w = 300,
                                                       double h = 200, double dpr = 2) {
    Canvas2DRig rig;
    rig.renderer.resize(w, h, dpr);
    rig.renderer.setTraceImage(std::move(trace));
    rig.renderer.bakeCommitted(shapes, background);
    return rig.layer().pixels();
}

TEST_F(Canvas2DRendererTest, AppendedBakePaintsOnlyTheNewShapes) {
    const Shape a = line("a", rgba(255, 0, 0)), b = line("b", rgba(0, 255, 0)),
                c = line("c", rgba(0, 0, 255));
    const Shape d = line("d", rgba(9, 9, 9), ShapeMode::Fill);
    renderer.resize(300, 200, 2);
    renderer.bakeCommitted({a}, WHITE);

    // The new shapes are painted last, over a copy of what the layer showed.
    const auto endsWith = [this](const Lines& tail) {
        const Lines& calls = layer().calls();
        return calls.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(), calls.end() - static_cast<long>(tail.size()));
    };
    renderer.bakeAppended({a, b, c}, 1, WHITE);
    EXPECT_TRUE(endsWith(
        concat({{"save()", "setTransform(2, 0, 0, 2, 0, 0)"}, painted(b), painted(c), {"restore()"}})));
    EXPECT_EQ(layer().picture(), fullBake({a, b, c}, WHITE, nullptr));

    // Appending again extends what the previous appended bake left.
    renderer.bakeAppended({a, b, c, d}, 3, WHITE);
    EXPECT_TRUE(endsWith(concat({{"save()", "setTransform(2, 0, 0, 2, 0, 0)"}, painted(d), {"restore()"}})));
    EXPECT_EQ(layer().picture(), fullBake({a, b, c, d}, WHITE, nullptr));

    // Nothing new: nothing painted.
    const std::size_t before = factory.made.size() + layer().calls().size();
    const FakeSurface* shown = &layer();
    renderer.bakeAppended({a, b, c, d}, 4, WHITE);
    EXPECT_EQ(&layer(), shown);
    EXPECT_EQ(factory.made.size() + layer().calls().size(), before);
}

TEST(Canvas2DRendererAppend, RepaintsCompletelyWhenTheLayerIsNotKnownToMatch) {
    const Shape a = line("a", rgba(255, 0, 0)), b = line("b", rgba(0, 255, 0)),
                c = line("c", rgba(0, 0, 255));
    const auto trace = std::make_shared<FakeImage>(200, 100);
    struct Case {
        const char* name;
        // Runs after a complete bake of {a, b} over white; then {a, b, c} is appended from index 2.
        std::function<void(Canvas2DRenderer&)> between;
        std::vector<Shape> appended = {};  // defaults to {a, b, c}
        std::size_t firstNew = 2;
        RGBA background = WHITE;
        std::shared_ptr<const Image> expectedTrace = nullptr;
        bool repaired = false;
    };
    const Case cases[] = {
        {"resized (to the same size)", [](Canvas2DRenderer& r) { r.resize(300, 200, 2); }},
        {"new trace image", [&](Canvas2DRenderer& r) { r.setTraceImage(trace); }, {}, 2, WHITE, trace},
        {"trace image removed", [](Canvas2DRenderer& r) { r.setTraceImage(nullptr); }},
        {"index not where the bake ended", [](Canvas2DRenderer&) {}, {}, 1, WHITE, nullptr, true},
        {"other background", [](Canvas2DRenderer&) {}, {}, 2, rgba(0, 0, 0)},
        {"list replaced, not appended to",
         [](Canvas2DRenderer&) {},
         {line("x", rgba(1, 1, 1)), line("y", rgba(2, 2, 2)), c},
         2,
         WHITE,
         nullptr,
         true},
        {"index past the list",
         [](Canvas2DRenderer&) {},
         {line("a", rgba(255, 0, 0))},
         2,
         WHITE,
         nullptr,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas2DRig rig;
        rig.renderer.resize(300, 200, 2);
        rig.renderer.bakeCommitted({a, b}, WHITE);
        k.between(rig.renderer);
        const std::vector<Shape> shapes = k.appended.empty() ? std::vector<Shape>{a, b, c} : k.appended;
        const FakeSurface* old = &rig.layer();
        const std::size_t before = old->calls().size();
        rig.renderer.bakeAppended(shapes, k.firstNew, k.background);
        // Painted afresh, perhaps on the other buffer, or repaired where the lists differ (the layer's
        // shapes are known, only the index is wrong): the same picture.
        const Lines& calls = rig.layer().calls();
        const Lines since(calls.begin() + static_cast<long>(&rig.layer() == old ? before : 0), calls.end());
        if (k.repaired) {
            EXPECT_EQ(std::find(since.begin(), since.end(), "clearRect(0, 0, 300, 200)"), since.end());
            EXPECT_NE(std::find(since.begin(), since.end(), "clip()"), since.end());
        } else {
            EXPECT_NE(std::find(since.begin(), since.end(), "clearRect(0, 0, 300, 200)"), since.end());
            EXPECT_EQ(rig.layer().picture(), fullBake(shapes, k.background, k.expectedTrace));
        }
        EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(shapes, k.background, k.expectedTrace)));
    }
}

TEST(Canvas2DRendererAppend, RepaintsCompletelyBeforeAnyBake) {
    Canvas2DRig rig;
    rig.renderer.resize(300, 200, 2);
    const Shape a = line("a", rgba(255, 0, 0));
    // Index 0 fits an empty layer, yet no background has been painted so far, so treating this as
    // a plain append would leave it out.
    rig.renderer.bakeAppended({a}, 0, WHITE);
    EXPECT_EQ(rig.layer().picture(), fullBake({a}, WHITE, nullptr));
}

// ---- frames ----

TEST_F(Canvas2DRendererTest, FrameCopiesTheLayerThenPaintsLiveShapesThenGuides) {
    renderer.resize(100, 50, 2);
    const Shape live1 = line("l1", rgba(1, 1, 1)), live2 = line("l2", rgba(2, 2, 2), ShapeMode::Fill);
    const Shape guide = line("g", rgba(3, 3, 3));
    const std::size_t before = view.calls().size();
    renderer.renderFrame({live1, live2}, {guide});
    // The layer has the same pixel size as the view, so it is copied under the identity transform,
    // 200 by 100 pixels, without being scaled again. Shapes then follow in logical units at scale
    // 2, with guides last so that they lie on top.
    EXPECT_EQ(viewSince(before),
              concat({{"save()", "setTransform(1, 0, 0, 1, 0, 0)", "clearRect(0, 0, 200, 100)",
                       "drawSurface(0, 0)", "restore()", "save()", "setTransform(2, 0, 0, 2, 0, 0)"},
                      painted(live1),
                      painted(live2),
                      painted(guide),
                      {"restore()"}}));
    // The recorded text gives only the position, so the pointer is needed to show which surface
    // was copied.
    EXPECT_EQ(view.ctx.drawnSurfaces, std::vector<const Surface*>{&layer()});
}

// A smoothed stroke through n points, as the freehand pens build it.
Shape growing(std::size_t n) {
    // The points depend only on their index, so a stroke of n + 1 points begins with the n points
    // of the shorter one, as a stroke does while it is being drawn.
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({10.0 + 3.0 * i, 20 + 5 * std::sin(i * 0.5)});
    Shape s;
    s.path = buildSmoothPath(pts);
    return s;
}

// The shape with only segments [from, to), joined to what came before by a move.
Shape piece(const Shape& s, std::size_t from, std::size_t to) {
    Shape out = s;
    out.path.segments.clear();
    // A piece taken from the middle has no start of its own, so it gets a move to the end point of
    // the segment before it.
    if (from > 0) out.path.segments.push_back(PathSegment::M(s.path.segments[from - 1].p));
    out.path.segments.append(s.path.segments.at(from), s.path.segments.at(to));
    return out;
}

TEST_F(Canvas2DRendererTest, AGrowingStrokeIsPaintedOnceOntoTheLiveLayerAndOnlyItsEndEachFrame) {
    renderer.resize(100, 50, 1);
    renderer.bakeCommitted({}, WHITE);
    renderer.renderFrame({growing(10)}, {});
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &layer());  // nothing settled yet
    const std::size_t buffers = factory.made.size();

    const Shape s11 = growing(11);
    std::size_t before = view.calls().size();
    renderer.renderFrame({s11}, {});
    ASSERT_EQ(factory.made.size(), buffers + 1);
    FakeSurface& live = *factory.made.back();
    EXPECT_EQ(live.width, 100);
    EXPECT_EQ(live.calls(),
              concat({{"save()", "setTransform(1, 0, 0, 1, 0, 0)", "clearRect(0, 0, 100, 50)",
                       "drawSurface(0, 0)", "restore()", "save()", "setTransform(1, 0, 0, 1, 0, 0)"},
                      painted(piece(s11, 0, 9)),
                      {"restore()"}}));
    EXPECT_EQ(live.ctx.drawnSurfaces, std::vector<const Surface*>{&layer()});
    EXPECT_EQ(viewSince(before),
              concat({{"save()", "setTransform(1, 0, 0, 1, 0, 0)", "clearRect(0, 0, 100, 50)",
                       "drawSurface(0, 0)", "restore()", "save()", "setTransform(1, 0, 0, 1, 0, 0)"},
                      painted(piece(s11, 9, 11)),
                      {"restore()"}}));
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &live);

    // The next frame adds one settled segment to the live layer and paints the two open ones.
    const Shape s12 = growing(12);
    const std::size_t liveBefore = live.calls().size();
    before = view.calls().size();
    renderer.renderFrame({s12}, {});
    EXPECT_EQ(
        Lines(live.calls().begin() + static_cast<long>(liveBefore), live.calls().end()),
        concat({{"save()", "setTransform(1, 0, 0, 1, 0, 0)"}, painted(piece(s12, 9, 10)), {"restore()"}}));
    EXPECT_EQ(picture(viewSince(before)),
              concat({{"clearRect(0, 0, 100, 50)", "drawSurface(0, 0)"}, painted(piece(s12, 10, 12))}));

    // A bake changes the committed layer: the frame after it shows that layer and the whole stroke.
    renderer.bakeAppended({s12}, 0, WHITE);
    before = view.calls().size();
    renderer.renderFrame({growing(13)}, {});
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &layer());
    EXPECT_EQ(picture(viewSince(before)),
              concat({{"clearRect(0, 0, 100, 50)", "drawSurface(0, 0)"}, painted(growing(13))}));
}

TEST_F(Canvas2DRendererTest, ACommitOfWhatTheViewShowsLeavesTheNextFrameNothingToPaint) {
    renderer.resize(100, 50, 1);
    renderer.bakeCommitted({}, WHITE);
    Shape guide = line("g", rgba(90, 120, 255, 0.45));
    const Shape s = growing(12);
    renderer.renderFrame({growing(11)}, {guide});
    renderer.renderFrame({s}, {guide});

    // The commit paints onto the live layer only what had not settled, and that layer becomes the
    // committed one: the background, the settled part and the rest. The view shows it already.
    LiveSettling mirror;
    mirror.plan({growing(11)});
    mirror.plan({s});
    const std::size_t settled = mirror.settledSegments();
    ASSERT_GT(settled, 0u);
    const FakeSurface* live = factory.made.back();
    Shape frozen = s;
    frozen.id = "frozen";
    const std::size_t liveBefore = live->calls().size();
    renderer.bakeAppended({frozen}, 0, WHITE);
    EXPECT_EQ(&layer(), live);
    EXPECT_EQ(
        Lines(live->calls().begin() + static_cast<long>(liveBefore), live->calls().end()),
        concat(
            {{"save()", "setTransform(1, 0, 0, 1, 0, 0)"}, painted(piece(s, settled, 12)), {"restore()"}}));
    EXPECT_EQ(layer().picture(), concat({fullBake({}, WHITE, nullptr, 100, 50, 1),
                                         painted(piece(s, 0, settled)), painted(piece(s, settled, 12))}));
    std::size_t before = view.calls().size();
    guide.id = "a new guide of the same look";
    renderer.renderFrame({}, {guide});
    EXPECT_EQ(view.calls().size(), before);

    // A guide that moved, a live shape, a blank frame or a repaint of the layer: the view is painted.
    Shape moved = guide;
    moved.path.segments.segmentPoints(1).back().x = 30;
    renderer.renderFrame({}, {moved});
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &layer());
    EXPECT_GT(view.calls().size(), before);

    // A commit of something else than the frame showed: the next frame copies the new layer.
    renderer.renderFrame({growing(5)}, {});
    Shape other = growing(6);
    other.id = "other";
    renderer.bakeAppended({frozen, other}, 1, WHITE);
    before = view.calls().size();
    renderer.renderFrame({}, {});
    EXPECT_EQ(picture(viewSince(before)), (Lines{"clearRect(0, 0, 100, 50)", "drawSurface(0, 0)"}));
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &layer());
    before = view.calls().size();
    renderer.renderFrame({}, {});
    EXPECT_EQ(view.calls().size(), before);  // nothing changed since
    renderer.renderBlank(WHITE);
    before = view.calls().size();
    renderer.renderFrame({}, {});
    EXPECT_GT(view.calls().size(), before);
}

TEST_F(Canvas2DRendererTest, ALargeListIsBakedInSlicesToTheSamePicture) {
    renderer.resize(300, 200, 2);
    std::vector<Shape> shapes;
    for (int i = 0; i < 7; ++i)
        shapes.push_back(line("s" + std::to_string(i), rgba(i, 0, 0)));  // 2 segments each
    renderer.bakeCommitted({shapes[0]}, WHITE);
    const std::vector<Shape> first(shapes.begin(), shapes.begin() + 5);

    // Afresh (over another background, so nothing of the layer can be kept): 4 segments a slice are two
    // shapes; the last slice is what remains.
    renderer.bakeCommitted({line("other", rgba(1, 2, 3))}, rgba(0, 0, 0));
    EXPECT_EQ(renderer.bakeSome(first, WHITE, 4), 2u);
    EXPECT_EQ(renderer.bakeSome(first, WHITE, 4), 4u);
    // The list grows meanwhile: the bake goes on from where it was (a slice ends where the list it began
    // with does).
    EXPECT_EQ(renderer.bakeSome(shapes, WHITE, 4), 5u);
    EXPECT_EQ(renderer.bakeSome(shapes, WHITE, 1), 6u) << "at least one shape a slice";
    EXPECT_EQ(renderer.bakeSome(shapes, WHITE, 4), 7u);
    EXPECT_EQ(renderer.bakeSome(shapes, WHITE, 4), 7u);
    EXPECT_EQ(layer().picture(), fullBake(shapes, WHITE, nullptr));

    // A list that is not an extension of what the layer holds is repaired where it differs, a slice at a
    // time.
    const std::vector<Shape> changed{shapes[1], shapes[0]};
    EXPECT_LT(renderer.bakeSome(changed, WHITE, 2), 2u);
    EXPECT_EQ(renderer.bakeSome(changed, WHITE, 2), 2u);
    EXPECT_TRUE(samePixels(layer().pixels(), fullBakePixels(changed, WHITE, nullptr)));
    // The picture it replaced is kept: going back to it is at once, whatever the slice.
    EXPECT_EQ(renderer.bakeSome(shapes, WHITE, 1), 7u);
    EXPECT_EQ(layer().picture(), fullBake(shapes, WHITE, nullptr));
    // So is a change of the whole list (never more to paint than a complete repaint), a shape a slice.
    const std::vector<Shape> longer(shapes.rbegin(), shapes.rend());
    std::size_t slices = 1;
    while (renderer.bakeSome(longer, WHITE, 1) < longer.size()) ++slices;
    EXPECT_EQ(slices, longer.size());
    EXPECT_TRUE(samePixels(layer().pixels(), fullBakePixels(longer, WHITE, nullptr)));
    // Another background starts afresh too.
    EXPECT_EQ(renderer.bakeSome(shapes, rgba(0, 0, 0), 2), 1u);
}

// ---- undo without repainting ----

struct UndoRig : Canvas2DRig {
    const Shape a = line("a", rgba(255, 0, 0)), b = line("b", rgba(0, 255, 0));

    // Every call made on any buffer or the view so far.
    std::size_t allCalls() {
        std::size_t n = view.calls().size();
        // Includes buffers that are not shown at the moment, so painting into a spare one would be
        // noticed too.
        for (const FakeSurface* s : factory.made) n += s->calls().size();
        return n;
    }
    // A stroke shown live, then committed: {a} becomes {a, b}.
    void drawB() {
        // Expects the layer to hold {a} over white already. The frame comes first, as in real
        // drawing, so the commit meets a view that shows b.
        renderer.renderFrame({b}, {});
        renderer.bakeAppended({a, b}, 1, WHITE);
    }
};

class Canvas2DRendererUndoTest : public ::testing::Test, protected UndoRig {};

TEST_F(Canvas2DRendererUndoTest, UndoingTheLatestCommitShowsTheLayerKeptFromBeforeIt) {
    renderer.resize(300, 200, 2);
    renderer.bakeCommitted({a}, WHITE);
    const FakeSurface* first = &layer();
    drawB();
    const FakeSurface* committed = &layer();
    EXPECT_EQ(first->picture(), fullBake({a}, WHITE, nullptr)) << "the buffer copied from is left as it was";
    const std::size_t before = allCalls();
    renderer.bakeCommitted({a}, WHITE);  // the undo
    EXPECT_EQ(allCalls(), before) << "nothing painted";
    EXPECT_NE(&layer(), committed);
    EXPECT_EQ(layer().picture(), fullBake({a}, WHITE, nullptr));
    renderer.renderFrame({}, {});
    EXPECT_EQ(view.ctx.drawnSurfaces.back(), &layer());

    // A commit never shown live is undone at once too.
    renderer.bakeAppended({a, b}, 1, WHITE);
    const std::size_t unshown = allCalls();
    renderer.bakeCommitted({a}, WHITE);
    EXPECT_EQ(allCalls(), unshown);
    EXPECT_EQ(layer().picture(), fullBake({a}, WHITE, nullptr));

    // A second undo in a row has no picture kept for it: repainted where its shape was.
    renderer.bakeCommitted({}, WHITE);
    EXPECT_GT(allCalls(), before);
    EXPECT_TRUE(samePixels(layer().pixels(), fullBakePixels({}, WHITE, nullptr)));

    // A clear keeps the picture it replaces, so undoing the clear shows it again at once.
    renderer.bakeCommitted({a, b}, WHITE);
    const FakeSurface* full = &layer();
    renderer.bakeCommitted({}, WHITE);
    const std::size_t cleared = allCalls();
    renderer.bakeCommitted({a, b}, WHITE);
    EXPECT_EQ(allCalls(), cleared);
    EXPECT_EQ(&layer(), full);
    // And a commit appended after that undo extends the picture shown.
    renderer.renderFrame({a}, {});
    renderer.bakeAppended({a, b, a}, 2, WHITE);
    EXPECT_EQ(layer().ctx.drawnSurfaces.back(), full) << "painted over a copy of it";
    EXPECT_TRUE(samePixels(layer().pixels(), fullBakePixels({a, b, a}, WHITE, nullptr)));
}

TEST(Canvas2DRendererUndo, AnythingElseIsPaintedAgain) {
    struct Case {
        const char* name;
        std::function<void(UndoRig&)> commit;  // from {a} over white
        std::vector<Shape> undone;             // the list the undo bakes
        RGBA background = WHITE;
        std::shared_ptr<const Image> trace = nullptr;
    };
    const auto image = std::make_shared<FakeImage>(4, 4);
    const Shape a = line("a", rgba(255, 0, 0)), x = line("x", rgba(255, 0, 0));
    const Case cases[] = {
        {"another list of the same length", [](UndoRig& t) { t.drawB(); }, {x}},
        {"another background", [](UndoRig& t) { t.drawB(); }, {a}, rgba(0, 0, 0)},
        {"a trace image set since",
         [&](UndoRig& t) {
             t.drawB();
             t.renderer.setTraceImage(image);
         },
         {a},
         WHITE,
         image},
        {"a resize since",
         [](UndoRig& t) {
             t.drawB();
             t.renderer.resize(300, 200, 2);
         },
         {a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UndoRig t;
        t.renderer.resize(300, 200, 2);
        t.renderer.bakeCommitted({t.a}, WHITE);
        k.commit(t);
        t.renderer.bakeCommitted(k.undone, k.background);
        EXPECT_TRUE(samePixels(t.layer().pixels(), fullBakePixels(k.undone, k.background, k.trace)));
    }
}

TEST_F(Canvas2DRendererTest, BlankFrameShowsOnlyTheBackground) {
    renderer.resize(100, 50, 2);
    renderer.setTraceImage(std::make_shared<FakeImage>(10, 10));
    renderer.bakeCommitted({line("a", rgba(1, 1, 1))}, WHITE);
    const std::size_t before = view.calls().size();
    renderer.renderBlank(rgba(0, 0, 0, 0.5));
    // The clear works in pixels under the identity transform, the fill in logical units at scale
    // 2. With a background of alpha 0.5 the clear is essential, or the old view would shine
    // through.
    EXPECT_EQ(viewSince(before),
              (Lines{"save()", "setTransform(1, 0, 0, 1, 0, 0)", "clearRect(0, 0, 200, 100)",
                     "setTransform(2, 0, 0, 2, 0, 0)", "fillStyle=rgba(0, 0, 0, 0.5)",
                     "fillRect(0, 0, 100, 50)", "restore()"}));
    // Neither the layer nor the trace image is copied, although both are present.
    EXPECT_TRUE(view.ctx.drawnSurfaces.empty());
}

// ---- export ----

TEST_F(Canvas2DRendererTest, ExportPaintsTheSceneAloneAtItsScale) {
    renderer.resize(640, 480, 1);
    renderer.setTraceImage(std::make_shared<FakeImage>(200, 100));
    Scene scene = makeScene(1280, 820);
    scene.background = rgba(240, 240, 230, 0.5);
    scene.shapes = {line("a", rgba(1, 1, 1)), line("b", rgba(2, 2, 2), ShapeMode::Fill)};

    // The export's scale is its own argument and does not follow the view, which is at 1 here.
    std::unique_ptr<Surface> out = renderer.renderSceneToCanvas(scene, 2);
    ASSERT_EQ(factory.made.size(), 2u);
    // The caller owns the returned surface. It is the second one the factory made, the first being
    // the layer, so an export leaves the layer untouched.
    EXPECT_EQ(out.get(), factory.made[1]);
    EXPECT_EQ(out->pixelWidth(), 2560);
    EXPECT_EQ(out->pixelHeight(), 1640);
    // No trace image is drawn although one is set, because it is a drawing aid and not part of the
    // scene. There is no clear either, as a new surface starts out transparent.
    EXPECT_EQ(factory.made[1]->calls(),
              concat({{"setTransform(2, 0, 0, 2, 0, 0)", "fillStyle=rgba(240, 240, 230, 0.5)",
                       "fillRect(0, 0, 1280, 820)"},
                      painted(scene.shapes[0]),
                      painted(scene.shapes[1])}));
}

TEST_F(Canvas2DRendererTest, ExportOfAnEmptySceneIsAtLeastOnePixel) {
    // The height of 0.2 at scale 2 is 0.4, which rounds to 0 and is raised to 1 just like the
    // width of 0.
    std::unique_ptr<Surface> out = renderer.renderSceneToCanvas(makeScene(0, 0.2), 2);
    EXPECT_EQ(out->pixelWidth(), 1);
    EXPECT_EQ(out->pixelHeight(), 1);
}

TEST_F(Canvas2DRendererTest, ExportReportsAMissingContext) {
    // Switched off only after the fixture has built the renderer, so the layer has its context and
    // just the export surface lacks one.
    factory.giveContexts = false;
    try {
        renderer.renderSceneToCanvas(makeScene(10, 10), 2);
        ADD_FAILURE() << "exported without a context";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "export context unavailable");
    }
}

// ---- a change repainted where it is ----

// A polyline of random points, width, joins, caps and mode; some reach past the view's edges.
Shape randomShape(std::mt19937& rng, int id, int points = 0) {
    std::uniform_real_distribution<double> x(-20, 320), y(-20, 220), d(-15, 15), w(0.5, 8);
    Shape s;
    s.id = "r" + std::to_string(id);
    Point p{x(rng), y(rng)};
    s.path.segments.push_back(PathSegment::M(p));
    const int n = points > 0 ? points : 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < n; ++k) {
        p = {p.x + d(rng), p.y + d(rng)};
        s.path.segments.push_back(rng() % 4 == 0 ? PathSegment::C({p.x + d(rng), p.y}, {p.x, p.y + d(rng)}, p)
                                                 : PathSegment::L(p));
    }
    s.style.mode = rng() % 4 == 0 ? ShapeMode::Fill : ShapeMode::Stroke;
    s.style.lineWidth = w(rng);
    s.style.join = static_cast<LineJoin>(rng() % 3);
    s.style.cap = static_cast<LineCap>(rng() % 3);
    s.style.color = rgba(static_cast<int>(rng() % 4) * 60, 0, 0);
    return s;
}

bool callsHave(const Lines& calls, std::size_t from, std::string_view what) {
    return std::find(calls.begin() + static_cast<long>(from), calls.end(), what) != calls.end();
}

TEST(Canvas2DRendererChange, RepaintsOnlyWhereTheChangedShapesAreToTheSamePixels) {
    std::mt19937 rng(7);
    std::vector<Shape> base;
    for (int i = 0; i < 12; ++i) base.push_back(randomShape(rng, i));
    const Shape n1 = randomShape(rng, 100), n2 = randomShape(rng, 101), n3 = randomShape(rng, 102);
    Shape outside = line("outside", rgba(1, 2, 3));
    outside.path.segments = {PathSegment::M({400, 300}), PathSegment::L({420, 310})};
    const auto with = [&](std::size_t at, std::size_t out, std::vector<Shape> in) {
        std::vector<Shape> l = base;
        l.erase(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + out));
        l.insert(l.begin() + static_cast<long>(at), in.begin(), in.end());
        return l;
    };
    const auto trace = std::make_shared<FakeImage>(120, 80);
    struct Case {
        const char* name;
        std::vector<Shape> from, to;
        RGBA background = WHITE;
        double dpr = 2;
        std::shared_ptr<const Image> trace = nullptr;
        bool paints = true;  // false: the change is outside the view
    };
    const Case cases[] = {
        {"the last shapes taken out (an undo)", base, with(10, 2, {})},
        {"the last shapes put in place of others (a re-roll)", base, with(9, 3, {n1, n2})},
        {"a run in the middle replaced", base, with(4, 3, {n1, n2, n3})},
        {"a run in the middle taken out", base, with(3, 4, {})},
        {"a run put in in the middle", base, with(5, 0, {n1, n2})},
        {"the first shape replaced", base, with(0, 1, {n3})},
        {"over a translucent background and a trace image", base, with(6, 2, {n1}), rgba(10, 20, 30, 0.5), 2,
         trace},
        {"at a fractional pixel ratio", base, with(2, 5, {n2, n3}), WHITE, 1.5},
        {"a shape outside the view taken out", with(12, 0, {outside}), base, WHITE, 2, nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas2DRig rig;
        rig.renderer.resize(300, 200, k.dpr);
        rig.renderer.setTraceImage(k.trace);
        rig.renderer.bakeCommitted(k.from, k.background);
        rig.renderer.renderFrame({}, {});
        const std::size_t made = rig.factory.made.size();
        const FakeSurface* old = &rig.layer();
        const std::size_t before = old->calls().size();
        EXPECT_EQ(rig.renderer.bakeSome(k.to, k.background, 100000), k.to.size());
        EXPECT_TRUE(
            samePixels(rig.layer().pixels(), fullBakePixels(k.to, k.background, k.trace, 300, 200, k.dpr)));
        // Repaired in a part of the layer, never cleared as a whole (a copy of the layer starts with its
        // copy of the whole).
        const Lines& calls = rig.layer().calls();
        std::size_t from = before;
        if (&rig.layer() != old) {
            for (std::size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].rfind("drawSurface(", 0) == 0) from = i;
            }
        }
        EXPECT_EQ(callsHave(calls, from, "clip()"), k.paints);
        EXPECT_FALSE(
            callsHave(calls, from,
                      "clearRect(0, 0, " + numberText(300 * k.dpr) + ", " + numberText(200 * k.dpr) + ")"));
        EXPECT_LE(rig.factory.made.size(), std::max<std::size_t>(made, 2)) << "no buffer beyond the spare";
        if (!k.paints) continue;
        // The picture before the change is kept: going back shows it at once.
        const std::size_t calm = rig.layer().calls().size();
        const FakeSurface* changed = &rig.layer();
        rig.renderer.bakeCommitted(k.from, k.background);
        EXPECT_NE(&rig.layer(), changed);
        EXPECT_EQ(changed->calls().size(), calm);
        EXPECT_TRUE(
            samePixels(rig.layer().pixels(), fullBakePixels(k.from, k.background, k.trace, 300, 200, k.dpr)));
    }
}

// Random strokes, undos, redos, replaced and removed runs and frames, at random slices: after every step
// the layer shows what a complete repaint of the list shows.
TEST(Canvas2DRendererChange, AnySequenceOfChangesShowsWhatACompleteRepaintShows) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Canvas2DRig rig;
        const double dpr = seed == 2 ? 1.25 : seed == 3 ? 1 : 2;
        rig.renderer.resize(300, 200, dpr);
        std::vector<Shape> list;
        // Large enough (over 16,000 segments) for its complete repaint to be kept as the base.
        for (int i = 0; i < 20; ++i) list.push_back(randomShape(rng, i, seed == 3 ? 900 : 3));
        int next = 1000;
        rig.renderer.bakeCommitted(list, WHITE);
        std::vector<std::vector<Shape>> undone;
        for (int step = 0; step < 80; ++step) {
            const unsigned what = rng() % 6;
            if (what == 0 || list.size() < 3) {  // a stroke, shown live first
                const Shape s = randomShape(rng, next++);
                rig.renderer.renderFrame({s}, {});
                list.push_back(s);
                rig.renderer.bakeAppended(list, list.size() - 1, WHITE);
                undone.clear();
                continue;
            }
            if (what == 1) {  // an undo of the last shapes
                const std::size_t n = 1 + rng() % 2;
                undone.emplace_back(list.end() - static_cast<long>(n), list.end());
                list.resize(list.size() - n);
            } else if (what == 2 && !undone.empty()) {  // a redo
                list.insert(list.end(), undone.back().begin(), undone.back().end());
                undone.pop_back();
            } else if (what == 3) {  // a run replaced anywhere
                const std::size_t at = rng() % list.size();
                const std::size_t out = std::min<std::size_t>(1 + rng() % 3, list.size() - at);
                list.erase(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + out));
                for (unsigned k = rng() % 3; k > 0; --k)
                    list.insert(list.begin() + static_cast<long>(at), randomShape(rng, next++));
            } else if (what == 4) {  // a run taken out of the middle
                const std::size_t at = rng() % list.size();
                list.erase(list.begin() + static_cast<long>(at));
            } else {  // a frame with nothing live
                rig.renderer.renderFrame({}, {});
            }
            const std::size_t budget = rng() % 2 ? 4 : 100000;
            while (rig.renderer.bakeSome(list, WHITE, budget) < list.size()) {
            }
            ASSERT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr, 300, 200, dpr)))
                << "step " << step;
        }
    }
}

// A repair a slice at a time, with changes arriving before it is complete: new rolls in place of the last
// run, undos back to the list before, strokes drawn (shown live), committed and undone, shapes taken out.
// Between two changes a random number of slices is painted, none at times; once the bake says the list is
// painted, the layer shows what a complete repaint of it shows.
TEST(Canvas2DRendererChange, ChangesWhileARepairIsUnderWayEndInTheCompletePicture) {
    for (const unsigned seed : {21u, 22u, 23u, 24u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Canvas2DRig rig;
        const double dpr = seed == 22 ? 1.5 : 2;
        rig.renderer.resize(300, 200, dpr);
        std::vector<Shape> list;
        for (int i = 0; i < 12; ++i) list.push_back(randomShape(rng, i, 6));
        int next = 1000;
        rig.renderer.bakeCommitted(list, WHITE);
        std::vector<Shape> before;  // the list before the latest roll
        bool sliced = false;        // some bake returned before the list was painted
        bool stroked = false;       // the latest change was a stroke
        for (int step = 0; step < 150; ++step) {
            const unsigned what = rng() % 6;
            if (what == 5 && stroked) {  // the undo of the stroke just drawn
                list.pop_back();
            } else if (what <= 1) {  // a new roll of the last three shapes
                before = list;
                list.resize(list.size() - 3);
                for (int k = 0; k < 3; ++k) list.push_back(randomShape(rng, next++, 6));
            } else if (what == 2 && !before.empty()) {  // its undo
                std::swap(list, before);
            } else if (what == 3) {  // a stroke shown live, then committed
                const Shape s = randomShape(rng, next++, 6);
                rig.renderer.renderFrame({s}, {});
                list.push_back(s);
                before.clear();
                // The engine appends a commit only when no bake is under way; otherwise the bake takes it.
                if (rng() % 2) rig.renderer.bakeAppended(list, list.size() - 1, WHITE);
            } else if (what == 4 && list.size() > 6) {  // a shape taken out of the middle
                list.erase(list.begin() + static_cast<long>(rng() % (list.size() - 3)));
                before.clear();
            }
            stroked = what == 3;
            for (unsigned slices = rng() % 3; slices > 0; --slices) {
                if (rig.renderer.bakeSome(list, WHITE, 4) == list.size()) {
                    ASSERT_TRUE(
                        samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr, 300, 200, dpr)))
                        << "step " << step;
                    break;
                }
                sliced = true;
                rig.renderer.renderFrame({}, {});
            }
        }
        while (rig.renderer.bakeSome(list, WHITE, 4) < list.size()) {
        }
        EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr, 300, 200, dpr)));
        EXPECT_TRUE(sliced) << "no repair was ever under way";
    }
}

// A stroke begun while a repair is under way, committed, then undone: the layer copied as the stroke began
// held the repair half done, and is not taken for the list before the stroke.
TEST(Canvas2DRendererChange, AStrokeDrawnWhileARepairIsUnderWayIsUndoneToTheRepairedPicture) {
    std::mt19937 rng(31);
    Canvas2DRig rig;
    rig.renderer.resize(300, 200, 2);
    std::vector<Shape> list;
    for (int i = 0; i < 6; ++i) list.push_back(randomShape(rng, i, 6));
    rig.renderer.bakeCommitted(list, WHITE);
    rig.renderer.renderFrame({}, {});
    for (int i = 0; i < 3; ++i) list[list.size() - 1 - i] = randomShape(rng, 100 + i, 6);  // a new roll
    ASSERT_LT(rig.renderer.bakeSome(list, WHITE, 4), list.size()) << "the roll is painted a slice at a time";
    const std::vector<Shape> rolled = list;
    const Shape s = randomShape(rng, 200, 6);
    rig.renderer.renderFrame({s}, {});
    list.push_back(s);
    while (rig.renderer.bakeSome(list, WHITE, 4) < list.size()) {
    }
    EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr)));
    EXPECT_EQ(rig.renderer.bakeSome(rolled, WHITE, 4), rolled.size());
    EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(rolled, WHITE, nullptr)));
}

TEST(Canvas2DRendererChange, AChangeAfterALargeRepaintStartsFromItsKeptPicture) {
    std::mt19937 rng(11);
    Canvas2DRig rig;
    rig.renderer.resize(300, 200, 2);
    std::vector<Shape> list;
    for (int i = 0; i < 20; ++i) list.push_back(randomShape(rng, i, 900));  // 18,000 segments and more
    rig.renderer.bakeCommitted(list, WHITE);
    ASSERT_EQ(rig.factory.made.size(), 2u) << "the layer and the kept picture of the drawing";
    const FakeSurface* kept = rig.factory.made[1];
    for (int i = 0; i < 3; ++i) {
        const Shape s = randomShape(rng, 100 + i);
        rig.renderer.renderFrame({s}, {});
        list.push_back(s);
        rig.renderer.bakeAppended(list, list.size() - 1, WHITE);
    }
    // Two undos: the first shows the picture kept from before the last stroke; the second repaints the
    // part the stroke covered from the kept drawing and the one stroke drawn since, not the drawing.
    list.pop_back();
    rig.renderer.bakeSome(list, WHITE, 16000);
    list.pop_back();
    EXPECT_EQ(rig.renderer.bakeSome(list, WHITE, 16000), list.size());
    EXPECT_EQ(rig.layer().ctx.drawnSurfaces.back(), kept);
    // Its calls from the copy of the kept picture on: the clip's path, and at most the one stroke.
    const Lines& now = rig.layer().calls();
    const auto copied = std::find(now.rbegin(), now.rend(), "drawSurface(0, 0)");
    EXPECT_LE(std::count(now.rbegin(), copied, "beginPath()"), 1);
    EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr)));
}

TEST(Canvas2DRendererChange, StrokesDrawnWhileALargeDrawingPaintsInAreNotPartOfItsKeptPicture) {
    std::mt19937 rng(12);
    Canvas2DRig rig;
    rig.renderer.resize(300, 200, 2);
    std::vector<Shape> list;
    for (int i = 0; i < 20; ++i) list.push_back(randomShape(rng, i, 900));
    // As a page starts: the empty drawing first, then the stored one, a slice at a time.
    EXPECT_EQ(rig.renderer.bakeSome({}, WHITE, 4000), 0u);
    EXPECT_EQ(rig.renderer.bakeSome(list, WHITE, 4000), 5u) << "a slice";
    const Shape drawn = randomShape(rng, 100);
    list.push_back(drawn);  // committed meanwhile
    while (rig.renderer.bakeSome(list, WHITE, 4000) < list.size()) {
    }
    ASSERT_EQ(rig.factory.made.size(), 2u);
    const FakeSurface* kept = rig.factory.made[1];
    list.pop_back();  // its undo
    EXPECT_EQ(rig.renderer.bakeSome(list, WHITE, 4000), list.size());
    EXPECT_EQ(rig.layer().ctx.drawnSurfaces.back(), kept) << "repaired from the drawing's picture";
    EXPECT_TRUE(samePixels(rig.layer().pixels(), fullBakePixels(list, WHITE, nullptr)));
}

}  // namespace
}  // namespace korvel
