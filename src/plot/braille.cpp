#include "plot/braille.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plot/clip.h"
#include "text/cp437.h"

namespace zarnel {

namespace {

// Texts whose top is this low or lower stand along the bottom edge: the
// labels of the time axis (the charts draw them at 490).
constexpr int kBottomLabelTop = kDrawingHeight - 32;

// Bit of the dot in column dx (0, 1) and row dy (0..3) of a braille cell.
constexpr std::uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The dots of the whole area, 2 per cell across and 4 down.
class DotCanvas {
 public:
  DotCanvas(int columns, int rows)
      : width_(columns * 2), height_(rows * 4), bits_(static_cast<std::size_t>(columns * rows)) {}

  // Dot column and row of a logical point: the space's edges fall on the
  // first and last dots.
  double DotX(double x) const { return x * (width_ - 1) / kDrawingWidth; }
  double DotY(double y) const { return y * (height_ - 1) / kDrawingHeight; }

  void Set(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const int columns = width_ / 2;
    bits_[static_cast<std::size_t>((y / 4) * columns + x / 2)] |= kDotBit[y % 4][x % 2];
  }

  // A line between two logical points, solid or with every other dot set.
  void Line(double x1, double y1, double x2, double y2, bool dotted) {
    const ClipBox box{0, 0, kDrawingWidth, kDrawingHeight};
    if (!ClipLine(box, x1, y1, x2, y2)) return;
    int ax = static_cast<int>(std::lround(DotX(x1)));
    int ay = static_cast<int>(std::lround(DotY(y1)));
    const int bx = static_cast<int>(std::lround(DotX(x2)));
    const int by = static_cast<int>(std::lround(DotY(y2)));
    // Bresenham over the dots.
    const int dx = std::abs(bx - ax);
    const int dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1;
    const int sy = ay < by ? 1 : -1;
    int err = dx + dy;
    for (int step = 0;; ++step) {
      if (!dotted || step % 2 == 0) Set(ax, ay);
      if (ax == bx && ay == by) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        ax += sx;
      }
      if (e2 <= dx) {
        err += dx;
        ay += sy;
      }
    }
  }

  // A marker: the ellipse filled, at least three dots across and down so it
  // stands out from the lines at this resolution.
  void Marker(double x, double y, double width, double height) {
    if (x < -width || y < -height || x > kDrawingWidth + width || y > kDrawingHeight + height)
      return;
    const int cx = static_cast<int>(std::lround(DotX(x)));
    const int cy = static_cast<int>(std::lround(DotY(y)));
    const double rx = std::max(1.0, std::round(DotX(width / 2)));
    const double ry = std::max(1.0, std::round(DotY(height / 2)));
    for (int j = -static_cast<int>(ry); j <= ry; ++j) {
      for (int i = -static_cast<int>(rx); i <= rx; ++i) {
        // A radius of one dot keeps the whole 3 x 3 block; larger markers
        // are proper filled ellipses.
        const double u = i / rx;
        const double v = j / ry;
        if (u * u + v * v <= (rx <= 1 && ry <= 1 ? 2.0 : 1.0)) Set(cx + i, cy + j);
      }
    }
  }

