#include "plot/image/chart_image.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/canvas.h"
#include "plot/clip.h"
#include "plot/native_drawing.h"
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
constexpr double kDotRadius = 4.5;     // a filled point marker
constexpr double kTriangleHalf = 7;    // half the width of a triangle marker
constexpr double kBarWidth = 1.5;      // a band's line
constexpr double kBarCap = 4;          // half the width of a band's caps

// The legend: rows of entries in columns, beside the plot area.
constexpr double kLegendGap = 24;  // plot area to legend box
constexpr double kLegendPadding = 10;
constexpr double kLegendRow = 20;
constexpr double kLegendSample = 28;  // length of the line sample
constexpr double kLegendColumnGap = 16;
constexpr int kLegendRowsPerColumn = 24;

// Bar charts: the bars' thickness and the gap between rows (pixels).
constexpr int kBarThickness = 18;
constexpr int kBarRowGap = 12;

// Curve colours after the ink of the theme, apart for colour-blind readers
// (after Okabe and Ito) and with enough contrast on their background.
constexpr std::uint32_t kDarkSeries[] = {0xFFFFFF, 0xE69F00, 0x56B4E9, 0x009E73,
                                         0xF0E442, 0xD55E00, 0xCC79A7, 0xB4A7F5};
constexpr std::uint32_t kLightSeries[] = {0x000000, 0x0072B2, 0xD55E00, 0x009E73,
                                          0xCC79A7, 0xE69F00, 0x882255, 0x999933};
constexpr int kSeriesColours = 8;

using image::Anchor;
using image::Canvas;
using image::Dash;
using image::Point;
using image::Stroke;
using image::TextRun;

double EstimatedWidth(const std::vector<TextRun>& runs) {
  double width = 0;
  for (const TextRun& run : runs) {
    std::size_t characters = 0;
    for (unsigned char c : run.text) characters += (c & 0xC0) != 0x80;
    width += static_cast<double>(characters) * run.size * kCharAdvance;
  }
  return width;
}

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
  void Disc(Point centre, double r, std::uint32_t colour) override {
    out_ += "<circle cx=\"" + Num(centre.x) + "\" cy=\"" + Num(centre.y) + "\" r=\"" + Num(r) +
            "\" fill=\"" + Hex(colour) + "\"/>\n";
  }
  void Polygon(const std::vector<Point>& points, const Stroke& stroke) override {
    if (points.size() < 3) return;
    out_ += "<polygon points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      out_ += (i ? " " : "") + Num(points[i].x) + "," + Num(points[i].y);
    }
    out_ += "\"" + StrokeAttributes(stroke) + " stroke-linejoin=\"round\"/>\n";
  }
  void Rectangle(double x, double y, double w, double h, std::uint32_t fill,
                 const Stroke& stroke) override {
    std::string attributes = StrokeAttributes(stroke);
    attributes.replace(attributes.find("fill=\"none\""), 11, "fill=\"" + Hex(fill) + "\"");
    out_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
            Num(h) + "\"" + attributes + "/>\n";
  }
  void Polygon(const std::vector<Point>& points, std::uint32_t fill) override {
    if (points.size() < 3) return;
    out_ += "<polygon points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
      out_ += (i ? " " : "") + Num(points[i].x) + "," + Num(points[i].y);
    }
    out_ += "\" fill=\"" + Hex(fill) + "\"/>\n";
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

// `colour` mixed with `background`: `share` of the colour (0..1).
std::uint32_t Tint(std::uint32_t colour, std::uint32_t background, double share) {
  std::uint32_t mixed = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double c = (colour >> shift) & 0xFF, b = (background >> shift) & 0xFF;
    mixed |= static_cast<std::uint32_t>(std::lround(b + share * (c - b))) << shift;
  }
  return mixed;
}

// The tint of a band: strong for the inner band, pale for the outer one.
std::uint32_t BandFill(ChartTheme theme, const ChartBand& band) {
  return Tint(SeriesColourOf(theme, band.series), ThemeColours(theme).background,
              band.level == 0 ? 0.5 : 0.25);
}

