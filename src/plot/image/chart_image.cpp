#include "plot/image/chart_image.h"

#include <cairo.h>
#include <png.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/clip.h"
#include "text/atomic_file.h"
#include "text/cp437.h"
#include "text/text_ops.h"
#include "text/xml_text.h"

namespace zarnel {

namespace {

// Text sizes (pixels).
constexpr double kTitleSize = 20;
constexpr double kAxisTitleSize = 16;
constexpr double kTickLabelSize = 16;
constexpr double kExponentSize = 11;
constexpr double kExponentRise = 7;
constexpr double kLegendSize = 14;
// Advance of one character of the monospaced font, per pixel of size
// (DejaVu Sans Mono; other monospaced fonts are within a few per cent).
constexpr double kCharAdvance = 0.602;

// Ticks outside the plot area (pixels).
constexpr double kMajorTick = 7;
constexpr double kMinorTick = 4;
constexpr double kTickGap = 4;  // between a tick and its label
// Minor ticks (2..9 times a power of ten) need this many pixels per decade.
constexpr double kMinorTickDecade = 30;

constexpr double kCurveWidth = 2;      // pixels
constexpr double kMarkerOverhang = 6;  // pixels beyond the area where markers still show
constexpr double kMarkerWidth = 2;     // pixels

// The legend: rows of entries in columns, beside the plot area.
constexpr double kLegendGap = 24;  // plot area to legend box
constexpr double kLegendPadding = 10;
constexpr double kLegendRow = 20;
constexpr double kLegendSample = 28;  // length of the line sample
constexpr double kLegendColumnGap = 16;
constexpr int kLegendRowsPerColumn = 24;

// Curve colours after the ink of the theme, apart for colour-blind readers
// (after Okabe and Ito) and with enough contrast on their background.
constexpr std::uint32_t kDarkSeries[] = {0xFFFFFF, 0xE69F00, 0x56B4E9, 0x009E73,
                                         0xF0E442, 0xD55E00, 0xCC79A7, 0xB4A7F5};
constexpr std::uint32_t kLightSeries[] = {0x000000, 0x0072B2, 0xD55E00, 0x009E73,
                                          0xCC79A7, 0xE69F00, 0x882255, 0x999933};
constexpr int kSeriesColours = 8;

enum class Dash { Solid, Dashed, Dotted };
enum class Anchor { Start, Middle, End };

struct Stroke {
  std::uint32_t colour;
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

// What both image formats can draw. Coordinates are pixels of the image.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Background(std::uint32_t colour) = 0;
  virtual void Polyline(const std::vector<Point>& points, const Stroke& stroke) = 0;
  virtual void Ellipse(Point centre, double rx, double ry, const Stroke& stroke) = 0;
  virtual void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                         const Stroke& stroke) = 0;
  // Runs side by side from `at` (baseline), placed by `anchor`; `vertical`
  // turns the text to read upwards around `at`.
  virtual void Text(Point at, const std::vector<TextRun>& runs, std::uint32_t colour, Anchor anchor,
                    bool vertical = false) = 0;
  virtual void ClipTo(double x, double y, double w, double h) = 0;
  virtual void Unclip() = 0;

  void Line(Point a, Point b, const Stroke& stroke) { Polyline({a, b}, stroke); }
};

double EstimatedWidth(const std::vector<TextRun>& runs) {
  double width = 0;
  for (const TextRun& run : runs) {
    std::size_t characters = 0;
    for (unsigned char c : run.text) characters += (c & 0xC0) != 0x80;
    width += static_cast<double>(characters) * run.size * kCharAdvance;
  }
  return width;
}

// ---------------------------------------------------------------- cairo

void SetColour(cairo_t* cr, std::uint32_t colour) {
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       (colour & 0xFF) / 255.0);
}

