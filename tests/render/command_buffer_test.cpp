/*
 * Checks that drawing recorded into a CommandBuffer, a flat array of doubles plus a text area,
 * plays back as the calls that were made. Replay decodes a batch op by op into text lines, and the
 * tests compare these with the calls of a direct RecordingContext or with logs written out by
 * hand. The buffer carries state from one batch to the next, namely its text ids, while clear()
 * drops the recorded ops and the current target. A test that spans batches therefore keeps one
 * Replay and runs each batch before clearing the buffer.
 */
#include "render/command_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/image.h"
#include "render/canvas2d_renderer.h"
#include "support/fake_surface.h"
#include "support/fakes.h"
#include "support/recording_context.h"
#include "util/number_text.h"

namespace korvel {
namespace {

using testing::Canvas2DRig;
using testing::FakeImage;
using testing::FakeSurface;
using testing::RecordingContext;

// Replays batches the way the host does, but into text: per target, the lines a RecordingContext writes
// for the same calls; in `log`, every op in order (targeted ones as "<handle>: <line>"). Its text table
// lives across batches, like the host's.
class Replay {
  public:
    // A text's index is its id. Ids are dense and start again at 0 after ResetTexts.
    std::vector<std::string> texts;
    // Holds drawing calls alone. Sizes, selections and the making of surfaces go to `log`, so that
    // these lists can be compared directly with a context's calls.
    std::map<int, std::vector<std::string>> perTarget;
    std::vector<std::string> log;
    // Handles are collected here because the drawImage and drawSurface lines leave them out.
    std::vector<int> imageHandles;
    std::vector<int> surfaceHandles;

