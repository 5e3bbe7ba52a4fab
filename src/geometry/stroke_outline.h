#pragma once
// The outline of a stroke that grows while it is drawn. A live pen remakes its outline every frame, yet
// between two frames only the newest points of its spine change: the edge points of the rest are kept
// from the previous call, so a frame's cost no longer grows with the edge arithmetic of the whole stroke.

#include <vector>

#include "core/scene.h"

namespace korvel {

class StrokeOutliner {
  public:
    // Exactly strokeOutline(spine, width). The edge point at spine point i is kept when spine points
    // i - 1 .. i + 1 and width i have the bits they had in the previous call; the rest are made afresh.
    PathData outline(const std::vector<Point>& spine, const std::vector<double>& width);

  private:
    std::vector<Point> spine_;   // the spine of the previous call
    std::vector<double> width_;  // the width read at each of its points (missing widths: 1)
    std::vector<Point> left_, right_;
};

}  // namespace korvel