  std::uint8_t Bits(int cell) const { return bits_[static_cast<std::size_t>(cell)]; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> bits_;  // one byte of dot bits per cell
};

}  // namespace

BrailleArea RenderBraille(const Drawing& picture, int columns, int rows) {
  BrailleArea area;
  area.columns = std::max(columns, 0);
  area.rows = std::max(rows, 0);
  area.cells.assign(static_cast<std::size_t>(area.columns * area.rows), AreaCell{});
  if (area.cells.empty()) return area;

  // The axis labels stand beside the plot, as in the saved charts: the
  // value labels (texts at the left edge) right-aligned in a margin to the
  // left of it, the time labels (texts along the bottom edge) on a row
  // below it. At this resolution a label drawn inside would cover the grid
  // and the curve.
  std::vector<const DrawnText*> value_labels, time_labels, inside;
  for (const DrawnText& text : picture.texts) {
    if (text.x < 0 || text.y < 0 || text.x > kDrawingWidth || text.y > kDrawingHeight) continue;
    if (text.y >= kBottomLabelTop) {
      time_labels.push_back(&text);
    } else if (text.x == 0) {
      value_labels.push_back(&text);
    } else {
      inside.push_back(&text);
    }
  }
  int margin = 0;
  for (const DrawnText* text : value_labels) {
    margin = std::max(margin, static_cast<int>(text->text.size()));
  }
  const int below = time_labels.empty() ? 0 : 1;
  // A plot of at least two cells each way; labels that leave less are dropped.
  if (area.columns - margin < 2 || area.rows - below < 2) {
    margin = 0;
    value_labels.clear();
    time_labels.clear();
  }
  const int plot_columns = area.columns - margin;
  const int plot_rows = area.rows - (time_labels.empty() ? 0 : 1);

  DotCanvas canvas(plot_columns, plot_rows);
  for (const DrawnRect& rect : picture.rects) {
    const double w = rect.width;
    const double h = rect.height;
    canvas.Line(0, 0, w, 0, rect.dotted);
    canvas.Line(w, 0, w, h, rect.dotted);
    canvas.Line(w, h, 0, h, rect.dotted);
    canvas.Line(0, h, 0, 0, rect.dotted);
  }
  for (const DrawnLine& line : picture.lines) {
    canvas.Line(line.x1, line.y1, line.x2, line.y2, line.dotted);
  }
  for (const DrawnEllipse& ellipse : picture.ellipses) {
    canvas.Marker(ellipse.x, ellipse.y, ellipse.width, ellipse.height);
  }
  for (int row = 0; row < plot_rows; ++row) {
    for (int column = 0; column < plot_columns; ++column) {
      const std::uint8_t bits = canvas.Bits(row * plot_columns + column);
      if (bits != 0) {
        area.cells[static_cast<std::size_t>(row * area.columns + margin + column)].braille =
            0x2800 + bits;
      }
    }
  }
  auto put = [&](int row, int column, std::string_view text) {
    for (char c : text) {
      if (column >= area.columns) break;
      if (column >= 0) {
        AreaCell& cell = area.cells[static_cast<std::size_t>(row * area.columns + column)];
        cell.braille = 0;
        cell.ch = static_cast<unsigned char>(c);
      }
      ++column;
    }
  };

  // A value label on the row of its grid line; of two on one row the first.
  std::vector<bool> row_taken(static_cast<std::size_t>(plot_rows), false);
  for (const DrawnText* text : value_labels) {
    const int row = static_cast<int>(std::lround(canvas.DotY(text->y))) / 4;
    if (row_taken[static_cast<std::size_t>(row)]) continue;
    row_taken[static_cast<std::size_t>(row)] = true;
    put(row, margin - static_cast<int>(text->text.size()), text->text);
  }
  // A time label centred under its grid line, within the area; one that
  // would touch the label before it is left out, so that those shown stay
  // apart and each stands under its own line.
  int free_from = 0;
  for (const DrawnText* text : time_labels) {
    const int length = static_cast<int>(text->text.size());
    const int centre = margin + static_cast<int>(std::lround(canvas.DotX(text->x))) / 2;
    const int start = std::clamp(centre - length / 2, 0, std::max(area.columns - length, 0));
    if (start < free_from) continue;
    put(area.rows - 1, start, text->text);
    free_from = start + length + 1;
  }

  // Any other text lands in the cell that holds the dot of its position
  // and runs to the right, replacing the dots of the cells it covers.
  for (const DrawnText* text : inside) {
    const int row = static_cast<int>(std::lround(canvas.DotY(text->y))) / 4;
    const int column = margin + static_cast<int>(std::lround(canvas.DotX(text->x))) / 2;
    put(row, column, text->text);
  }
  return area;
}

std::vector<std::string> BrailleLines(const BrailleArea& area) {
  std::vector<std::string> lines;
  for (int row = 1; row <= area.rows; ++row) {
    std::string line;
    for (int column = 1; column <= area.columns; ++column) {
      const AreaCell& cell = area.At(row, column);
      if (cell.braille != 0) {
        line += Utf8(cell.braille);
      } else {
        line += cell.ch < 0x80 && cell.ch >= 0x20 ? static_cast<char>(cell.ch) : '?';
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zarnel
