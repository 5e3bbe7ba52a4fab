#pragma once
// A coarse model of what a 2D canvas shows, pixel by pixel, for comparing pictures made in different ways:
// each device pixel holds the sequence of paints that reached it since it was last cleared (as a
// polynomial hash, so a copy of another buffer appends that buffer's sequences). A path paints the pixels
// its box meets: the box of its points, widened for a stroke by as far as its width, joins and caps reach
// on a canvas. Clips are boxes too (the renderer clips to rectangles only). Transforms: scale and
// translation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path_style.h"

namespace korvel::testing {

class PixelModel {
  public:
    struct Pixel {
        std::uint64_t hash = 0;
        std::uint64_t power = 1;  // B to the number of paints
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };

    // Surfaces past kMostPixels (an export of a drawing many times the view's size) are not modelled: they
    // keep no pixels, so that a test of them does not need gigabytes.
    static constexpr std::int64_t kMostPixels = 1 << 24;

    void reset(int width, int height) {
        width_ = std::max(0, width);
        height_ = std::max(0, height);
        if (static_cast<std::int64_t>(width_) * height_ > kMostPixels) width_ = height_ = 0;
        pixels_.assign(static_cast<std::size_t>(width_) * height_, Pixel{});
        state_ = State{};
        state_.clip = {0, 0, static_cast<double>(width_), static_cast<double>(height_)};
        stack_.clear();
        pathEmpty_ = true;
    }
    const std::vector<Pixel>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void save() { stack_.push_back(state_); }
    void restore() {
        if (stack_.empty()) return;
        state_ = stack_.back();
        stack_.pop_back();
    }
    void setTransform(double a, double d, double e, double f) {
        state_.a = a, state_.d = d, state_.e = e, state_.f = f;
    }
    void translate(double x, double y) {
        state_.e += state_.a * x;
        state_.f += state_.d * y;
    }
    void scale(double x, double y) {
        state_.a *= x;
        state_.d *= y;
    }
    void alpha(double a) { state_.alpha = a; }
    void beginPath() { pathEmpty_ = true; }
    void point(double x, double y) {
        const double dx = state_.a * x + state_.e, dy = state_.d * y + state_.f;
        if (pathEmpty_) {
            path_ = {dx, dy, dx, dy};
            pathEmpty_ = false;
        } else {
            path_ = {std::min(path_.x0, dx), std::min(path_.y0, dy), std::max(path_.x1, dx),
                     std::max(path_.y1, dy)};
        }
    }
    void fillStyle(std::string_view s) { state_.fill = std::string(s); }
    void strokeStyle(std::string_view s) { state_.stroke = std::string(s); }
    void lineWidth(double w) {
        if (w > 0 && std::isfinite(w)) state_.width = w;
    }
    void join(LineJoin j) { state_.join = j; }
    void cap(LineCap c) { state_.cap = c; }

    void stroke() {
        if (pathEmpty_) return;
        const double half = state_.width / 2 * std::max(std::fabs(state_.a), std::fabs(state_.d));
        const double reach = half * std::max(state_.join == LineJoin::Miter ? 10.0 : 1.0,
                                             state_.cap == LineCap::Square ? std::sqrt(2.0) : 1.0);
        paint({path_.x0 - reach, path_.y0 - reach, path_.x1 + reach, path_.y1 + reach},
              "stroke " + state_.stroke + " " + std::to_string(state_.width) + box(path_));
    }
    void fill(FillRule rule) {
        if (pathEmpty_) return;
        paint(path_, "fill " + state_.fill + (rule == FillRule::EvenOdd ? " evenodd" : "") + box(path_));
    }
    void clip() {
        const Rect c = pathEmpty_ ? Rect{0, 0, 0, 0} : path_;
        state_.clip = {std::max(state_.clip.x0, c.x0), std::max(state_.clip.y0, c.y0),
                       std::min(state_.clip.x1, c.x1), std::min(state_.clip.y1, c.y1)};
    }
    void clearRect(double x, double y, double w, double h) {
        forPixels(device(x, y, w, h), [](Pixel& p) { p = Pixel{}; });
    }
    void fillRect(double x, double y, double w, double h) {
        const Rect r = device(x, y, w, h);
        paint(r, "rect " + state_.fill + box(r));
    }
    void image(double x, double y, double w, double h) {
        const Rect r = device(x, y, w, h);
        paint(r, "image" + box(r));
    }
    // Source-over: each pixel's paints follow those already there.
    void copy(const PixelModel& from, double x, double y) {
        const double ox = state_.a * x + state_.e, oy = state_.d * y + state_.f;
        const Rect r{ox, oy, ox + from.width_, oy + from.height_};
        forPixels(r, [&](Pixel& p, int px, int py) {
            const int sx = px - static_cast<int>(ox), sy = py - static_cast<int>(oy);
            if (sx < 0 || sy < 0 || sx >= from.width_ || sy >= from.height_) return;
            const Pixel& s = from.pixels_[static_cast<std::size_t>(sy) * from.width_ + sx];
            p.hash = p.hash * s.power + s.hash;
            p.power *= s.power;
        });
    }

  private:
    struct Rect {
        double x0, y0, x1, y1;
    };
    struct State {
        double a = 1, d = 1, e = 0, f = 0;
        double alpha = 1;
        std::string fill = "#000000", stroke = "#000000";
        double width = 1;
        LineJoin join = LineJoin::Miter;
        LineCap cap = LineCap::Butt;
        Rect clip{0, 0, 0, 0};
    };
    static constexpr std::uint64_t B = 0x100000001B3ull;

    static std::string box(const Rect& r) {
        return " " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
               std::to_string(r.y1);
    }
    Rect device(double x, double y, double w, double h) const {
        const double x0 = state_.a * x + state_.e, y0 = state_.d * y + state_.f;
        const double x1 = state_.a * (x + w) + state_.e, y1 = state_.d * (y + h) + state_.f;
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    void paint(const Rect& r, const std::string& what) {
        const std::uint64_t token = std::hash<std::string>{}(what + " alpha " + std::to_string(state_.alpha));
        forPixels(r, [&](Pixel& p) {
            p.hash = p.hash * B + token;
            p.power *= B;
        });
    }
    // The pixels whose squares meet the rectangle and lie inside the clip.
    template <class F>
    void forPixels(const Rect& r, F f) {
        const Rect& c = state_.clip;
        const double x0 = std::max(r.x0, c.x0), y0 = std::max(r.y0, c.y0);
        const double x1 = std::min(r.x1, c.x1), y1 = std::min(r.y1, c.y1);
        if (!(x0 < x1 && y0 < y1)) return;
        const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int px1 = std::min(width_, static_cast<int>(std::ceil(x1)));
        const int py1 = std::min(height_, static_cast<int>(std::ceil(y1)));
        for (int py = py0; py < py1; ++py) {
            for (int px = px0; px < px1; ++px) {
                Pixel& p = pixels_[static_cast<std::size_t>(py) * width_ + px];
                if constexpr (std::is_invocable_v<F, Pixel&, int, int>) {
                    f(p, px, py);
                } else {
                    f(p);
                }
            }
        }
    }

    int width_ = 0, height_ = 0;
    std::vector<Pixel> pixels_;
    State state_;
    std::vector<State> stack_;
    Rect path_{0, 0, 0, 0};
    bool pathEmpty_ = true;
};

}  // namespace korvel::testing
