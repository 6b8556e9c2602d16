// Cutting a line down to the part inside a rectangle, so renderers never
// walk or hand on coordinates far outside what they show.
#pragma once

namespace zarnel {

// An axis-aligned box: left <= x <= right, top <= y <= bottom.
struct ClipBox {
  double left;
  double top;
  double right;
  double bottom;
};

// Shortens the line (x1, y1)-(x2, y2) to its part inside `box`; false when
// no part lies inside (the points are then left as they were).
bool ClipLine(const ClipBox& box, double& x1, double& y1, double& x2, double& y2);

}  // namespace zarnel