void SetStroke(cairo_t* cr, const Stroke& stroke) {
  SetColour(cr, stroke.colour);
  cairo_set_line_width(cr, stroke.width);
  static constexpr double kDashed[] = {8, 5};
  static constexpr double kDotted[] = {2, 3};
  switch (stroke.dash) {
    case Dash::Solid:
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
    case Dash::Dashed:
      cairo_set_dash(cr, kDashed, 2, 0);
      break;
    case Dash::Dotted:
      cairo_set_dash(cr, kDotted, 2, 0);
      break;
  }
}

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_select_font_face(cr_, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  void Background(std::uint32_t colour) override {
    SetColour(cr_, colour);
    cairo_paint(cr_);
  }
  void Polyline(const std::vector<Point>& points, const Stroke& stroke) override {
    if (points.size() < 2) return;
    SetStroke(cr_, stroke);
    cairo_set_line_cap(cr_, stroke.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_stroke(cr_);
  }
  void Ellipse(Point centre, double rx, double ry, const Stroke& stroke) override {
    SetStroke(cr_, stroke);
    cairo_save(cr_);
    cairo_translate(cr_, centre.x, centre.y);
    cairo_scale(cr_, rx, ry);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_stroke(cr_);
  }
  void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                 const Stroke& stroke) override {
    cairo_rectangle(cr_, x, y, w, h);
    SetColour(cr_, fill);
    cairo_fill_preserve(cr_);
    SetStroke(cr_, stroke);
    cairo_stroke(cr_);
  }
  void Text(Point at, const std::vector<TextRun>& runs, std::uint32_t colour, Anchor anchor,
            bool vertical) override {
    double width = 0;
    std::vector<double> advances;
    for (const TextRun& run : runs) {
      cairo_set_font_size(cr_, run.size);
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, run.text.c_str(), &extents);
      advances.push_back(extents.x_advance);
      width += extents.x_advance;
    }
    cairo_save(cr_);
    cairo_translate(cr_, at.x, at.y);
    if (vertical) cairo_rotate(cr_, -M_PI / 2);
    double x = anchor == Anchor::Start ? 0 : anchor == Anchor::Middle ? -width / 2 : -width;
    SetColour(cr_, colour);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      cairo_set_font_size(cr_, runs[i].size);
      cairo_move_to(cr_, x, -runs[i].rise);
      cairo_show_text(cr_, runs[i].text.c_str());
      x += advances[i];
    }
    cairo_restore(cr_);
  }
  void ClipTo(double x, double y, double w, double h) override {
    cairo_save(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
  }
  void Unclip() override { cairo_restore(cr_); }

 private:
  cairo_t* cr_;
};

// ---------------------------------------------------------------- SVG