    // An op is its opcode at d[i] followed by its arguments, and the loop steps over both at once.
    // Results add up over several runs, so a test that wants the second batch alone clears `log`
    // first.
    void run(const CommandBuffer& buffer) {
        const double* d = buffer.data();
        const std::size_t n = buffer.size();
        const std::string bytes(buffer.textData(), buffer.textSize());
        int target = -1;  // every batch starts with none
        std::size_t i = 0;
        // Counts the opcode too: an op with two arguments asks for 3. It has to come before the
        // first arg() of a case, since arg() itself checks no bounds. Ops without arguments skip
        // it, because the loop condition already covers the opcode.
        auto need = [&](std::size_t k) {
            if (i + k > n) throw std::runtime_error("op runs past the batch at " + std::to_string(i));
        };
        // Reads relative to the current `i`, captured by reference, so moving `i` shifts the
        // arguments; the image and surface cases rely on this.
        auto arg = [&](std::size_t k) { return d[i + 1 + k]; };
        auto num = [](double v) { return numberText(v); };
        // Formats the leading arguments: "lineTo" with a count of 2 on the values 4 and 0 gives
        // "lineTo(4, 0)".
        auto call = [&](const char* name, std::size_t count) {
            std::string s = std::string(name) + "(";
            for (std::size_t k = 0; k < count; ++k) s += (k ? ", " : "") + num(arg(k));
            return s + ")";
        };
        // Throws for an id that is not in the table, so a definition has to precede the first op
        // that uses it, in this batch or an earlier one.
        auto text = [&](double id) {
            const auto k = static_cast<std::size_t>(id);
            if (id < 0 || k >= texts.size()) throw std::runtime_error("undefined text " + num(id));
            return texts[k];
        };
        // Refuses to draw until the batch has selected a target, which catches a recorder that
        // relies on the selection of the previous batch.
        auto draw = [&](const std::string& line) {
            if (target < 0) throw std::runtime_error("drawing op before any Select");
            perTarget[target].push_back(line);
            log.push_back(std::to_string(target) + ": " + line);
        };
        // Indexed by the number found in the batch, so the order of each table has to follow the
        // recorded numbering: a join of 1 reads as "bevel".
        static const char* joins[] = {"round", "bevel", "miter"};
        static const char* caps[] = {"butt", "round", "square"};
        static const char* rules[] = {"nonzero", "evenodd"};
        while (i < n) {
            const auto op = static_cast<Op>(static_cast<int>(d[i]));
            // Stays 0 for ops without arguments. A case that has some must set it, or the next
            // step lands on an argument and takes it for an opcode.
            std::size_t argc = 0;
            switch (op) {
                // Arguments are id, offset and length, the offset counting from the start of this
                // batch's text area. With "redgreen" as the area, "green" is id 1, offset 3,
                // length 5.
                case Op::DefineText: {
                    argc = 3;
                    need(4);
                    // push_back gives the text the next free index, so any other id would leave
                    // the two tables numbered differently.
                    if (arg(0) != static_cast<double>(texts.size()))
                        throw std::runtime_error("ids out of order");
                    texts.push_back(
                        bytes.substr(static_cast<std::size_t>(arg(1)), static_cast<std::size_t>(arg(2))));
                    log.push_back("text " + num(arg(0)) + " " + texts.back());
                    break;
                }
                case Op::ResetTexts:
                    texts.clear();
                    log.push_back("reset texts");
                    break;
                case Op::NewSurface:
                    argc = 1;
                    need(2);
                    log.push_back("new " + num(arg(0)));
                    break;
                case Op::ReleaseSurface:
                    argc = 1;
                    need(2);
                    log.push_back("release " + num(arg(0)));
                    break;
                // The target holds until the next Select, over any number of ops.
                case Op::Select:
                    argc = 1;
                    need(2);
                    target = static_cast<int>(arg(0));
                    log.push_back("select " + num(arg(0)));
                    break;
                // Acts on the surface and not on its context, so it needs a target but writes to
                // `log` only.
                case Op::SetSize:
                    argc = 2;
                    need(3);
                    if (target < 0) throw std::runtime_error("SetSize before any Select");
                    log.push_back(std::to_string(target) + ": " + call("setSize", 2));
                    break;
                case Op::SetDisplaySize:
                    argc = 2;
                    need(3);
                    if (target < 0) throw std::runtime_error("SetDisplaySize before any Select");
                    log.push_back(std::to_string(target) + ": " + call("displaySize", 2));
                    break;
                case Op::Save:
                    draw("save()");
                    break;
                case Op::Restore:
                    draw("restore()");
                    break;
                case Op::SetTransform:
                    argc = 6;
                    need(7);
                    draw(call("setTransform", 6));
                    break;
                case Op::Translate:
                    argc = 2;
                    need(3);
                    draw(call("translate", 2));
                    break;
                case Op::Scale:
                    argc = 2;
                    need(3);
                    draw(call("scale", 2));
                    break;
                case Op::GlobalAlpha:
                    argc = 1;
                    need(2);
                    draw(call("globalAlpha", 1));
                    break;
                case Op::BeginPath:
                    draw("beginPath()");
                    break;
                case Op::MoveTo:
                    argc = 2;
                    need(3);
                    draw(call("moveTo", 2));
                    break;
                case Op::LineTo:
                    argc = 2;
                    need(3);
                    draw(call("lineTo", 2));
                    break;
                case Op::QuadTo:
                    argc = 4;
                    need(5);
                    draw(call("quadraticCurveTo", 4));
                    break;
                case Op::BezierTo:
                    argc = 6;
                    need(7);
                    draw(call("bezierCurveTo", 6));
                    break;
                case Op::ClosePath:
                    draw("closePath()");
                    break;
                case Op::FillStyle:
                    argc = 1;
                    need(2);
                    draw("fillStyle=" + text(arg(0)));
                    break;
                case Op::StrokeStyle:
                    argc = 1;
                    need(2);
                    draw("strokeStyle=" + text(arg(0)));
                    break;
                // Four coordinates and a stop count, then an offset and a text id per stop. The
                // length depends on the count, hence two checks: need(6) covers the fixed part so
                // that the count can be read, the second covers the stops. Three stops give argc =
                // 5 + 2 * 3 = 11, so the op takes 12 doubles.
                case Op::FillGradient:
                case Op::StrokeGradient: {
                    need(6);
                    const auto stops = static_cast<std::size_t>(arg(4));
                    argc = 5 + 2 * stops;
                    need(1 + argc);
                    std::string s = call(op == Op::FillGradient ? "fillGradient" : "strokeGradient", 4);
                    // Stop k has its offset in argument 5 + 2k and its color in 6 + 2k; for k = 1
                    // these are arguments 7 and 8.
                    for (std::size_t k = 0; k < stops; ++k)
                        s += " " + num(arg(5 + 2 * k)) + ":" + text(arg(6 + 2 * k));
                    draw(s);
                    break;
                }
                case Op::LineWidth:
                    argc = 1;
                    need(2);
                    draw(call("lineWidth", 1));
                    break;
                case Op::LineJoin:
                    argc = 1;
                    need(2);
                    draw(std::string("lineJoin=") + joins[static_cast<int>(arg(0))]);
                    break;
                case Op::LineCap:
                    argc = 1;
                    need(2);
                    draw(std::string("lineCap=") + caps[static_cast<int>(arg(0))]);
                    break;
                case Op::Stroke:
                    draw("stroke()");
                    break;
                case Op::Fill:
                    argc = 1;
                    need(2);
                    draw(std::string("fill(") + rules[static_cast<int>(arg(0))] + ")");
                    break;
                case Op::Clip:
                    draw("clip()");
                    break;
                case Op::ClearRect:
                    argc = 4;
                    need(5);
                    draw(call("clearRect", 4));
                    break;
                case Op::FillRect:
                    argc = 4;
                    need(5);
                    draw(call("fillRect", 4));
                    break;
                case Op::DrawImage:
                    argc = 5;
                    need(6);
                    imageHandles.push_back(static_cast<int>(arg(0)));
                    i += 1;  // so that the rectangle reads as the first four arguments
                    draw(call("drawImage", 4));
                    // Back to the opcode, because the step at the end of the loop counts 1 + argc
                    // from there.
                    i -= 1;
                    break;
                // The handle comes first, then the position; `i` is shifted as for an image so
                // that the line shows the position alone.
                case Op::DrawSurface:
                    argc = 3;
                    need(4);
                    surfaceHandles.push_back(static_cast<int>(arg(0)));
                    i += 1;
                    draw(call("drawSurface", 2));
                    i -= 1;
                    break;
                default:
                    // The length of an unknown op cannot be known, so there is no way to find the
                    // next one.
                    throw std::runtime_error("unknown opcode " + num(d[i]));
            }
            i += 1 + argc;
        }
    }