// One line of the legend: a curve's line, markers or bars, or a band's
// patch.
struct LegendEntry {
  std::string name;                     // code-page-437 text
  const ChartSeries* series = nullptr;  // a curve's entry; none for a band's
  int colour = 0;                       // a curve's colour number
  std::uint32_t fill = 0;               // a band's tint
};

// The curves that have an entry, then each curve's bands from the inner to
// the outer.
std::vector<LegendEntry> LegendEntries(const ChartFigure& figure, ChartTheme theme) {
  std::vector<LegendEntry> entries;
  for (std::size_t s = 0; s < figure.series.size(); ++s) {
    const ChartSeries& series = figure.series[s];
    if (!series.in_legend) continue;
    entries.push_back(
        {series.name, &series, series.colour >= 0 ? series.colour : static_cast<int>(s), 0});
  }
  std::vector<const ChartBand*> bands;
  for (const ChartBand& band : figure.bands) bands.push_back(&band);
  std::stable_sort(bands.begin(), bands.end(), [](const ChartBand* a, const ChartBand* b) {
    return a->series != b->series ? a->series < b->series : a->level < b->level;
  });
  for (const ChartBand* band : bands)
    entries.push_back({band->name, nullptr, 0, BandFill(theme, *band)});
  return entries;
}

// The legend's size: columns of at most kLegendRowsPerColumn entries.
struct LegendSize {
  int rows = 0;
  int columns = 0;
  double column_width = 0;
  double width = 0;
  double height = 0;
};

LegendSize LegendSizeOf(const std::vector<LegendEntry>& legend) {
  LegendSize size;
  const int entries = static_cast<int>(legend.size());
  if (entries < 2) return size;
  size.columns = (entries + kLegendRowsPerColumn - 1) / kLegendRowsPerColumn;
  size.rows = (entries + size.columns - 1) / size.columns;
  double longest = 0;
  for (const LegendEntry& entry : legend) {
    longest = std::max(longest, EstimatedWidth({{Cp437ToUtf8(entry.name), kLegendSize}}));
  }
  size.column_width = kLegendSample + 8 + longest;
  size.width =
      2 * kLegendPadding + size.columns * size.column_width + (size.columns - 1) * kLegendColumnGap;
  size.height = 2 * kLegendPadding + size.rows * kLegendRow - 4;
  return size;
}