// A number for SVG attributes: at most two decimals, without trailing
// zeros, never in a locale's form.
std::string Num(double x) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, std::round(x * 100) / 100,
                                    std::chars_format::fixed, 2);
  std::string s(text, result.ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string Hex(std::uint32_t colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  for (int shift = 20; shift >= 0; shift -= 4) s += kDigits[(colour >> shift) & 0xF];
  return s;
}

std::string StrokeAttributes(const Stroke& stroke) {
  std::string s = " fill=\"none\" stroke=\"" + Hex(stroke.colour) + "\" stroke-width=\"" +
                  Num(stroke.width) + "\"";
  if (stroke.dash == Dash::Dashed) s += " stroke-dasharray=\"8 5\"";
  if (stroke.dash == Dash::Dotted) s += " stroke-dasharray=\"2 3\"";
  return s;
}

class SvgCanvas : public Canvas {
 public:
  SvgCanvas(int width, int height) {
    out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(width) + " " + std::to_string(height) +
        "\" font-family=\"DejaVu Sans Mono, monospace\">\n";
  }
  std::string Finish() { return out_ + "</svg>\n"; }

  void Background(std::uint32_t colour) override {
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"" + Hex(colour) + "\"/>\n";
  }
  void Polyline(const std::vector<Point>& points, const Stroke& stroke) override {
    if (points.size() < 2) return;
    out_ += "<polyline points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      out_ += (i ? " " : "") + Num(points[i].x) + "," + Num(points[i].y);
    }
    out_ += "\"" + StrokeAttributes(stroke);
    if (stroke.width > 1) out_ += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    out_ += "/>\n";
  }
  void Ellipse(Point centre, double rx, double ry, const Stroke& stroke) override {
    out_ += "<ellipse cx=\"" + Num(centre.x) + "\" cy=\"" + Num(centre.y) + "\" rx=\"" + Num(rx) +
            "\" ry=\"" + Num(ry) + "\"" + StrokeAttributes(stroke) + "/>\n";
  }
  void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                 const Stroke& stroke) override {
    std::string attributes = StrokeAttributes(stroke);
    attributes.replace(attributes.find("fill=\"none\""), 11, "fill=\"" + Hex(fill) + "\"");
    out_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
            Num(h) + "\"" + attributes + "/>\n";
  }
  void Text(Point at, const std::vector<TextRun>& runs, std::uint32_t colour, Anchor anchor,
            bool vertical) override {
    if (runs.empty()) return;
    out_ += "<text x=\"" + Num(at.x) + "\" y=\"" + Num(at.y) + "\" font-size=\"" +
            Num(runs[0].size) + "\" fill=\"" + Hex(colour) + "\"";
    if (anchor == Anchor::Middle) out_ += " text-anchor=\"middle\"";
    if (anchor == Anchor::End) out_ += " text-anchor=\"end\"";
    if (vertical) out_ += " transform=\"rotate(-90 " + Num(at.x) + " " + Num(at.y) + ")\"";
    out_ += ">" + XmlEscaped(runs[0].text);
    double rise = runs[0].rise;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      out_ += "<tspan dy=\"" + Num(rise - runs[i].rise) + "\" font-size=\"" + Num(runs[i].size) +
              "\">" + XmlEscaped(runs[i].text) + "</tspan>";
      rise = runs[i].rise;
    }
    out_ += "</text>\n";
  }
  void ClipTo(double x, double y, double w, double h) override {
    const std::string id = "clip" + std::to_string(++clips_);
    out_ += "<clipPath id=\"" + id + "\"><rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" +
            Num(w) + "\" height=\"" + Num(h) + "\"/></clipPath>\n<g clip-path=\"url(#" + id +
            ")\">\n";
  }
  void Unclip() override { out_ += "</g>\n"; }

 private:
  std::string out_;
  int clips_ = 0;
};

// ---------------------------------------------------------------- layout

std::uint32_t SeriesColourOf(ChartTheme theme, int index) {
  const std::uint32_t* colours = theme == ChartTheme::Dark ? kDarkSeries : kLightSeries;
  return colours[index % kSeriesColours];
}

// After the colours are used up, the same colours again, dashed, then dotted.
Dash SeriesDash(int index) {
  switch ((index / kSeriesColours) % 3) {
    case 1:
      return Dash::Dashed;
    case 2:
      return Dash::Dotted;
    default:
      return Dash::Solid;
  }
}

// "10" with the exponent raised: 10^-3 as 10 and a superscript "−3" (a true
// minus sign).
std::vector<TextRun> PowerOfTenText(int exponent) {
  std::string digits = std::to_string(exponent < 0 ? -static_cast<long long>(exponent)
                                                   : static_cast<long long>(exponent));
  if (exponent < 0) digits = "\u2212" + digits;
  return {{"10", kTickLabelSize}, {digits, kExponentSize, kExponentRise}};
}

// The legend's size: columns of at most kLegendRowsPerColumn entries.
struct LegendSize {
  int rows = 0;
  int columns = 0;
  double column_width = 0;
  double width = 0;
  double height = 0;
};

LegendSize LegendSizeOf(const ChartFigure& figure) {
  LegendSize size;
  const int entries = static_cast<int>(figure.series.size());
  if (entries < 2) return size;
  size.columns = (entries + kLegendRowsPerColumn - 1) / kLegendRowsPerColumn;
  size.rows = (entries + size.columns - 1) / size.columns;
  double longest = 0;
  for (const ChartSeries& series : figure.series) {
    longest = std::max(longest, EstimatedWidth({{Cp437ToUtf8(series.name), kLegendSize}}));
  }
  size.column_width = kLegendSample + 8 + longest;
  size.width =
      2 * kLegendPadding + size.columns * size.column_width + (size.columns - 1) * kLegendColumnGap;
  size.height = 2 * kLegendPadding + size.rows * kLegendRow - 4;
  return size;
}

