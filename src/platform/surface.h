#pragma once
// Pixel buffers with a 2D drawing context: the view, offscreen layers and export buffers.

#include <memory>

namespace korvel {

class DrawContext;

class Surface {
  public:
    virtual ~Surface() = default;
    // Resizing clears the buffer and resets its context's state.
    virtual void setSize(int pixelWidth, int pixelHeight) = 0;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // The buffer's 2D context, or null when the host cannot give one.
    virtual DrawContext* context() = 0;
    // Where the host's drawing knows the buffer: the recording it belongs to and its number there; none
    // (null, -1) for a buffer the host cannot reach.
    struct HostBuffer {
        const void* recording = nullptr;
        int handle = -1;
    };
    virtual HostBuffer hostBuffer() const { return {}; }
    // The size the buffer is shown at, in logical (CSS) pixels; only the on-screen view is shown.
    virtual void setDisplaySize(double width, double height) {
        (void)width;
        (void)height;
    }
};

// Draws on a surface owned elsewhere, which its owner keeps alive while the view is in use.
class SurfaceView final : public Surface {
  public:
    explicit SurfaceView(Surface& target) : target_(target) {}
    void setSize(int pixelWidth, int pixelHeight) override { target_.setSize(pixelWidth, pixelHeight); }
    int pixelWidth() const override { return target_.pixelWidth(); }
    int pixelHeight() const override { return target_.pixelHeight(); }
    DrawContext* context() override { return target_.context(); }

  private:
    Surface& target_;
};

// Makes the offscreen buffers a renderer needs (its committed layer, export buffers).
class SurfaceFactory {
  public:
    virtual ~SurfaceFactory() = default;
    // A new buffer that is not attached to the page; the caller sets its size.
    virtual std::unique_ptr<Surface> makeSurface() = 0;
};

}  // namespace korvel