    // Counts lines that begin with the prefix. Lines of targeted ops begin with a handle, so
    // "select " or "text " cannot match inside one of them.
    std::size_t count(const std::string& prefix) const {
        std::size_t c = 0;
        for (const auto& line : log) c += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return c;
    }
};

// An image with a host handle, which drawImage needs in order to record anything; a plain
// FakeImage is skipped.
class HostImage : public FakeImage {
  public:
    explicit HostImage(int handle) : FakeImage(64, 32), handle_(handle) {}
    int hostHandle() const override { return handle_; }

  private:
    int handle_;
};

// Every operation of the context, with awkward numbers, a long path and both gradient kinds.
void script(DrawContext& c, const Image& image, const Surface& other) {
    c.save();
    c.setTransform(1.5, 0, 0, 1.5, 0, 0);
    c.translate(-3.25, 1e-7);
    c.scale(2, 0.5);
    c.setGlobalAlpha(0.4);
    c.beginPath();
    c.moveTo(0.1, 0.2);
    for (int i = 0; i < 5000; ++i) c.quadraticCurveTo(i, i * 0.5, i + 0.25, -i);
    for (int i = 0; i < 10000; ++i) c.lineTo(i * 0.01, std::sqrt(i));
    c.bezierCurveTo(1, 2, 3, 4, 5, 6);
    c.closePath();
    // A run of every kind at once, long enough to make the buffer grow in its middle.
    SegmentList run;
    // Each of the five kinds comes 6000 times. At 3, 3, 5, 7 and 1 doubles for move, line,
    // quadratic, cubic and close, the run takes 114000 doubles.
    for (int i = 0; i < 30000; ++i) {
        const Point p{i * 0.5, -i * 0.25};
        switch (i % 5) {
            case 0:
                run.push_back(PathSegment::M(p));
                break;
            case 1:
                run.push_back(PathSegment::L(p));
                break;
            case 2:
                // Swapping the coordinates keeps the two points apart, so that exchanged arguments
                // show up in the line. For i = 2 they are (-0.5, 1) and (1, -0.5).
                run.push_back(PathSegment::Q({p.y, p.x}, p));
                break;
            case 3:
                run.push_back(PathSegment::C({1, p.x}, {p.y, 2}, p));
                break;
            default:
                run.push_back(PathSegment::Z());
        }
    }
    c.addPath(run);
    c.setFillStyle("rgba(17, 17, 17, 1)");
    c.setStrokeStyle("#e8e8ea");
    // Sets a text that is already in the table; the middle stop of the gradient below does the
    // same with the stroke color. Both have to go by the existing id.
    c.setFillStyle("rgba(17, 17, 17, 1)");
    CanvasGradient g{0, 0, 100, 50.5, {}};
    g.addColorStop(0, "rgba(255, 0, 0, 1)");
    g.addColorStop(0.5, "#e8e8ea");
    g.addColorStop(1, "rgba(0, 0, 255, 0.25)");
    c.setFillGradient(g);
    // No stops at all is the shortest gradient op: five arguments, the count being 0.
    c.setStrokeGradient(CanvasGradient{1, 2, 3, 4, {}});
    c.setLineWidth(12.5);
    for (LineJoin j : {LineJoin::Round, LineJoin::Bevel, LineJoin::Miter}) c.setLineJoin(j);
    for (LineCap k : {LineCap::Butt, LineCap::Round, LineCap::Square}) c.setLineCap(k);
    c.stroke();
    c.fill(FillRule::NonZero);
    c.fill(FillRule::EvenOdd);
    c.clip();
    c.clearRect(0, 0, 1502, 1050);
    c.fillRect(-1, -2, 3, 4);
    c.drawImage(image, 0, 150, 1000, 500);
    c.drawSurface(other, 0, 0);
    c.restore();
}

TEST(CommandBuffer, ReplaysToTheSameCallsAsADirectContext) {
    CommandBuffer buffer;
    auto surface = buffer.createSurface();
    auto other = buffer.createSurface();
    const HostImage image(7);

    RecordingContext direct;
    // Both runs get the same image and the same other surface, so a difference can only come from
    // recording and replaying.
    script(direct, image, *other);
    script(*surface->context(), image, *other);

    Replay replay;
    replay.run(buffer);
    EXPECT_EQ(replay.perTarget[surface->handle()], direct.calls);
    EXPECT_EQ(replay.imageHandles, std::vector<int>{7});
    EXPECT_EQ(replay.surfaceHandles, std::vector<int>{other->handle()});
    // Four distinct texts, each defined once although two are used twice.
    EXPECT_EQ(replay.count("text "), 4u);
    // The script draws on one surface throughout, and making the two surfaces needs no selection.
    EXPECT_EQ(replay.count("select "), 1u);
}

TEST(CommandBuffer, AFilledPathLeavesOutOnlyTheClosesThatEndASubpath) {
    // Dots closed and followed by a move or by nothing lose their close; a close followed by a line
    // starts the line at the subpath's start, so it stays.
    SegmentList segs{
        PathSegment::M({0, 0}), PathSegment::L({4, 0}), PathSegment::L({0, 4}),
        PathSegment::Z(),       PathSegment::M({9, 9}), PathSegment::C({10, 9}, {10, 10}, {9, 10}),
        PathSegment::Z(),       PathSegment::L({5, 5}), PathSegment::Z()};
    CommandBuffer buffer;
    auto surface = buffer.createSurface();
    // Both forms go to one surface in one batch, so the replay has to show the shortened path
    // followed directly by the complete one.
    surface->context()->addFilledPath(segs);
    surface->context()->addPath(segs);
    Replay replay;
    replay.run(buffer);
    const std::vector<std::string> once{"moveTo(0, 0)", "lineTo(4, 0)", "lineTo(0, 4)",
                                        "closePath()",  "moveTo(9, 9)", "bezierCurveTo(10, 9, 10, 10, 9, 10)",
                                        "closePath()",  "lineTo(5, 5)", "closePath()"};
    std::vector<std::string> filled = once;
    // Erases from the back, so that index 3 still names the first close. The close at index 6
    // stays because lineTo(5, 5) follows it.
    filled.erase(filled.begin() + 8);
    filled.erase(filled.begin() + 3);
    std::vector<std::string> both = filled;
    both.insert(both.end(), once.begin(), once.end());
    EXPECT_EQ(replay.perTarget[surface->handle()], both);
}

// The calls without the closes that end a filled subpath (a move or the fill's paint follows them).
std::vector<std::string> withoutFillCloses(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "closePath()") {
            std::size_t j = i + 1;
            // A close ends its subpath unless a line or curve comes next, since such a segment
            // would continue from the subpath's start.
            const bool ends =
                j == calls.size() || calls[j].rfind("moveTo(", 0) == 0 ||
                (calls[j].rfind("lineTo(", 0) != 0 && calls[j].rfind("quadraticCurveTo(", 0) != 0 &&
                 calls[j].rfind("bezierCurveTo(", 0) != 0);
            // Looks for the paint call that uses the path; the first one found decides. A close is
            // dropped before a fill but kept before a stroke, where it draws the last edge and its
            // join, and kept as well when no paint follows.
            while (j < calls.size() && calls[j] != "fill(nonzero)" && calls[j] != "fill(evenodd)" &&
                   calls[j] != "stroke()")
                ++j;
            if (ends && j < calls.size() && calls[j] != "stroke()") continue;
        }
        out.push_back(calls[i]);
    }
    return out;
}