int WidthOf(const ChartFigure& figure) {
  const LegendSize legend = LegendSizeOf(figure);
  const double right = legend.columns ? kLegendGap + legend.width + 16 : kImageMarginRight;
  return kImagePlotLeft + kDrawingWidth + 1 + static_cast<int>(std::ceil(right));
}

// Every `step`-th decade gets a label, so that labels keep `spacing` pixels
// apart; the first decade always, the last one when it has room.
std::vector<bool> LabelledDecades(const std::vector<int>& decades, double pixels_per_decade,
                                  double spacing) {
  std::vector<bool> labelled(decades.size(), false);
  if (decades.empty()) return labelled;
  const int step = std::max(1, static_cast<int>(std::ceil(spacing / pixels_per_decade)));
  int last = 0;
  for (std::size_t i = 0; i < decades.size(); i += static_cast<std::size_t>(step)) {
    labelled[i] = true;
    last = static_cast<int>(i);
  }
  const int end = static_cast<int>(decades.size()) - 1;
  if (end != last && (end - last) * pixels_per_decade >= spacing) labelled[end] = true;
  return labelled;
}

// The logical space with its frame, grid, ticks, labels, titles, curves and
// legend.
// Where the parts of a chart go on the canvas: the drawing area's units
// moved to the plot's place in the image, and the axes' decades.
class ChartPainter {
 public:
  ChartPainter(Canvas& canvas, const ChartFigure& figure, ChartTheme theme)
      : canvas_(canvas),
        figure_(figure),
        theme_(theme),
        colours_(ThemeColours(theme)),
        ink_{colours_.ink, 1},
        x_decades_(AxisDecades(figure.x)),
        y_decades_(AxisDecades(figure.y)) {}

  void Paint() {
    canvas_.Background(colours_.background);
    Grid();
    for (std::size_t s = 0; s < figure_.series.size(); ++s) Series(s);
    Frame();
    Ticks();
    Titles();
    Legend();
  }

 private:
  static constexpr double kLeft = kImagePlotLeft;
  static constexpr double kTop = kImagePlotTop;
  static constexpr double kRight = kLeft + kDrawingWidth;
  static constexpr double kBottom = kTop + kDrawingHeight;

  // One-pixel lines on whole units sit on pixel centres.
  static double Px(double x) { return kLeft + x + 0.5; }
  static double Py(double y) { return kTop + y + 0.5; }
  // Units across and down the area of a decade's log.
  double XOf(double log) const { return AxisFraction(figure_.x, log) * kDrawingWidth; }
  double YOf(double log) const {
    return kDrawingHeight - AxisFraction(figure_.y, log) * kDrawingHeight;
  }

  Stroke SeriesStroke(int index) const {
    const ChartSeries& series = figure_.series[static_cast<std::size_t>(index)];
    return Stroke{SeriesColourOf(theme_, index), series.markers ? kMarkerWidth : kCurveWidth,
                  SeriesDash(index)};
  }

  // The dotted grid at the decades inside the area.
  void Grid() {
    const Stroke grid{colours_.grid, 1, Dash::Dotted};
    for (int k : x_decades_) {
      const double x = std::round(XOf(k));
      if (x > 0 && x < kDrawingWidth)
        canvas_.Line({Px(x), Py(0)}, {Px(x), Py(kDrawingHeight)}, grid);
    }
    for (int k : y_decades_) {
      const double y = std::round(YOf(k));
      if (y > 0 && y < kDrawingHeight)
        canvas_.Line({Px(0), Py(y)}, {Px(kDrawingWidth), Py(y)}, grid);
    }
  }

