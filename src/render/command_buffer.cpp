#include "render/command_buffer.h"

#include <algorithm>

#include "platform/image.h"

namespace korvel {

namespace {

constexpr double code(Op op) {
    return static_cast<double>(op);
}

// Enough for a frame with a long live stroke without growing.
constexpr std::size_t kInitialOps = std::size_t{1} << 15;

}  // namespace

// Spelled out rather than cast, so that reordering the enums cannot change the contract with the host.
double joinCode(LineJoin join) {
    switch (join) {
        case LineJoin::Round:
            return 0;
        case LineJoin::Bevel:
            return 1;
        case LineJoin::Miter:
            return 2;
    }
    return 0;
}

double capCode(LineCap cap) {
    switch (cap) {
        case LineCap::Butt:
            return 0;
        case LineCap::Round:
            return 1;
        case LineCap::Square:
            return 2;
    }
    return 0;
}

double fillRuleCode(FillRule rule) {
    return rule == FillRule::EvenOdd ? 1 : 0;
}

// ---- CommandContext ----

void CommandContext::save() {
    buffer_.emit(target_, 1)[0] = code(Op::Save);
}
void CommandContext::restore() {
    buffer_.emit(target_, 1)[0] = code(Op::Restore);
}

void CommandContext::setTransform(double a, double b, double c, double d, double e, double f) {
    double* p = buffer_.emit(target_, 7);
    p[0] = code(Op::SetTransform);
    p[1] = a;
    p[2] = b;
    p[3] = c;
    p[4] = d;
    p[5] = e;
    p[6] = f;
}

void CommandContext::translate(double x, double y) {
    double* p = buffer_.emit(target_, 3);
    p[0] = code(Op::Translate);
    p[1] = x;
    p[2] = y;
}

void CommandContext::scale(double x, double y) {
    double* p = buffer_.emit(target_, 3);
    p[0] = code(Op::Scale);
    p[1] = x;
    p[2] = y;
}

void CommandContext::setGlobalAlpha(double alpha) {
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::GlobalAlpha);
    p[1] = alpha;
}

void CommandContext::beginPath() {
    buffer_.emit(target_, 1)[0] = code(Op::BeginPath);
}

void CommandContext::moveTo(double x, double y) {
    double* p = buffer_.emit(target_, 3);
    p[0] = code(Op::MoveTo);
    p[1] = x;
    p[2] = y;
}

void CommandContext::lineTo(double x, double y) {
    double* p = buffer_.emit(target_, 3);
    p[0] = code(Op::LineTo);
    p[1] = x;
    p[2] = y;
}

void CommandContext::quadraticCurveTo(double cx, double cy, double x, double y) {
    double* p = buffer_.emit(target_, 5);
    p[0] = code(Op::QuadTo);
    p[1] = cx;
    p[2] = cy;
    p[3] = x;
    p[4] = y;
}

void CommandContext::bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    double* p = buffer_.emit(target_, 7);
    p[0] = code(Op::BezierTo);
    p[1] = c1x;
    p[2] = c1y;
    p[3] = c2x;
    p[4] = c2y;
    p[5] = x;
    p[6] = y;
}

void CommandContext::closePath() {
    buffer_.emit(target_, 1)[0] = code(Op::ClosePath);
}

void CommandContext::setFillStyle(std::string_view color) {
    const int id = buffer_.internText(color);  // its definition must precede the op
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::FillStyle);
    p[1] = id;
}

void CommandContext::setStrokeStyle(std::string_view color) {
    const int id = buffer_.internText(color);
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::StrokeStyle);
    p[1] = id;
}

void CommandContext::gradient(Op op, const CanvasGradient& g) {
    // Texts first: their definitions must precede the op that names them.
    const std::size_t n = g.stops.size();
    std::vector<int> ids;
    ids.reserve(n);
    for (const auto& stop : g.stops) ids.push_back(buffer_.internText(stop.second));
    double* p = buffer_.emit(target_, 6 + 2 * n);
    p[0] = code(op);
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
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::LineWidth);
    p[1] = width;
}