// Ids go by first use: "red" is 0, "green" 1 and "blue" 2. The second batch names 0 and 1 without
// defining them, which replays only because this Replay has also run the first batch.
TEST(CommandBuffer, TextIdsSurviveAFlush) {
    CommandBuffer buffer;
    auto surface = buffer.createSurface();
    DrawContext& c = *surface->context();
    Replay replay;

    c.setFillStyle("red");
    c.setStrokeStyle("red");
    c.setFillStyle("green");
    replay.run(buffer);
    EXPECT_EQ(std::string(buffer.textData(), buffer.textSize()), "redgreen");
    // Empties the ops and the text area but keeps the table of known texts, which is why "red" is
    // not sent again below.
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.textSize(), 0u);

    c.setStrokeStyle("red");
    c.setFillStyle("blue");
    c.setFillStyle("green");
    // Only the new text travels, at the start of the new text area.
    EXPECT_EQ(std::string(buffer.textData(), buffer.textSize()), "blue");
    replay.log.clear();
    replay.run(buffer);
    // A definition stands right before the op that first needs it, not at the head of the batch.
    EXPECT_EQ(replay.log,
              (std::vector<std::string>{"select " + std::to_string(surface->handle()), "0: strokeStyle=red",
                                        "text 2 blue", "0: fillStyle=blue", "0: fillStyle=green"}));
    EXPECT_EQ(buffer.textCount(), 3u);
    EXPECT_EQ(buffer.text(1), "green");
}