  // Curve `s`, cut to the area (markers may reach a little beyond it, so
  // that a point on the frame shows whole): each segment is clipped before
  // the renderer sees it (the points of a curve far off the chart can lie
  // millions of units away), joined segments stay one line.
  void Series(std::size_t s) {
    const ClipBox box{-8, -8, kDrawingWidth + 8.0, kDrawingHeight + 8.0};
    const ChartSeries& series = figure_.series[s];
    const Stroke stroke = SeriesStroke(static_cast<int>(s));
    if (series.markers || series.points.size() == 1) {
      const double rx = series.markers ? 7 : 2;
      const double ry = series.markers ? 3.5 : 2;
      canvas_.ClipTo(kLeft - kMarkerOverhang, kTop - kMarkerOverhang,
                     kDrawingWidth + 1 + 2 * kMarkerOverhang,
                     kDrawingHeight + 1 + 2 * kMarkerOverhang);
      for (const ChartPoint& p : series.points) {
        if (p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) continue;
        canvas_.Ellipse({Px(p.x), Py(p.y)}, rx, ry, Stroke{stroke.colour, stroke.width});
      }
      canvas_.Unclip();
      return;
    }
    canvas_.ClipTo(kLeft - 1, kTop - 1, kDrawingWidth + 3, kDrawingHeight + 3);
    std::vector<Point> run;
    for (std::size_t i = 1; i < series.points.size(); ++i) {
      double x1 = series.points[i - 1].x;
      double y1 = series.points[i - 1].y;
      double x2 = series.points[i].x;
      double y2 = series.points[i].y;
      if (!ClipLine(box, x1, y1, x2, y2)) {
        canvas_.Polyline(run, stroke);
        run.clear();
        continue;
      }
      const Point start{Px(x1), Py(y1)};
      if (run.empty() || run.back().x != start.x || run.back().y != start.y) {
        canvas_.Polyline(run, stroke);
        run = {start};
      }
      run.push_back({Px(x2), Py(y2)});
    }
    canvas_.Polyline(run, stroke);
    canvas_.Unclip();
  }

  void Frame() {
    canvas_.Polyline({{Px(0), Py(0)},
                      {Px(kDrawingWidth), Py(0)},
                      {Px(kDrawingWidth), Py(kDrawingHeight)},
                      {Px(0), Py(kDrawingHeight)},
                      {Px(0), Py(0)}},
                     ink_);
  }

  // The logs of 2..9 times each decade inside the axis, none when a decade
  // is narrower than kMinorTickDecade pixels.
  static std::vector<double> MinorLogs(const ChartAxis& axis, double pixels_per_decade) {
    std::vector<double> logs;
    if (pixels_per_decade < kMinorTickDecade) return logs;
    const int first = static_cast<int>(std::floor(axis.log_min));
    const int last = static_cast<int>(std::ceil(axis.log_max));
    for (int k = first; k < last; ++k) {
      for (int m = 2; m <= 9; ++m) {
        const double log = k + std::log10(m);
        if (log > axis.log_min && log < axis.log_max) logs.push_back(log);
      }
    }
    return logs;
  }

  // Ticks outside the area: long ones at the decades, short ones at 2..9
  // times them where a decade is wide enough; the decades' labels.
  void Ticks() {
    const ChartAxis& xa = figure_.x;
    const ChartAxis& ya = figure_.y;
    const double x_decade = xa.log_max > xa.log_min ? kDrawingWidth / (xa.log_max - xa.log_min) : 0;
    const double y_decade =
        ya.log_max > ya.log_min ? kDrawingHeight / (ya.log_max - ya.log_min) : 0;
    for (double log : MinorLogs(xa, x_decade)) {
      const double x = Px(std::round(XOf(log)));
      canvas_.Line({x, Py(kDrawingHeight) + 0.5}, {x, Py(kDrawingHeight) + kMinorTick}, ink_);
    }
    for (double log : MinorLogs(ya, y_decade)) {
      const double y = Py(std::round(YOf(log)));
      canvas_.Line({Px(0) - 0.5, y}, {Px(0) - kMinorTick, y}, ink_);
    }

    const double x_label_width = EstimatedWidth(PowerOfTenText(-10)) + 14;
    const std::vector<bool> x_labelled = LabelledDecades(x_decades_, x_decade, x_label_width);
    for (std::size_t i = 0; i < x_decades_.size(); ++i) {
      const double x = Px(std::round(XOf(x_decades_[i])));
      canvas_.Line({x, Py(kDrawingHeight) + 0.5}, {x, Py(kDrawingHeight) + kMajorTick}, ink_);
      if (x_labelled[i]) {
        canvas_.Text({x, kBottom + kMajorTick + kTickGap + kTickLabelSize},
                     PowerOfTenText(x_decades_[i]), colours_.ink, Anchor::Middle);
      }
    }
    const std::vector<bool> y_labelled = LabelledDecades(y_decades_, y_decade, kTickLabelSize + 6);
    for (std::size_t i = 0; i < y_decades_.size(); ++i) {
      const double y = Py(std::round(YOf(y_decades_[i])));
      canvas_.Line({Px(0) - 0.5, y}, {Px(0) - kMajorTick, y}, ink_);
      if (y_labelled[i]) {
        canvas_.Text({kLeft - kMajorTick - kTickGap, y + kTickLabelSize * 0.35},
                     PowerOfTenText(y_decades_[i]), colours_.ink, Anchor::End);
      }
    }
  }

