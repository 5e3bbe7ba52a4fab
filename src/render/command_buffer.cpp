/*
 * Turns drawing calls on surfaces into ops in one shared array of doubles, to be replayed later. A
 * context call goes through the buffer's emit, which first writes a Select if the latest op with a
 * target went to another surface, so calls on different surfaces can interleave freely. Creating,
 * releasing and text-defining ops take the targetless route into the same array, so replay keeps
 * the order of the calls. Colours are interned as ids, and their bytes collect in a separate text
 * area. Once a batch has been replayed, clear() starts the next one, while surface handles and,
 * usually, text ids carry over.
 */
#include "render/command_buffer.h"

#include <algorithm>

#include "platform/image.h"

namespace korvel {

namespace {

// Enough for a frame with a long live stroke without growing.
constexpr std::size_t kInitialOps = std::size_t{1} << 15;

}  // namespace

// ---- CommandContext ----

void CommandContext::save() {
    buffer_.put(target_, Op::Save);
}
void CommandContext::restore() {
    buffer_.put(target_, Op::Restore);
}

void CommandContext::setTransform(double a, double b, double c, double d, double e, double f) {
    buffer_.put(target_, Op::SetTransform, a, b, c, d, e, f);
}

void CommandContext::translate(double x, double y) {
    buffer_.put(target_, Op::Translate, x, y);
}

void CommandContext::scale(double x, double y) {
    buffer_.put(target_, Op::Scale, x, y);
}

void CommandContext::setGlobalAlpha(double alpha) {
    buffer_.put(target_, Op::GlobalAlpha, alpha);
}

void CommandContext::beginPath() {
    buffer_.put(target_, Op::BeginPath);
}

void CommandContext::moveTo(double x, double y) {
    buffer_.put(target_, Op::MoveTo, x, y);
}

void CommandContext::lineTo(double x, double y) {
    buffer_.put(target_, Op::LineTo, x, y);
}

void CommandContext::quadraticCurveTo(double cx, double cy, double x, double y) {
    buffer_.put(target_, Op::QuadTo, cx, cy, x, y);
}

void CommandContext::bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    buffer_.put(target_, Op::BezierTo, c1x, c1y, c2x, c2y, x, y);
}

void CommandContext::closePath() {
    buffer_.put(target_, Op::ClosePath);
}

void CommandContext::addPath(const SegmentList& segments) {
    emitPath(segments, false);
}

void CommandContext::addFilledPath(const SegmentList& segments) {
    emitPath(segments, true);
}

// Writes the whole path under a single emit, so the target and the capacity are checked once per
// path and not once per segment. The list must hold one point per M or L, two per Q, three per C
// and none per Z: the room is counted from the points, while the writes follow the tags.
void CommandContext::emitPath(const SegmentList& segments, bool fillOnly) {
    const std::span<const SegmentType> tags = segments.tags();
    // A close is left out when a move or the end follows it.
    auto endsSubpath = [&tags](std::size_t i) {
        // A close with more segments after it must stay, because closing moves the current point
        // back to the subpath's start, where the next segment begins.
        return i + 1 == tags.size() || tags[i + 1] == SegmentType::M;
    };
    std::size_t dropped = 0;
    if (fillOnly) {
        // Filling closes open subpaths implicitly, so these closes add nothing to a fill. A stroke
        // needs them for its last edge and join.
        for (std::size_t i = 0; i < tags.size(); ++i) dropped += tags[i] == SegmentType::Z && endsSubpath(i);
    }
    // One op per segment and two doubles per point: the room is known exactly.
    const Point* q = segments.points().data();
    // For a filled M L L Z, dropped is 1 and the room is 4 - 1 + 2 * 3 = 9 doubles, three ops of
    // three. With the close kept it is 10.
    double* p = buffer_.emit(target_, tags.size() - dropped + 2 * segments.points().size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const SegmentType t = tags[i];
        switch (t) {
            case SegmentType::M:
            case SegmentType::L:
                p[0] = static_cast<double>(t == SegmentType::M ? Op::MoveTo : Op::LineTo);
                p[1] = q[0].x;
                p[2] = q[0].y;
                p += 3;
                q += 1;
                break;
            case SegmentType::Q:
                p[0] = static_cast<double>(Op::QuadTo);
                p[1] = q[0].x;
                p[2] = q[0].y;
                p[3] = q[1].x;
                p[4] = q[1].y;
                p += 5;
                q += 2;
                break;
            case SegmentType::C:
                p[0] = static_cast<double>(Op::BezierTo);
                p[1] = q[0].x;
                p[2] = q[0].y;
                p[3] = q[1].x;
                p[4] = q[1].y;
                p[5] = q[2].x;
                p[6] = q[2].y;
                p += 7;
                q += 3;
                break;
            case SegmentType::Z:
                // The count stands in for fillOnly: it stays 0 for a path that may be stroked, so
                // every close is written there. This test must match the counting loop above, or
                // the writes would not fill the reserved room exactly.
                if (!(dropped > 0 && endsSubpath(i))) *p++ = static_cast<double>(Op::ClosePath);
                break;
        }
    }
}

