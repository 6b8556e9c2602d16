#include "plot/clip.h"

namespace zarnel {

bool ClipLine(const ClipBox& box, double& x1, double& y1, double& x2, double& y2) {
  // Liang-Barsky: the line is x1 + s * dx, y1 + s * dy for s in [0, 1];
  // each edge narrows the range of s.
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  double s0 = 0;
  double s1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - box.left, box.right - x1, y1 - box.top, box.bottom - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;  // parallel to this edge and outside it
      continue;
    }
    const double s = q[i] / p[i];
    if (p[i] < 0) {
      if (s > s1) return false;
      if (s > s0) s0 = s;
    } else {
      if (s < s0) return false;
      if (s < s1) s1 = s;
    }
  }
  const double ax = x1 + s0 * dx;
  const double ay = y1 + s0 * dy;
  const double bx = x1 + s1 * dx;
  const double by = y1 + s1 * dy;
  x1 = ax;
  y1 = ay;
  x2 = bx;
  y2 = by;
  return true;
}

}  // namespace zarnel