  // Titles: the chart's above the area, the axes' below and beside it.
  void Titles() {
    if (!figure_.title.empty()) {
      canvas_.Text({kLeft + kDrawingWidth / 2.0, kTop - 18},
                   {{Cp437ToUtf8(figure_.title), kTitleSize}}, colours_.ink, Anchor::Middle);
    }
    if (!figure_.x.title.empty()) {
      canvas_.Text({kLeft + kDrawingWidth / 2.0, kBottom + kImageMarginBottom - 12},
                   {{figure_.x.title, kAxisTitleSize}}, colours_.ink, Anchor::Middle);
    }
    if (!figure_.y.title.empty()) {
      canvas_.Text({28, kTop + kDrawingHeight / 2.0}, {{figure_.y.title, kAxisTitleSize}},
                   colours_.ink, Anchor::Middle, /*vertical=*/true);
    }
  }

  // The legend, when there are several curves.
  void Legend() {
    const LegendSize legend = LegendSizeOf(figure_);
    if (legend.columns == 0) return;
    const double legend_left = kRight + kLegendGap;
    canvas_.Rectangle(legend_left + 0.5, kTop + 0.5, legend.width, legend.height,
                      colours_.background, ink_);
    for (std::size_t s = 0; s < figure_.series.size(); ++s) {
      const int index = static_cast<int>(s);
      const int column = index / legend.rows;
      const int row = index % legend.rows;
      const double x =
          legend_left + kLegendPadding + column * (legend.column_width + kLegendColumnGap);
      const double baseline = kTop + kLegendPadding + row * kLegendRow + kLegendSize - 2;
      const double mid = baseline - kLegendSize * 0.35;
      const ChartSeries& series = figure_.series[s];
      const Stroke stroke = SeriesStroke(index);
      if (series.markers) {
        canvas_.Ellipse({x + kLegendSample / 2, mid}, 7, 3.5, Stroke{stroke.colour, stroke.width});
      } else {
        canvas_.Line({x, mid}, {x + kLegendSample, mid}, stroke);
      }
      canvas_.Text({x + kLegendSample + 8, baseline}, {{Cp437ToUtf8(series.name), kLegendSize}},
                   colours_.ink, Anchor::Start);
    }
  }

  Canvas& canvas_;
  const ChartFigure& figure_;
  ChartTheme theme_;
  ChartColours colours_;
  Stroke ink_;
  std::vector<int> x_decades_;
  std::vector<int> y_decades_;
};

void Paint(Canvas& canvas, const ChartFigure& figure, ChartTheme theme) {
  ChartPainter(canvas, figure, theme).Paint();
}

// Memory for the pixels of an image, mapped with its pages already present:
// touching millions of fresh bytes page by page costs more than drawing the
// chart does. Empty (Data() null) when the mapping failed.
class PixelMemory {
 public:
  explicit PixelMemory(std::size_t size) : size_(size) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) data_ = static_cast<unsigned char*>(p);
  }
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  ~PixelMemory() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  unsigned char* Data() const { return data_; }

 private:
  std::size_t size_;
  unsigned char* data_ = nullptr;
};