void CommandContext::setFillStyle(std::string_view color) {
    const int id = buffer_.internText(color);  // its definition must precede the op
    buffer_.put(target_, Op::FillStyle, id);
}

void CommandContext::setStrokeStyle(std::string_view color) {
    const int id = buffer_.internText(color);
    buffer_.put(target_, Op::StrokeStyle, id);
}

void CommandContext::gradient(Op op, const CanvasGradient& g) {
    // Texts first: their definitions must precede the op that names them.
    const std::size_t n = g.stops.size();
    std::vector<int> ids;
    ids.reserve(n);
    for (const auto& stop : g.stops) ids.push_back(buffer_.internText(stop.second));
    // Interning may itself append ops and move the storage, so the pointer is taken only after the
    // last text. Two stops need 6 + 2 * 2 = 10 doubles, with the pairs at p[6], p[7] and p[8],
    // p[9].
    double* p = buffer_.emit(target_, 6 + 2 * n);
    p[0] = static_cast<double>(op);
    p[1] = g.x0;
    p[2] = g.y0;
    p[3] = g.x1;
    p[4] = g.y1;
    p[5] = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[6 + 2 * i] = g.stops[i].first;
        p[7 + 2 * i] = ids[i];
    }
}

void CommandContext::setFillGradient(const CanvasGradient& g) {
    gradient(Op::FillGradient, g);
}
void CommandContext::setStrokeGradient(const CanvasGradient& g) {
    gradient(Op::StrokeGradient, g);
}

void CommandContext::setLineWidth(double width) {
    buffer_.put(target_, Op::LineWidth, width);
}

void CommandContext::setLineJoin(LineJoin join) {
    buffer_.put(target_, Op::LineJoin, join);
}

void CommandContext::setLineCap(LineCap cap) {
    buffer_.put(target_, Op::LineCap, cap);
}

void CommandContext::stroke() {
    buffer_.put(target_, Op::Stroke);
}

void CommandContext::fill(FillRule rule) {
    buffer_.put(target_, Op::Fill, rule);
}

void CommandContext::clip() {
    buffer_.put(target_, Op::Clip);
}

void CommandContext::clearRect(double x, double y, double w, double h) {
    buffer_.put(target_, Op::ClearRect, x, y, w, h);
}

void CommandContext::fillRect(double x, double y, double w, double h) {
    buffer_.put(target_, Op::FillRect, x, y, w, h);
}

void CommandContext::drawImage(const Image& image, double x, double y, double w, double h) {
    const int handle = image.hostHandle();
    if (handle < 0) return;
    buffer_.put(target_, Op::DrawImage, handle, x, y, w, h);
}

void CommandContext::drawSurface(const Surface& surface, double x, double y) {
    const Surface::HostBuffer source = surface.hostBuffer();
    // Leaving before put means that not even a Select is written. A recorded copy shows the source
    // as the ops before it in the batch left it.
    if (source.recording != &buffer_ || source.handle < 0) return;
    buffer_.put(target_, Op::DrawSurface, source.handle, x, y);
}