int WidthOf(const ChartFigure& figure) {
  // The theme changes colours only, not the legend's size.
  const LegendSize legend = LegendSizeOf(LegendEntries(figure, ChartTheme::Dark));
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

// The long ticks of an axis: where they stand (in the axis's units), their
// labels, and which labels are shown (so that they keep `spacing` pixels
// apart). Decades on a logarithmic axis, round numbers on a linear one.
struct AxisMarks {
  std::vector<double> at;
  std::vector<std::vector<TextRun>> labels;
  std::vector<bool> labelled;
};

AxisMarks MarksOf(const ChartAxis& axis, double pixels_per_unit, double spacing) {
  AxisMarks marks;
  if (axis.scale == AxisScale::Linear) {
    marks.at = LinearTicks(axis);
    for (double v : marks.at) marks.labels.push_back({{TickText(v), kTickLabelSize}});
    marks.labelled.assign(marks.at.size(), true);
    return marks;
  }
  const std::vector<int> decades = AxisDecades(axis);
  for (int k : decades) {
    marks.at.push_back(k);
    marks.labels.push_back(PowerOfTenText(k));
  }
  marks.labelled = LabelledDecades(decades, pixels_per_unit, spacing);
  return marks;
}

// A marker centred on `at`: an open ellipse, a filled circle, or an open
// triangle pointing down.
void DrawMarker(Canvas& canvas, ChartMarker marker, Point at, const Stroke& stroke) {
  switch (marker) {
    case ChartMarker::Ellipse:
      canvas.Ellipse(at, 7, 3.5, stroke);
      break;
    case ChartMarker::Dot:
      canvas.Disc(at, kDotRadius, stroke.colour);
      break;
    case ChartMarker::OpenDownTriangle:
      canvas.Polygon({{at.x - kTriangleHalf, at.y - kTriangleHalf * 0.8},
                      {at.x + kTriangleHalf, at.y - kTriangleHalf * 0.8},
                      {at.x, at.y + kTriangleHalf}},
                     stroke);
      break;
  }
}

// The logical space with its frame, grid, ticks, labels, titles, curves and
// legend.
void Paint(Canvas& canvas, const ChartFigure& figure, ChartTheme theme) {
  const ChartColours colours = ThemeColours(theme);
  const double left = kImagePlotLeft;
  const double top = kImagePlotTop;
  const double right = left + kDrawingWidth;
  const double bottom = top + kDrawingHeight;
  // One-pixel lines on whole units sit on pixel centres.
  auto px = [&](double x) { return left + x + 0.5; };
  auto py = [&](double y) { return top + y + 0.5; };
  const Stroke ink{colours.ink, 1};

  canvas.Background(colours.background);

  auto x_of = [&](double log) { return AxisFraction(figure.x, log) * kDrawingWidth; };
  auto y_of = [&](double log) {
    return kDrawingHeight - AxisFraction(figure.y, log) * kDrawingHeight;
  };
  const double x_unit = figure.x.log_max > figure.x.log_min
                            ? kDrawingWidth / (figure.x.log_max - figure.x.log_min)
                            : 0;
  const double y_unit = figure.y.log_max > figure.y.log_min
                            ? kDrawingHeight / (figure.y.log_max - figure.y.log_min)
                            : 0;
  const AxisMarks x_marks = MarksOf(figure.x, x_unit, EstimatedWidth(PowerOfTenText(-10)) + 14);
  const AxisMarks y_marks = MarksOf(figure.y, y_unit, kTickLabelSize + 6);

  // The dotted grid at the marks inside the area.
  const Stroke grid{colours.grid, 1, Dash::Dotted};
  for (double k : x_marks.at) {
    const double x = std::round(x_of(k));
    if (x > 0 && x < kDrawingWidth) canvas.Line({px(x), py(0)}, {px(x), py(kDrawingHeight)}, grid);
  }
  for (double k : y_marks.at) {
    const double y = std::round(y_of(k));
    if (y > 0 && y < kDrawingHeight) canvas.Line({px(0), py(y)}, {px(kDrawingWidth), py(y)}, grid);
  }

  // The bands, under the curves and cut to the area.
  canvas.ClipTo(left, top, kDrawingWidth + 1, kDrawingHeight + 1);
  for (const ChartBand& band : figure.bands) {
    std::vector<Point> outline;
    for (const ChartPoint& p : band.upper) outline.push_back({px(p.x), py(p.y)});
    for (auto p = band.lower.rbegin(); p != band.lower.rend(); ++p)
      outline.push_back({px(p->x), py(p->y)});
    canvas.Polygon(outline, BandFill(theme, band));
  }
  canvas.Unclip();

  // The curves, cut to the area (markers may reach a little beyond it, so
  // that a point on the frame shows whole): each segment is clipped before
  // the renderer sees it (the points of a curve far off the chart can lie
  // millions of units away), joined segments stay one line.
  const ClipBox box{-8, -8, kDrawingWidth + 8.0, kDrawingHeight + 8.0};
  for (std::size_t s = 0; s < figure.series.size(); ++s) {
    const ChartSeries& series = figure.series[s];
    const int index = series.colour >= 0 ? series.colour : static_cast<int>(s);
    const Stroke stroke{SeriesColourOf(theme, index), series.markers ? kMarkerWidth : kCurveWidth,
                        SeriesDash(index)};
    if (!series.bars.empty()) {
      // Bands: a vertical line with short caps, cut to the area.
      canvas.ClipTo(left, top, kDrawingWidth + 1, kDrawingHeight + 1);
      const Stroke bar{stroke.colour, kBarWidth};
      for (const ChartBar& b : series.bars) {
        if (b.x < box.left || b.x > box.right) continue;
        const double low = std::clamp<double>(b.y_low, box.top, box.bottom);
        const double high = std::clamp<double>(b.y_high, box.top, box.bottom);
        canvas.Line({px(b.x), py(low)}, {px(b.x), py(high)}, bar);
        for (int end : {b.y_low, b.y_high}) {
          if (end < box.top || end > box.bottom) continue;
          canvas.Line({px(b.x) - kBarCap, py(end)}, {px(b.x) + kBarCap, py(end)}, bar);
        }
      }
      canvas.Unclip();
    }
    if (series.markers || series.points.size() == 1) {
      canvas.ClipTo(left - kMarkerOverhang, top - kMarkerOverhang,
                    kDrawingWidth + 1 + 2 * kMarkerOverhang,
                    kDrawingHeight + 1 + 2 * kMarkerOverhang);
      for (const ChartPoint& p : series.points) {
        if (p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) continue;
        if (series.markers) {
          DrawMarker(canvas, series.marker, {px(p.x), py(p.y)},
                     Stroke{stroke.colour, stroke.width});
        } else {
          canvas.Ellipse({px(p.x), py(p.y)}, 2, 2, Stroke{stroke.colour, stroke.width});
        }
      }
      canvas.Unclip();
      continue;
    }
    canvas.ClipTo(left - 1, top - 1, kDrawingWidth + 3, kDrawingHeight + 3);
    std::vector<Point> run;
    for (std::size_t i = 1; i < series.points.size(); ++i) {
      double x1 = series.points[i - 1].x;
      double y1 = series.points[i - 1].y;
      double x2 = series.points[i].x;
      double y2 = series.points[i].y;
      if (!ClipLine(box, x1, y1, x2, y2)) {
        canvas.Polyline(run, stroke);
        run.clear();
        continue;
      }
      const Point start{px(x1), py(y1)};
      if (run.empty() || run.back().x != start.x || run.back().y != start.y) {
        canvas.Polyline(run, stroke);
        run = {start};
      }
      run.push_back({px(x2), py(y2)});
    }
    canvas.Polyline(run, stroke);
    canvas.Unclip();
  }

  // The frame.
  canvas.Polyline({{px(0), py(0)},
                   {px(kDrawingWidth), py(0)},
                   {px(kDrawingWidth), py(kDrawingHeight)},
                   {px(0), py(kDrawingHeight)},
                   {px(0), py(0)}},
                  ink);

  // Ticks outside the area: long ones at the marks; on a logarithmic axis
  // short ones at 2..9 times the decades where a decade is wide enough.
  auto minor_logs = [](const ChartAxis& axis, double pixels_per_decade) {
    std::vector<double> logs;
    if (axis.scale != AxisScale::Log || pixels_per_decade < kMinorTickDecade) return logs;
    const int first = static_cast<int>(std::floor(axis.log_min));
    const int last = static_cast<int>(std::ceil(axis.log_max));
    for (int k = first; k < last; ++k) {
      for (int m = 2; m <= 9; ++m) {
        const double log = k + std::log10(m);
        if (log > axis.log_min && log < axis.log_max) logs.push_back(log);
      }
    }
    return logs;
  };
  for (double log : minor_logs(figure.x, x_unit)) {
    const double x = px(std::round(x_of(log)));
    canvas.Line({x, py(kDrawingHeight) + 0.5}, {x, py(kDrawingHeight) + kMinorTick}, ink);
  }
  for (double log : minor_logs(figure.y, y_unit)) {
    const double y = py(std::round(y_of(log)));
    canvas.Line({px(0) - 0.5, y}, {px(0) - kMinorTick, y}, ink);
  }

  for (std::size_t i = 0; i < x_marks.at.size(); ++i) {
    const double x = px(std::round(x_of(x_marks.at[i])));
    canvas.Line({x, py(kDrawingHeight) + 0.5}, {x, py(kDrawingHeight) + kMajorTick}, ink);
    if (x_marks.labelled[i]) {
      canvas.Text({x, bottom + kMajorTick + kTickGap + kTickLabelSize}, x_marks.labels[i],
                  colours.ink, Anchor::Middle);
    }
  }
  for (std::size_t i = 0; i < y_marks.at.size(); ++i) {
    const double y = py(std::round(y_of(y_marks.at[i])));
    canvas.Line({px(0) - 0.5, y}, {px(0) - kMajorTick, y}, ink);
    if (y_marks.labelled[i]) {
      canvas.Text({left - kMajorTick - kTickGap, y + kTickLabelSize * 0.35}, y_marks.labels[i],
                  colours.ink, Anchor::End);
    }
  }

  // Titles: the chart's above the area, the axes' below and beside it.
  if (!figure.title.empty()) {
    canvas.Text({left + kDrawingWidth / 2.0, top - 18}, {{Cp437ToUtf8(figure.title), kTitleSize}},
                colours.ink, Anchor::Middle);
  }
  if (!figure.x.title.empty()) {
    canvas.Text({left + kDrawingWidth / 2.0, bottom + kImageMarginBottom - 12},
                {{figure.x.title, kAxisTitleSize}}, colours.ink, Anchor::Middle);
  }
  if (!figure.y.title.empty()) {
    canvas.Text({28, top + kDrawingHeight / 2.0}, {{figure.y.title, kAxisTitleSize}}, colours.ink,
                Anchor::Middle, /*vertical=*/true);
  }

  // The legend, when there are several curves or bands.
  const std::vector<LegendEntry> entries = LegendEntries(figure, theme);
  const LegendSize legend = LegendSizeOf(entries);
  if (legend.columns == 0) return;
  const double legend_left = right + kLegendGap;
  canvas.Rectangle(legend_left + 0.5, top + 0.5, legend.width, legend.height, colours.background,
                   ink);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const int column = static_cast<int>(e) / legend.rows;
    const int row = static_cast<int>(e) % legend.rows;
    const double x =
        legend_left + kLegendPadding + column * (legend.column_width + kLegendColumnGap);
    const double baseline = top + kLegendPadding + row * kLegendRow + kLegendSize - 2;
    const double mid = baseline - kLegendSize * 0.35;
    const LegendEntry& entry = entries[e];
    if (entry.series == nullptr) {
      canvas.Polygon(
          {{x, mid - 6}, {x + kLegendSample, mid - 6}, {x + kLegendSample, mid + 6}, {x, mid + 6}},
          entry.fill);
    } else {
      const ChartSeries& series = *entry.series;
      const int index = entry.colour;
      const Stroke stroke{SeriesColourOf(theme, index), series.markers ? kMarkerWidth : kCurveWidth,
                          SeriesDash(index)};
      if (!series.bars.empty()) {
        const Stroke bar{stroke.colour, kBarWidth};
        const double centre = x + kLegendSample / 2;
        canvas.Line({centre, mid - 8}, {centre, mid + 8}, bar);
        canvas.Line({centre - kBarCap, mid - 8}, {centre + kBarCap, mid - 8}, bar);
        canvas.Line({centre - kBarCap, mid + 8}, {centre + kBarCap, mid + 8}, bar);
      }
      if (series.markers) {
        DrawMarker(canvas, series.marker, {x + kLegendSample / 2, mid},
                   Stroke{stroke.colour, stroke.width});
      } else {
        canvas.Line({x, mid}, {x + kLegendSample, mid}, stroke);
      }
    }
    canvas.Text({x + kLegendSample + 8, baseline}, {{Cp437ToUtf8(entry.name), kLegendSize}},
                colours.ink, Anchor::Start);
  }
}