void CommandContext::setLineJoin(LineJoin join) {
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::LineJoin);
    p[1] = joinCode(join);
}

void CommandContext::setLineCap(LineCap cap) {
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::LineCap);
    p[1] = capCode(cap);
}

void CommandContext::stroke() {
    buffer_.emit(target_, 1)[0] = code(Op::Stroke);
}

void CommandContext::fill(FillRule rule) {
    double* p = buffer_.emit(target_, 2);
    p[0] = code(Op::Fill);
    p[1] = fillRuleCode(rule);
}

void CommandContext::clearRect(double x, double y, double w, double h) {
    double* p = buffer_.emit(target_, 5);
    p[0] = code(Op::ClearRect);
    p[1] = x;
    p[2] = y;
    p[3] = w;
    p[4] = h;
}

void CommandContext::fillRect(double x, double y, double w, double h) {
    double* p = buffer_.emit(target_, 5);
    p[0] = code(Op::FillRect);
    p[1] = x;
    p[2] = y;
    p[3] = w;
    p[4] = h;
}

void CommandContext::drawImage(const Image& image, double x, double y, double w, double h) {
    const int handle = image.hostHandle();
    if (handle < 0) return;
    double* p = buffer_.emit(target_, 6);
    p[0] = code(Op::DrawImage);
    p[1] = handle;
    p[2] = x;
    p[3] = y;
    p[4] = w;
    p[5] = h;
}

void CommandContext::drawSurface(const Surface& surface, double x, double y) {
    const auto* source = dynamic_cast<const RecordingSurface*>(&surface);
    if (!source || &source->buffer() != &buffer_) return;
    double* p = buffer_.emit(target_, 4);
    p[0] = code(Op::DrawSurface);
    p[1] = source->handle();
    p[2] = x;
    p[3] = y;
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
    if (owned_) buffer_.released(handle_);
}

void RecordingSurface::setSize(int pixelWidth, int pixelHeight) {
    width_ = std::max(0, pixelWidth);
    height_ = std::max(0, pixelHeight);
    double* p = buffer_.emit(handle_, 3);
    p[0] = code(Op::SetSize);
    p[1] = width_;
    p[2] = height_;
}

void RecordingSurface::setDisplaySize(double width, double height) {
    double* p = buffer_.emit(handle_, 3);
    p[0] = code(Op::SetDisplaySize);
    p[1] = width;
    p[2] = height;
}

// ---- CommandBuffer ----

CommandBuffer::CommandBuffer(std::size_t maxTexts) : ops_(kInitialOps), maxTexts_(maxTexts) {}

std::unique_ptr<RecordingSurface> CommandBuffer::createSurface() {
    const int handle = nextHandle_++;
    double* p = emitFree(2);
    p[0] = code(Op::NewSurface);
    p[1] = handle;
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
    double* p = emitFree(2);
    p[0] = code(Op::ReleaseSurface);
    p[1] = handle;
    if (current_ == handle) current_ = -1;
}

void CommandBuffer::grow(std::size_t need) {
    ops_.resize(std::max(ops_.size() * 2, used_ + need));
}

void CommandBuffer::clear() {
    used_ = 0;
    textBytes_.clear();
    current_ = -1;  // every batch names its first target
    if (texts_.size() > maxTexts_) {
        texts_.clear();
        textIds_.clear();
        lastText_ = -1;
        emitFree(1)[0] = code(Op::ResetTexts);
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
        double* p = emitFree(4);
        p[0] = code(Op::DefineText);
        p[1] = id;
        p[2] = static_cast<double>(textBytes_.size());
        p[3] = static_cast<double>(text.size());
        textBytes_.append(text);
    }
    lastText_ = id;
    return id;
}

}  // namespace korvel