Surface::HostBuffer RecordingSurface::hostBuffer() const {
    // The buffer's address goes along because handles are numbered per buffer: the same number in
    // another buffer names another surface.
    return {&buffer_, handle_};
}

// ---- RecordingSurface ----

RecordingSurface::RecordingSurface(CommandBuffer& buffer, int handle, int width, int height, bool owned)
    : buffer_(buffer),
      handle_(handle),
      width_(width),
      height_(height),
      owned_(owned),
      context_(buffer, handle) {}

RecordingSurface::~RecordingSurface() {
    // The release is appended after whatever was already recorded, so earlier ops that draw from
    // this surface still find it on replay. An adopted canvas belongs to the host and is not
    // released.
    if (owned_) buffer_.released(handle_);
}

void RecordingSurface::setSize(int pixelWidth, int pixelHeight) {
    width_ = std::max(0, pixelWidth);
    height_ = std::max(0, pixelHeight);
    // Recorded even if the size is unchanged: setting a canvas's size also clears its pixels and
    // resets its context state, so skipping the op would change the picture.
    buffer_.put(handle_, Op::SetSize, width_, height_);
}

void RecordingSurface::setDisplaySize(double width, double height) {
    buffer_.put(handle_, Op::SetDisplaySize, width, height);
}

// ---- CommandBuffer ----

CommandBuffer::CommandBuffer(std::size_t maxTexts) : ops_(kInitialOps), maxTexts_(maxTexts) {}

std::unique_ptr<RecordingSurface> CommandBuffer::createSurface() {
    // Created and adopted surfaces draw from the same counter, which starts at 0, so -1 is free to
    // mean no target.
    const int handle = nextHandle_++;
    putFree(Op::NewSurface, handle);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RecordingSurface>(new RecordingSurface(*this, handle, 300, 150, true));
}

std::unique_ptr<Surface> CommandBuffer::makeSurface() {
    return createSurface();
}

std::unique_ptr<RecordingSurface> CommandBuffer::adoptHostSurface(int pixelWidth, int pixelHeight) {
    return std::unique_ptr<RecordingSurface>(
        new RecordingSurface(*this, nextHandle_++, std::max(0, pixelWidth), std::max(0, pixelHeight), false));
}

void CommandBuffer::released(int handle) {
    putFree(Op::ReleaseSurface, handle);
    // The host's target is gone, so the next op with a target has to write its own Select.
    if (current_ == handle) current_ = -1;
}

void CommandBuffer::grow(std::size_t need) {
    // Doubling keeps repeated growth cheap, and the second term covers a single path larger than
    // that. With 32768 doubles, 32760 of them used and 20 needed, the new size is 65536. Pointers
    // from earlier emits are invalid afterwards.
    ops_.resize(std::max(ops_.size() * 2, used_ + need));
}

// Only the counters and the text bytes are reset, so ops_ keeps its grown size. Text ids survive
// because the host still holds their texts.
void CommandBuffer::clear() {
    used_ = 0;
    textBytes_.clear();
    current_ = -1;  // every batch names its first target
    // The table is dropped only here, between batches, so no id changes meaning within a batch.
    // Ids obtained before the reset must not be used after it.
    if (texts_.size() > maxTexts_) {
        texts_.clear();
        textIds_.clear();
        lastText_ = -1;
        // With used_ already 0, this becomes the first op of the new batch, ahead of any
        // definition that starts again from id 0.
        putFree(Op::ResetTexts);
    }
}

int CommandBuffer::internText(std::string_view text) {
    if (lastText_ >= 0 && texts_[static_cast<std::size_t>(lastText_)] == text) return lastText_;
    int id;
    if (auto it = textIds_.find(text); it != textIds_.end()) {
        id = it->second;
    } else {
        id = static_cast<int>(texts_.size());
        texts_.emplace_back(text);
        textIds_.emplace(texts_.back(), id);
        // The offset is the size of the text area before the append below, so the order of the two
        // matters: after one 7-byte text, the next is defined at offset 7.
        putFree(Op::DefineText, id, static_cast<double>(textBytes_.size()), static_cast<double>(text.size()));
        textBytes_.append(text);
    }
    lastText_ = id;
    return id;
}

}  // namespace korvel
