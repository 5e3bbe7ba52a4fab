#pragma once
// A draw context that records instead of drawing. The calls made on any number of surfaces go into one flat
// buffer of numbers, which the host replays onto its real canvases with a short loop: one crossing per
// frame, bake or export, never one per path call.
//
// Nothing under src/render may include an Emscripten header: this code compiles natively and with em++.
//
// ---- Buffer format (the contract with the host's replay loop) ----
//
// A batch is `size()` doubles at `data()` plus `textSize()` bytes of UTF-8 at `textData()`. The doubles are
// a sequence of ops: an opcode, then that op's arguments, all as doubles (handles, ids, counts and keyword
// codes are whole numbers). Ops apply in order. "target" is the surface chosen by the latest Select; every
// op marked [t] draws on it. A batch always selects its target before its first [t] op, so the replay can
// start each batch with no target.
//
//  code  op              arguments                         meaning on the host
//   1    DefineText      id, byteOffset, byteLength        texts[id] = UTF-8 text of those bytes of the
//                                                          batch's text area (ids count up from 0)
//   2    ResetTexts      -                                 forget every text id; later ids count from 0
//   3    NewSurface      handle                            surfaces[handle] = a new offscreen canvas
//   4    ReleaseSurface  handle                            drop surfaces[handle]
//   5    Select          handle                            target = surfaces[handle]
//   6    SetSize         w, h                          [t] canvas.width = w; canvas.height = h
//   7    SetDisplaySize  w, h                          [t] canvas.style.width = w + "px"; height likewise
//   8    Save            -                             [t] ctx.save()
//   9    Restore         -                             [t] ctx.restore()
//  10    SetTransform    a, b, c, d, e, f              [t] ctx.setTransform(a, b, c, d, e, f)
//  11    Translate       x, y                          [t] ctx.translate(x, y)
//  12    Scale           x, y                          [t] ctx.scale(x, y)
//  13    GlobalAlpha     alpha                         [t] ctx.globalAlpha = alpha
//  14    BeginPath       -                             [t] ctx.beginPath()
//  15    MoveTo          x, y                          [t] ctx.moveTo(x, y)
//  16    LineTo          x, y                          [t] ctx.lineTo(x, y)
//  17    QuadTo          cx, cy, x, y                  [t] ctx.quadraticCurveTo(cx, cy, x, y)
//  18    BezierTo        c1x, c1y, c2x, c2y, x, y      [t] ctx.bezierCurveTo(c1x, c1y, c2x, c2y, x, y)
//  19    ClosePath       -                             [t] ctx.closePath()
//  20    FillStyle       textId                        [t] ctx.fillStyle = texts[textId]
//  21    StrokeStyle     textId                        [t] ctx.strokeStyle = texts[textId]
//  22    FillGradient    x0, y0, x1, y1, n,            [t] g = ctx.createLinearGradient(x0, y0, x1, y1);
//                        then n pairs offset, textId       g.addColorStop(offset, texts[textId]) per pair;
//                                                          ctx.fillStyle = g   (5 + 2n arguments)
//  23    StrokeGradient  as FillGradient               [t] the same with ctx.strokeStyle = g
//  24    LineWidth       w                             [t] ctx.lineWidth = w
//  25    LineJoin        k                             [t] ctx.lineJoin = ["round", "bevel", "miter"][k]
//  26    LineCap         k                             [t] ctx.lineCap = ["butt", "round", "square"][k]
//  27    Stroke          -                             [t] ctx.stroke()
//  28    Fill            k                             [t] ctx.fill(["nonzero", "evenodd"][k])
//  29    ClearRect       x, y, w, h                    [t] ctx.clearRect(x, y, w, h)
//  30    FillRect        x, y, w, h                    [t] ctx.fillRect(x, y, w, h)
//  31    DrawImage       image, x, y, w, h             [t] ctx.drawImage(images[image], x, y, w, h)
//  32    DrawSurface     handle, x, y                  [t] ctx.drawImage(surfaces[handle], x, y)
//  33    Clip            -                             [t] ctx.clip()
//
// Texts: each distinct colour text gets an id once, and its DefineText comes before the first op that uses
// it. Ids stay valid across batches, so the host keeps its own id-to-text table; ResetTexts (only ever the
// first op of a batch) bounds that table. Byte offsets count from the start of the batch's text area.
// Surfaces: handles are never reused. A surface made by `createSurface` is announced by NewSurface and
// dropped by ReleaseSurface when it is destroyed; one adopted with `adoptHostSurface` (the on-screen view)
// is the host's own canvas, whose handle the caller hands to the host once.
// Images: `Image::hostHandle()`; an image without one (-1) is not recorded, as nothing could draw it.
// Numbers pass through unchanged, NaN included; the host's canvas ignores what it ignores.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/draw_context.h"
#include "platform/surface.h"