// An image of `width` x `height` pixels painted by `paint`, as SVG text or
// PNG bytes.
Result<std::string> RenderImage(int width, int height, ChartImageFormat format,
                                const std::function<void(Canvas&)>& paint) {
  if (format == ChartImageFormat::Svg) {
    SvgCanvas canvas(width, height);
    paint(canvas);
    return canvas.Finish();
  }
  Result<const NativeDrawing*> native = LoadNativeDrawing();
  if (!native) {
    Error error = native.error();
    error.message = "cannot be drawn: " + error.message;
    return error;
  }
  // The painting runs inside the drawing module, which may have a C++
  // run-time of its own: what it throws is held here and thrown again
  // after the module has returned, never through it.
  std::exception_ptr thrown;
  auto held = [&](Canvas& canvas) {
    if (thrown) return;
    try {
      paint(canvas);
    } catch (...) {
      thrown = std::current_exception();
    }
  };
  Result<std::string> png = (*native)->png_image(width, height, held);
  if (thrown) std::rethrow_exception(thrown);
  return png;
}

// Writes the image `bytes` (or the error of drawing it) to `path` whole.
Status SaveImage(Result<std::string> bytes, const std::string& path, const SystemCalls& calls) {
  if (!bytes) {
    Error error = bytes.error();
    error.file = path;  // "out/a.png: cannot be drawn: ..."
    return error;
  }
  return WriteFileAtomically(path, *bytes, calls);
}

