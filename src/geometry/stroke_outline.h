#pragma once
// Outlines of strokes drawn as filled shapes: a pen whose width varies along its spine, a fixed nib, two
// edges joined; and the outliner of a stroke that grows while it is drawn.

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/path_data.h"

namespace korvel {

// Closed outline of a stroke whose full width varies along its spine, with round caps (missing widths: 1):
// the left edge forward, the end cap, the right edge backward, the start cap, one edge point per spine
// point. Each round cap is the circle of the half width at its spine point and the edges join it along
// its tangent, however fast the width changes there (a wide slow start that thins at once is a round bulb
// that narrows into the line); the ends never make the outline cross itself. A cap under a quarter pixel
// in radius is cut square.
PathData strokeOutline(const std::vector<Point>& spine, const std::vector<double>& width);
// Its two parts, for a caller that keeps the edges of a growing stroke between calls. strokeEdges makes
// `left` and `right` as long as the spine and writes the edge points at spine points [from, end); the
// point at i depends on spine points i - 1, i and i + 1 and on width i. outlineFromEdges joins them into
// the outline (nothing for a spine of fewer than two points or edges of another length), fitting the
// edge points near each end to its cap.
void strokeEdges(const std::vector<Point>& spine, const std::vector<double>& width, size_t from,
                 std::vector<Point>& left, std::vector<Point>& right);
PathData outlineFromEdges(const std::vector<Point>& spine, const std::vector<double>& width,
                          std::span<const Point> left, std::span<const Point> right);

// Calligraphic ribbon of a fixed nib of length len along the unit direction (dirX, dirY).
PathData nibOutline(const std::vector<Point>& pts, double dirX, double dirY, double len);

// Joins a left and a right edge of equal length into a closed outline.
PathData edgesToOutline(const std::vector<Point>& left, const std::vector<Point>& right);

// The outline of a stroke that grows while it is drawn. A live pen remakes its outline every frame, yet
// between two frames only the newest points of its spine change: the edge points of the rest are kept
// from the previous call, so a frame's cost no longer grows with the edge arithmetic of the whole stroke.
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