namespace korvel {

enum class Op : std::uint8_t {
    DefineText = 1,
    ResetTexts,
    NewSurface,
    ReleaseSurface,
    Select,
    SetSize,
    SetDisplaySize,
    Save,
    Restore,
    SetTransform,
    Translate,
    Scale,
    GlobalAlpha,
    BeginPath,
    MoveTo,
    LineTo,
    QuadTo,
    BezierTo,
    ClosePath,
    FillStyle,
    StrokeStyle,
    FillGradient,
    StrokeGradient,
    LineWidth,
    LineJoin,
    LineCap,
    Stroke,
    Fill,
    ClearRect,
    FillRect,
    DrawImage,
    DrawSurface,
    Clip,
};

// The keyword codes of LineJoin, LineCap and Fill ops are the enumerators' values, pinned here so that
// reordering an enum cannot change the contract with the host.
static_assert(static_cast<int>(LineJoin::Round) == 0 && static_cast<int>(LineJoin::Bevel) == 1 &&
              static_cast<int>(LineJoin::Miter) == 2);
static_assert(static_cast<int>(LineCap::Butt) == 0 && static_cast<int>(LineCap::Round) == 1 &&
              static_cast<int>(LineCap::Square) == 2);
static_assert(static_cast<int>(FillRule::NonZero) == 0 && static_cast<int>(FillRule::EvenOdd) == 1);

class CommandBuffer;

// The draw context of one recording surface: every call appends its op to the shared buffer.
class CommandContext final : public DrawContext {
  public:
    CommandContext(CommandBuffer& buffer, int target) : buffer_(buffer), target_(target) {}

    void save() override;
    void restore() override;
    void setTransform(double a, double b, double c, double d, double e, double f) override;
    void translate(double x, double y) override;
    void scale(double x, double y) override;
    void setGlobalAlpha(double alpha) override;
    void beginPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void quadraticCurveTo(double cx, double cy, double x, double y) override;
    void bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void closePath() override;
    void addPath(const SegmentList& segments) override;
    void addFilledPath(const SegmentList& segments) override;
    void setFillStyle(std::string_view color) override;
    void setStrokeStyle(std::string_view color) override;
    void setFillGradient(const CanvasGradient& gradient) override;
    void setStrokeGradient(const CanvasGradient& gradient) override;
    void setLineWidth(double width) override;
    void setLineJoin(LineJoin join) override;
    void setLineCap(LineCap cap) override;
    void stroke() override;
    void fill(FillRule rule) override;
    void clip() override;
    void clearRect(double x, double y, double w, double h) override;
    void fillRect(double x, double y, double w, double h) override;
    void drawImage(const Image& image, double x, double y, double w, double h) override;
    // Recorded only for a surface of the same buffer; any other surface has no handle there.
    void drawSurface(const Surface& surface, double x, double y) override;

  private:
    // The path calls of `segments`; with `fillOnly`, without the closes that end a subpath.
    void emitPath(const SegmentList& segments, bool fillOnly);
    void gradient(Op op, const CanvasGradient& g);

    CommandBuffer& buffer_;
    int target_;
};

// A surface whose canvas lives on the host. Its pixel size is kept here as well, so asking for it needs
// no crossing. The buffer that made it must outlive it.
class RecordingSurface final : public Surface {
  public:
    ~RecordingSurface() override;
    RecordingSurface(const RecordingSurface&) = delete;
    RecordingSurface& operator=(const RecordingSurface&) = delete;