// A tick or bar value as short text: at most `digits` significant digits,
// no trailing zeros, a true minus sign.
std::string ShortNumber(double x, int digits) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, x + 0.0, std::chars_format::general, digits);
  std::string s(text, result.ptr);
  if (!s.empty() && s[0] == '-') s = "\u2212" + s.substr(1);
  return s;
}

void PaintBars(Canvas& canvas, const BarFigure& figure, const BarChartLayout& layout,
               ChartTheme theme) {
  const ChartColours colours = ThemeColours(theme);
  const double left = layout.plot_left;
  const double top = kImagePlotTop;
  const double bottom = top + layout.plot_height;
  const Stroke ink{colours.ink, 1};
  canvas.Background(colours.background);
  const double span = figure.high > figure.low ? figure.high - figure.low : 1;
  auto x_of = [&](double v) {
    return left + 0.5 + std::round((v - figure.low) / span * kBarPlotWidth);
  };

  // Grid lines and tick labels at the ticks; the line at 0 in ink.
  const Stroke grid{colours.grid, 1, Dash::Dotted};
  for (double tick : figure.ticks) {
    const double x = x_of(tick);
    canvas.Line({x, top + 0.5}, {x, bottom + 0.5}, tick == 0 ? ink : grid);
    canvas.Line({x, bottom + 0.5}, {x, bottom + kMajorTick}, ink);
    canvas.Text({x, bottom + kMajorTick + kTickGap + kTickLabelSize},
                {{ShortNumber(tick, 6), kTickLabelSize}}, colours.ink, Anchor::Middle);
  }

  // The bars, row by row, each series' bar below the one before.
  const std::size_t bars = figure.series.size();
  for (std::size_t row = 0; row < figure.labels.size(); ++row) {
    const double row_top = top + static_cast<double>(row) * layout.row_height + kBarRowGap / 2.0;
    const double middle = row_top + kBarThickness * static_cast<double>(bars) / 2.0;
    canvas.Text({left - 10, middle + kTickLabelSize * 0.35}, {{figure.labels[row], kTickLabelSize}},
                colours.ink, Anchor::End);
    for (std::size_t s = 0; s < bars; ++s) {
      const BarSeries& series = figure.series[s];
      const double value = series.values[row];
      const double y = row_top + static_cast<double>(s) * kBarThickness;
      const double x0 = x_of(0), x1 = x_of(value);
      const std::uint32_t colour = SeriesColourOf(theme, static_cast<int>(s) + 1);
      canvas.Rectangle(std::min(x0, x1), y + 1, std::max(std::fabs(x1 - x0), 1.0),
                       kBarThickness - 2, colour, Stroke{colour, 1});
      // The value's label beyond the end of the bar and its whisker: left
      // of a bar pointing left when it fits there, else right of it all.
      double leftmost = std::min(x0, x1), rightmost = std::max(x0, x1);
      if (!series.ranges.empty()) {
        const auto [low, high] = series.ranges[row];
        const double wy = y + kBarThickness / 2.0;
        canvas.Line({x_of(low), wy}, {x_of(high), wy}, ink);
        canvas.Line({x_of(low), wy - 4}, {x_of(low), wy + 4}, ink);
        canvas.Line({x_of(high), wy - 4}, {x_of(high), wy + 4}, ink);
        leftmost = std::min(leftmost, x_of(low));
        rightmost = std::max(rightmost, x_of(high));
      }
      const std::vector<TextRun> label = {{ShortNumber(value, 3), kLegendSize}};
      const bool on_left = value < 0 && leftmost - 6 - EstimatedWidth(label) > left + 2;
      canvas.Text(
          {on_left ? leftmost - 6 : rightmost + 6, y + kBarThickness / 2.0 + kLegendSize * 0.35},
          label, colours.ink, on_left ? Anchor::End : Anchor::Start);
    }
  }

  // The frame, the titles and, for several series, the legend.
  canvas.Polyline({{left + 0.5, top + 0.5},
                   {left + 0.5 + kBarPlotWidth, top + 0.5},
                   {left + 0.5 + kBarPlotWidth, bottom + 0.5},
                   {left + 0.5, bottom + 0.5},
                   {left + 0.5, top + 0.5}},
                  ink);
  if (!figure.title.empty()) {
    canvas.Text({left + kBarPlotWidth / 2.0, top - 18}, {{figure.title, kTitleSize}}, colours.ink,
                Anchor::Middle);
  }
  if (!figure.value_title.empty()) {
    canvas.Text({left + kBarPlotWidth / 2.0, bottom + kImageMarginBottom - 12},
                {{figure.value_title, kAxisTitleSize}}, colours.ink, Anchor::Middle);
  }
  if (layout.legend_width == 0) return;
  const double legend_left = left + kBarPlotWidth + kLegendGap;
  const double height = 2 * kLegendPadding + static_cast<double>(bars) * kLegendRow - 4;
  canvas.Rectangle(legend_left + 0.5, top + 0.5, layout.legend_width, height, colours.background,
                   ink);
  for (std::size_t s = 0; s < bars; ++s) {
    const double x = legend_left + kLegendPadding;
    const double baseline =
        top + kLegendPadding + static_cast<double>(s) * kLegendRow + kLegendSize - 2;
    const double mid = baseline - kLegendSize * 0.35;
    const std::uint32_t colour = SeriesColourOf(theme, static_cast<int>(s) + 1);
    canvas.Rectangle(x, mid - 6, kLegendSample, 12, colour, Stroke{colour, 1});
    canvas.Text({x + kLegendSample + 8, baseline}, {{figure.series[s].name, kLegendSize}},
                colours.ink, Anchor::Start);
  }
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
  return RenderImage(WidthOf(figure), kImageHeight, format,
                     [&](Canvas& canvas) { Paint(canvas, figure, theme); });
}