// The limit is 2 and three texts are used. The table may exceed the limit within a batch, whose
// ops still refer to its ids; clear() is the point where it is dropped.
TEST(CommandBuffer, DropsAnOverfullTextTableBetweenBatches) {
    CommandBuffer buffer(2);
    auto surface = buffer.createSurface();
    DrawContext& c = *surface->context();
    Replay replay;
    for (const char* t : {"a", "b", "c"}) c.setFillStyle(t);
    replay.run(buffer);
    buffer.clear();
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(buffer.size(), 1u);
    EXPECT_EQ(buffer.data()[0], static_cast<double>(Op::ResetTexts));

    c.setFillStyle("c");
    replay.log.clear();
    // "c" had id 2 and now gets 0. Without the reset the replay would still hold three texts and
    // throw on an id of 0.
    replay.run(buffer);
    EXPECT_EQ(replay.log,
              (std::vector<std::string>{"reset texts", "text 0 c", "select 0", "0: fillStyle=c"}));
}

// Setting a size needs the right target just as drawing does, so the setSize on `b` after a call
// on `a` brings another Select.
TEST(CommandBuffer, SelectsATargetOnlyWhenItChanges) {
    CommandBuffer buffer;
    auto a = buffer.createSurface();
    auto b = buffer.createSurface();
    a->context()->save();
    a->context()->restore();
    b->context()->save();
    a->context()->beginPath();
    b->setSize(10, 20);
    Replay replay;
    replay.run(buffer);
    EXPECT_EQ(replay.log, (std::vector<std::string>{"new 0", "new 1", "select 0", "0: save()", "0: restore()",
                                                    "select 1", "1: save()", "select 0", "0: beginPath()",
                                                    "select 1", "1: setSize(10, 20)"}));

    // A new batch names its target again, although it is the one last used.
    buffer.clear();
    b->context()->restore();
    replay.log.clear();
    replay.run(buffer);
    EXPECT_EQ(replay.log, (std::vector<std::string>{"select 1", "1: restore()"}));
}

TEST(CommandBuffer, SurfacesKeepTheirSizeAndAnnounceTheirLife) {
    CommandBuffer buffer;
    auto view = buffer.adoptHostSurface(800, 600);
    EXPECT_TRUE(buffer.empty());  // the host already has this canvas
    EXPECT_EQ(view->pixelWidth(), 800);

    // Surfaces made through the factory interface are recording surfaces of this buffer, which the
    // cast below depends on to read the handle.
    std::unique_ptr<Surface> layer = static_cast<SurfaceFactory&>(buffer).makeSurface();
    const int layerHandle = static_cast<RecordingSurface&>(*layer).handle();
    EXPECT_NE(layerHandle, view->handle());
    // A new surface starts at 300 by 150, the default size of an HTML canvas, without a SetSize
    // op.
    EXPECT_EQ(layer->pixelWidth(), 300);
    EXPECT_EQ(layer->pixelHeight(), 150);
    // A negative height becomes 0 both in the surface's own size and in the recorded op.
    layer->setSize(1502, -4);
    EXPECT_EQ(layer->pixelWidth(), 1502);
    EXPECT_EQ(layer->pixelHeight(), 0);
    view->setDisplaySize(1001, 700);
    // Destroying the surface records its release. The op carries the handle as its argument and so
    // needs no Select, and the handle was read beforehand because the surface is gone afterwards.
    layer.reset();

    Replay replay;
    replay.run(buffer);
    const std::string l = std::to_string(layerHandle);
    const std::string v = std::to_string(view->handle());
    EXPECT_EQ(replay.log,
              (std::vector<std::string>{"new " + l, "select " + l, l + ": setSize(1502, 0)", "select " + v,
                                        v + ": displaySize(1001, 700)", "release " + l}));
}

