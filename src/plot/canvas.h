// What a chart image is drawn on: lines, shapes and text in pixels of the
// image, whatever the format. The SVG writer and the PNG rasteriser each
// implement it; the charts paint through it only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarnel::image {

enum class Dash { Solid, Dashed, Dotted };
enum class Anchor { Start, Middle, End };

struct Stroke {
  std::uint32_t colour;  // 0xRRGGBB
  double width;
  Dash dash = Dash::Solid;
};

// A piece of text at one size, raised by `rise` pixels above the baseline.
struct TextRun {
  std::string text;  // UTF-8
  double size;
  double rise = 0;
};

struct Point {
  double x;
  double y;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Background(std::uint32_t colour) = 0;
  virtual void Polyline(const std::vector<Point>& points, const Stroke& stroke) = 0;
  virtual void Ellipse(Point centre, double rx, double ry, const Stroke& stroke) = 0;
  // A filled circle of radius r.
  virtual void Disc(Point centre, double r, std::uint32_t colour) = 0;
  // The outline of a closed polygon.
  virtual void Polygon(const std::vector<Point>& points, const Stroke& stroke) = 0;
  virtual void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                         const Stroke& stroke) = 0;
  // A closed polygon filled with `fill`, without an outline.
  virtual void Polygon(const std::vector<Point>& points, std::uint32_t fill) = 0;
  // Runs side by side from `at` (baseline), placed by `anchor`; `vertical`
  // turns the text to read upwards around `at`.
  virtual void Text(Point at, const std::vector<TextRun>& runs, std::uint32_t colour, Anchor anchor,
                    bool vertical = false) = 0;
  virtual void ClipTo(double x, double y, double w, double h) = 0;
  virtual void Unclip() = 0;

  void Line(Point a, Point b, const Stroke& stroke) { Polyline({a, b}, stroke); }
};

}  // namespace zarnel::image