Status SaveChartImage(const ChartFigure& figure, ChartTheme theme, const std::string& path,
                      const SystemCalls& calls) {
  const std::optional<ChartImageFormat> format = ChartImageFormatOf(path);
  if (!format) return OutputProblem(path, "the chart file name must end in .png or .svg");
  return SaveImage(RenderChartImage(figure, theme, *format), path, calls);
}

BarChartLayout BarChartLayoutOf(const BarFigure& figure) {
  BarChartLayout layout;
  double longest = 0;
  for (const std::string& label : figure.labels)
    longest = std::max(longest, EstimatedWidth({{label, kTickLabelSize}}));
  layout.plot_left = std::max(kImagePlotLeft, static_cast<int>(std::ceil(longest)) + 24);
  const int bars = std::max<int>(1, static_cast<int>(figure.series.size()));
  layout.row_height = kBarThickness * bars + kBarRowGap;
  layout.plot_height = layout.row_height * std::max<int>(1, static_cast<int>(figure.labels.size()));
  double legend_width = 0;
  if (figure.series.size() > 1) {
    for (const BarSeries& series : figure.series)
      legend_width = std::max(legend_width, EstimatedWidth({{series.name, kLegendSize}}));
    legend_width += 2 * kLegendPadding + kLegendSample + 8;
  }
  layout.legend_width = static_cast<int>(std::ceil(legend_width));
  layout.width = layout.plot_left + kBarPlotWidth + 1 +
                 (layout.legend_width > 0 ? static_cast<int>(kLegendGap) + layout.legend_width + 16
                                          : kImageMarginRight);
  layout.height = kImagePlotTop + layout.plot_height + 1 + kImageMarginBottom;
  return layout;
}

Result<std::string> RenderBarChartImage(const BarFigure& figure, ChartTheme theme,
                                        ChartImageFormat format) {
  const BarChartLayout layout = BarChartLayoutOf(figure);
  return RenderImage(layout.width, layout.height, format,
                     [&](Canvas& canvas) { PaintBars(canvas, figure, layout, theme); });
}

Status SaveBarChartImage(const BarFigure& figure, ChartTheme theme, const std::string& path,
                         const SystemCalls& calls) {
  const std::optional<ChartImageFormat> format = ChartImageFormatOf(path);
  if (!format) return OutputProblem(path, "the chart file name must end in .png or .svg");
  return SaveImage(RenderBarChartImage(figure, theme, *format), path, calls);
}

}  // namespace zarnel