TEST(CommandBuffer, SkipsWhatTheHostCannotDraw) {
    CommandBuffer buffer;
    CommandBuffer elsewhere;
    auto surface = buffer.createSurface();
    auto foreign = elsewhere.createSurface();
    FakeSurface plain;
    // Drops the op that announced the new surface, so that empty() below speaks for the three
    // draws alone. They may not even leave a Select behind.
    buffer.clear();

    DrawContext& c = *surface->context();
    c.drawImage(FakeImage(10, 10), 0, 0, 10, 10);  // no host handle
    // Each buffer numbers its own surfaces from 0, so this one has the same handle as `surface`.
    // Recorded here, it would name the wrong canvas.
    c.drawSurface(*foreign, 0, 0);
    c.drawSurface(plain, 0, 0);
    EXPECT_TRUE(buffer.empty());
}

// The renderer on recording surfaces issues, per canvas, exactly the calls it issues on direct contexts.
TEST(CommandBuffer, CarriesTheRendererFaithfully) {
    Shape s;
    s.id = "s1";
    s.path.segments = {PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}), PathSegment::Z()};
    s.style.mode = ShapeMode::Fill;
    // The stops lie outside 0 to 1, which a browser's addColorStop rejects. Whatever the renderer
    // makes of them has to come through the buffer unchanged.
    s.gradient = GradientSpec{{0, 0}, {10, 0}, {{-0.2, rgba(255, 0, 0)}, {1.3, rgba(0, 0, 255)}}};
    Shape t;
    t.id = "s2";
    t.path.segments = {PathSegment::M({0, 0}), PathSegment::L({9, 9})};
    auto trace = std::make_shared<HostImage>(3);

    // One sequence for both renderers, since the comparison is call by call. It covers resizing,
    // the trace image, both ways of baking, a frame and a translucent blank.
    auto drive = [&](Canvas2DRenderer& r) {
        r.resize(640, 480, 2);
        r.setTraceImage(trace);
        r.bakeCommitted({s}, WHITE);
        r.bakeAppended({s, t}, 1, WHITE);
        r.renderFrame({t}, {s});
        r.renderBlank(rgba(0, 0, 0, 0.5));
    };

    Canvas2DRig direct;
    drive(direct.renderer);

    CommandBuffer buffer;
    auto hostView = buffer.adoptHostSurface(300, 150);
    // The buffer serves as the renderer's surface factory too, so the layers it makes are recorded
    // in the same batch as the view.
    Canvas2DRenderer recorded(*hostView, buffer);
    drive(recorded);
    const int layer = static_cast<const RecordingSurface&>(recorded.layer()).handle();

    Replay replay;
    replay.run(buffer);
    // Faithfully but for the closes that end a filled subpath, which the buffer leaves out.
    EXPECT_EQ(replay.perTarget[hostView->handle()], withoutFillCloses(direct.view.calls()));
    EXPECT_EQ(replay.perTarget[layer], withoutFillCloses(direct.layer().calls()));
    // As many buffer copies as drawn directly (the layer kept for undo, the frame's), the last onto the view.
    std::size_t copies = direct.view.ctx.drawnSurfaces.size();
    for (const FakeSurface* made : direct.factory.made) copies += made->ctx.drawnSurfaces.size();
    EXPECT_EQ(replay.surfaceHandles.size(), copies);
    // Stops the test here if nothing was copied, as back() on an empty vector is undefined.
    ASSERT_FALSE(replay.surfaceHandles.empty());
    EXPECT_EQ(replay.surfaceHandles.back(), layer);
    EXPECT_EQ(replay.imageHandles, std::vector<int>{3});
}

}  // namespace
}  // namespace korvel