    // Negative sizes count as 0, as no canvas can have them.
    void setSize(int pixelWidth, int pixelHeight) override;
    int pixelWidth() const override { return width_; }
    int pixelHeight() const override { return height_; }
    DrawContext* context() override { return &context_; }
    void setDisplaySize(double width, double height) override;

    int handle() const { return handle_; }
    const CommandBuffer& buffer() const { return buffer_; }
    HostBuffer hostBuffer() const override;

  private:
    friend class CommandBuffer;
    RecordingSurface(CommandBuffer& buffer, int handle, int width, int height, bool owned);

    CommandBuffer& buffer_;
    int handle_;
    int width_;
    int height_;
    bool owned_;
    CommandContext context_;
};

class CommandBuffer : public SurfaceFactory {
  public:
    // `maxTexts`: past this many interned texts, the table is dropped at the next clear().
    explicit CommandBuffer(std::size_t maxTexts = 4096);
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    // An offscreen surface, 300 × 150 pixels like a new canvas, announced to the host by NewSurface.
    std::unique_ptr<RecordingSurface> createSurface();
    std::unique_ptr<Surface> makeSurface() override;
    // A surface standing for a canvas the host already has (the view); records nothing.
    std::unique_ptr<RecordingSurface> adoptHostSurface(int pixelWidth, int pixelHeight);

    // The batch recorded since the last clear(). The pointers move when the buffer grows.
    const double* data() const { return ops_.data(); }
    std::size_t size() const { return used_; }
    const char* textData() const { return textBytes_.data(); }
    std::size_t textSize() const { return textBytes_.size(); }
    bool empty() const { return used_ == 0; }
    // Starts a new batch once the host has replayed this one. Keeps the memory and the text ids.
    void clear();

    // The id of a text, defining it in the current batch the first time it is seen.
    int internText(std::string_view text);
    std::string_view text(int id) const { return texts_.at(static_cast<std::size_t>(id)); }
    std::size_t textCount() const { return texts_.size(); }

  private:
    friend class CommandContext;
    friend class RecordingSurface;

    // Room for an op of n doubles on `target`, preceded by a Select when the target changes.
    double* emit(int target, std::size_t n) {
        const bool select = target != current_;
        const std::size_t need = n + (select ? 2 : 0);
        if (need > ops_.size() - used_) grow(need);
        double* p = ops_.data() + used_;
        used_ += need;
        if (select) {
            p[0] = static_cast<double>(Op::Select);
            p[1] = target;
            current_ = target;
            p += 2;
        }
        return p;
    }
    // Room for an op that draws on no surface.
    double* emitFree(std::size_t n) {
        if (n > ops_.size() - used_) grow(n);
        double* p = ops_.data() + used_;
        used_ += n;
        return p;
    }
    // An op with its operands, drawing on the target surface, or on none.
    template <class... Operands>
    void put(int target, Op op, Operands... operands) {
        write(emit(target, 1 + sizeof...(Operands)), op, operands...);
    }
    template <class... Operands>
    void putFree(Op op, Operands... operands) {
        write(emitFree(1 + sizeof...(Operands)), op, operands...);
    }
    template <class... Operands>
    static void write(double* p, Op op, Operands... operands) {
        *p++ = static_cast<double>(op);
        ((*p++ = static_cast<double>(operands)), ...);
    }
    void grow(std::size_t need);
    void released(int handle);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // ops_ is kept at its full capacity; used_ marks the end of the batch, so appending writes through a
    // pointer with one bounds check per op and no per-op growth logic.
    std::vector<double> ops_;
    std::size_t used_ = 0;
    std::string textBytes_;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> textIds_;
    int lastText_ = -1;  // consecutive uses of one colour skip the hash lookup
    std::size_t maxTexts_;
    int current_ = -1;
    int nextHandle_ = 0;
};

}  // namespace korvel
