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
};

}  // namespace korvel