// libpng's output, appended to a string.
void AppendPng(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp /*png*/) {}

// A drawn RGB24 surface as a PNG file into `bytes`; false when libpng failed.
// Rows are converted one at a time (cairo keeps a pixel as one native 32-bit
// word 0xXXRRGGBB; PNG wants R, G, B bytes). A chart is mostly flat colour:
// unfiltered rows at zlib's fastest level with run-length matching make a
// file about as small as the default settings do, which cost more than the
// rest of a run together.
bool WritePng(const unsigned char* pixels, int width, int height, int stride, std::string* bytes) {
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports an error by a jump back here; nothing made after this
  // point owns a resource.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, &AppendPng, &FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char* out = row.data();
    for (int x = 0; x < width; ++x) {
      std::uint32_t word;
      std::memcpy(&word, in + 4 * static_cast<std::ptrdiff_t>(x), sizeof word);
      *out++ = static_cast<unsigned char>(word >> 16);
      *out++ = static_cast<unsigned char>(word >> 8);
      *out++ = static_cast<unsigned char>(word);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The pixels of a drawn RGB24 surface as a PNG file.
Result<std::string> EncodePng(cairo_surface_t* surface) {
  const Error failed = OutputProblem("", "cannot be drawn: the PNG encoder failed");
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  if (pixels == nullptr || width <= 0 || height <= 0) return failed;
  std::string bytes;
  bytes.reserve(std::size_t{1} << 16);  // a chart's PNG is some tens of kilobytes
  if (!WritePng(pixels, width, height, cairo_image_surface_get_stride(surface), &bytes)) {
    return failed;
  }
  return bytes;
}

}  // namespace

ChartColours ThemeColours(ChartTheme theme) {
  if (theme == ChartTheme::Light) return {0xFFFFFF, 0x000000, 0xB0B0B0};
  return {0x000000, 0xFFFFFF, 0x8C8C8C};
}

std::uint32_t SeriesColour(ChartTheme theme, int index) { return SeriesColourOf(theme, index); }

int ChartImageWidth(const ChartFigure& figure) { return WidthOf(figure); }

std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view path) {
  if (HasExtension(path, ".png")) return ChartImageFormat::Png;
  if (HasExtension(path, ".svg")) return ChartImageFormat::Svg;
  return std::nullopt;
}

Result<std::string> RenderChartImage(const ChartFigure& figure, ChartTheme theme,
                                     ChartImageFormat format) {
  const int width = WidthOf(figure);
  if (format == ChartImageFormat::Svg) {
    SvgCanvas canvas(width, kImageHeight);
    Paint(canvas, figure, theme);
    return canvas.Finish();
  }
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  PixelMemory memory(static_cast<std::size_t>(stride) * kImageHeight);
  cairo_surface_t* surface =
      memory.Data() != nullptr
          ? cairo_image_surface_create_for_data(memory.Data(), CAIRO_FORMAT_RGB24, width,
                                                kImageHeight, stride)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, kImageHeight);
  cairo_t* cr = cairo_create(surface);
  {
    CairoCanvas canvas(cr);
    Paint(canvas, figure, theme);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return OutputProblem("", std::string("cannot be drawn: ") + cairo_status_to_string(status));
  }
  Result<std::string> png = EncodePng(surface);
  cairo_surface_destroy(surface);
  return png;
}

Status SaveChartImage(const ChartFigure& figure, ChartTheme theme, const std::string& path,
                      const SystemCalls& calls) {
  const std::optional<ChartImageFormat> format = ChartImageFormatOf(path);
  if (!format) return OutputProblem(path, "the chart file name must end in .png or .svg");
  Result<std::string> bytes = RenderChartImage(figure, theme, *format);
  if (!bytes) {
    Error error = bytes.error();
    error.file = path;  // "out/a.png: cannot be drawn: ..."
    return error;
  }
  return WriteFileAtomically(path, *bytes, calls);
}

}  // namespace zarnel
