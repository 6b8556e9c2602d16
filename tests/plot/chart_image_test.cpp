#include "plot/image/chart_image.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plot/retention_chart.h"
#include "support/fake_graphics_area.h"
#include "support/ok.h"
#include "support/temp_dir.h"
#include "text/screen.h"

namespace zarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Ok;
using testing::ReadFileBytes;
using testing::TempDir;

// The live chart's figure as a run leaves it, with a point far below the
// frame.
ChartFigure RetentionFigure() {
  testing::FakeGraphicsArea area;
  RecordingGraphics gfx;
  Screen screen;
  ChartFigure figure;
  ChartDevice device{area, gfx, screen, &figure};
  const RetentionLimits limits{0.01f, 110000.0f, 1.1e-5f, 1.0f};
  OpenRetentionChart(device, limits.xmin, limits.xmax, limits.ymin, limits.ymax);
  PlotRetentionPoint(device, limits, 1, 0.5);
  PlotRetentionPoint(device, limits, 1000, 0.01);
  PlotRetentionPoint(device, limits, 1, 1e-30);
  figure.y.title = RetentionAxisTitle(false);
  return figure;
}

// Curves on decades 10^-2..10^4 by 10^-4..10^0, each a horizontal line at
// its own height (logical y 100, 140, 180, ...).
ChartFigure Curves(const std::vector<std::string>& names) {
  ChartFigure figure{"MODEL1", {-2, 4, "Time (d)"}, {-4, 0, "Fraction of intake"}, {}};
  int y = 100;
  for (const std::string& name : names) {
    figure.series.push_back({name, {{0, y}, {512, y}, {1024, y}}, false});
    y += 40;
  }
  return figure;
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The pixels of a PNG file, read back with cairo.
class Pixels {
 public:
  explicit Pixels(const std::string& png) : bytes_(png) {
    surface_ = cairo_image_surface_create_from_png_stream(&Pixels::Read, this);
  }
  ~Pixels() { cairo_surface_destroy(surface_); }
  bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  // 0xRRGGBB at (x, y).
  std::uint32_t At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + 4 * x, 4);
    return pixel & 0xFFFFFF;
  }

 private:
  static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<Pixels*>(closure);
    if (self->at_ + length > self->bytes_.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->bytes_.data() + self->at_, length);
    self->at_ += length;
    return CAIRO_STATUS_SUCCESS;
  }
  std::string bytes_;
  std::size_t at_ = 0;
  cairo_surface_t* surface_;
};

// The bytes of the figure's image ("" when it cannot be made).
std::string Render(const ChartFigure& figure, ChartTheme theme, ChartImageFormat format) {
  const Result<std::string> bytes = RenderChartImage(figure, theme, format);
  EXPECT_TRUE(bytes) << bytes.error().Text();
  return bytes.value_or("");
}

std::string Svg(const ChartFigure& figure, ChartTheme theme = ChartTheme::Dark) {
  return Render(figure, theme, ChartImageFormat::Svg);
}

// The numbers of attribute `name` in every element `element` of `svg` that
// holds the text `with`.
std::vector<double> Attributes(const std::string& svg, const std::string& element,
                               const std::string& name, const std::string& with = "") {
  std::vector<double> values;
  for (std::size_t at = svg.find("<" + element + " "); at != std::string::npos;
       at = svg.find("<" + element + " ", at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::size_t attribute = svg.find(" " + name + "=\"", at);
    if (attribute < end && svg.substr(at, end - at).find(with) != std::string::npos) {
      values.push_back(std::atof(svg.c_str() + attribute + name.size() + 3));
    }
  }
  return values;
}

// Names in the directory: a failed or finished save leaves no temporary file.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ChartImage, WritesPngOfTheImageSize) {
  TempDir dir;
  ASSERT_TRUE(Ok(SaveChartImage(RetentionFigure(), ChartTheme::Dark, dir / "chart.png")));
  const std::string png = ReadFileBytes(dir / "chart.png");
  ASSERT_GT(png.size(), 2000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian32(png, 16), static_cast<std::uint32_t>(kImagePlotLeft + 1025 + 40));
  EXPECT_EQ(BigEndian32(png, 20), static_cast<std::uint32_t>(kImageHeight));
  EXPECT_EQ(ChartImageWidth(RetentionFigure()), kImagePlotLeft + 1025 + 40);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"chart.png"});
}

// Dark: white on black; light: black on white; further curves in the
// theme's colours.
TEST(ChartImage, ThemesColourBackgroundFrameAndCurves) {
  const ChartFigure figure = Curves({"A", "B"});
  for (ChartTheme theme : {ChartTheme::Dark, ChartTheme::Light}) {
    const bool light = theme == ChartTheme::Light;
    const std::string png = Render(figure, theme, ChartImageFormat::Png);
    ASSERT_FALSE(png.empty());
    Pixels pixels(png);
    ASSERT_TRUE(pixels.Ok());
    const std::uint32_t background = light ? 0xFFFFFF : 0x000000;
    const std::uint32_t ink = light ? 0x000000 : 0xFFFFFF;
    EXPECT_EQ(ThemeColours(theme).background, background);
    EXPECT_EQ(ThemeColours(theme).ink, ink);
    EXPECT_EQ(pixels.At(3, 3), background) << light;
    EXPECT_EQ(pixels.At(kImagePlotLeft, kImagePlotTop + 300), ink) << light;        // left frame
    EXPECT_EQ(pixels.At(kImagePlotLeft + 300, kImagePlotTop + 100), ink) << light;  // curve A
    EXPECT_EQ(pixels.At(kImagePlotLeft + 300, kImagePlotTop + 140), SeriesColour(theme, 1))
        << light;  // curve B
    EXPECT_NE(SeriesColour(theme, 1), ink);
    EXPECT_EQ(pixels.At(kImagePlotLeft + 300, kImagePlotTop + 300), background) << light;

    const std::string svg = Svg(figure, theme);
    EXPECT_THAT(svg, HasSubstr(light ? "fill=\"#ffffff\"/>" : "fill=\"#000000\"/>"));
    EXPECT_THAT(svg, HasSubstr(light ? "font-size=\"20\" fill=\"#000000\""
                                     : "font-size=\"20\" fill=\"#ffffff\""));
  }
  // The curves' colours stay apart.
  for (ChartTheme theme : {ChartTheme::Dark, ChartTheme::Light}) {
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 8; ++i) colours.push_back(SeriesColour(theme, i));
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end());
  }
}

// SVG text is real text: titles, tick labels with raised exponents (the end
// decades too) and the legend.
TEST(ChartImage, SvgTextStaysText) {
  const std::string svg = Svg(Curves({"Lli_Cont", "Total", "A&B"}));
  EXPECT_THAT(svg, HasSubstr("<svg "));
  EXPECT_THAT(svg, HasSubstr("</svg>"));
  EXPECT_THAT(svg, Not(HasSubstr("<path")));
  EXPECT_THAT(svg, Not(HasSubstr("glyph")));
  for (const char* text : {">MODEL1</text>", ">Time (d)</text>", ">Fraction of intake</text>",
                           ">Lli_Cont</text>", ">Total</text>", ">A&amp;B</text>"}) {
    EXPECT_THAT(svg, HasSubstr(text));
  }
  // Every decade on both axes, 10 with the exponent raised by 7 pixels.
  for (const char* exponent : {"\u22122", "\u22121", "0", "1", "2", "3", "4"}) {
    EXPECT_THAT(svg, HasSubstr(std::string("text-anchor=\"middle\">10<tspan dy=\"-7\" "
                                           "font-size=\"11\">") +
                               exponent + "</tspan></text>"))
        << exponent;
  }
  for (const char* exponent : {"\u22124", "\u22123", "\u22122", "\u22121", "0"}) {
    EXPECT_THAT(svg, HasSubstr(std::string("text-anchor=\"end\">10<tspan dy=\"-7\" "
                                           "font-size=\"11\">") +
                               exponent + "</tspan></text>"))
        << exponent;
  }
  // The value axis title reads upwards.
  EXPECT_THAT(svg, HasSubstr("transform=\"rotate(-90 "));
}

// One curve needs no legend; several get one beside the plot area, inside
// the image, in columns when they are many.
TEST(ChartImage, LegendStaysInsideTheImage) {
  EXPECT_THAT(Svg(Curves({"Total"})), Not(HasSubstr(">Total</text>")));
  for (int count : {2, 30, 71}) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Group_" + std::to_string(i));
    const ChartFigure figure = Curves(names);
    const std::string svg = Svg(figure);
    for (const std::string& name : names) EXPECT_THAT(svg, HasSubstr(">" + name + "</text>"));
    const int width = ChartImageWidth(figure);
    EXPECT_GT(width, kImagePlotLeft + 1025 + 40) << count;
    // The legend box is the one framed <rect>.
    const std::vector<double> x = Attributes(svg, "rect", "x", "stroke=");
    const std::vector<double> w = Attributes(svg, "rect", "width", "stroke=");
    const std::vector<double> y = Attributes(svg, "rect", "y", "stroke=");
    const std::vector<double> h = Attributes(svg, "rect", "height", "stroke=");
    ASSERT_EQ(x.size(), 1u);
    EXPECT_GT(x[0], kImagePlotLeft + 1024);
    EXPECT_LE(x[0] + w[0], width) << count;
    EXPECT_LE(y[0] + h[0], kImageHeight) << count;
    for (double text_x : Attributes(svg, "text", "x")) EXPECT_LT(text_x, width) << count;
  }
}

// Points far off the chart never reach the renderer: what is drawn stays
// near the plot area.
TEST(ChartImage, FarPointsAreCutToTheArea) {
  ChartFigure figure = Curves({"A"});
  figure.series[0].points = {{-1000000000, 256}, {512, 256}, {512, 1000000000}, {600, 100}};
  const std::string svg = Svg(figure);
  std::size_t at = svg.find("<polyline points=\"", svg.find("<clipPath"));
  ASSERT_NE(at, std::string::npos);
  const std::string points = svg.substr(at + 18, svg.find('"', at + 18) - at - 18);
  for (const char* p = points.c_str(); *p;) {
    char* end;
    const double v = std::strtod(p, &end);
    EXPECT_GT(v, -20) << points;
    EXPECT_LT(v, kImagePlotLeft + 1024 + 20) << points;
    p = *end ? end + 1 : end;
  }
  EXPECT_FALSE(Render(figure, ChartTheme::Dark, ChartImageFormat::Png).empty());
}

TEST(ChartImage, ReplacesAnExistingFileWhole) {
  TempDir dir;
  dir.Write("chart.png", "old contents");
  ASSERT_TRUE(Ok(SaveChartImage(ChartFigure{}, ChartTheme::Dark, dir / "chart.png")));
  EXPECT_EQ(ReadFileBytes(dir / "chart.png").substr(1, 3), "PNG");
}

// Failures report what went wrong, naming the file, and leave nothing
// behind.
TEST(ChartImage, FailuresLeaveNoFile) {
  TempDir dir;
  dir.MakeDir("taken.png");  // a directory where the file should go
  dir.Write("target.png", "kept");
  std::filesystem::create_symlink(dir / "target.png", dir / "link.svg");
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {dir / "chart.gif", "unknown extension"},
      {dir / "chart", "no extension"},
      {dir / "missing/chart.png", "directory missing"},
      {dir / "taken.png", "a directory stands at the name"},
      {dir / "link.svg", "a symbolic link stands at the name"},
  };
  for (const Case& c : cases) {
    const Status saved = SaveChartImage(RetentionFigure(), ChartTheme::Dark, c.path);
    ASSERT_FALSE(saved) << c.why;
    EXPECT_EQ(saved.error().file, c.path) << c.why;
    EXPECT_FALSE(saved.error().message.empty()) << c.why;
    EXPECT_EQ(saved.error().kind, ErrorKind::Output) << c.why;
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.svg", "taken.png", "target.png"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.png"));
  EXPECT_EQ(ReadFileBytes(dir / "target.png"), "kept");
}

// Measurement charts: filled dots, open triangles, bars with caps, in the
// colour of the series they name; a linear time axis labelled with plain
// numbers; only the series meant for the legend in it.
TEST(ChartImage, DotsTrianglesBarsAndALinearAxis) {
  ChartFigure figure{"Fit", {-30, 10, "Time (d)", AxisScale::Linear}, {0, 3, "Bq"}, {}};
  figure.series.push_back({.name = "curve", .points = {{0, 100}, {1024, 400}}, .colour = 1});
  figure.series.push_back({.name = "dots",
                           .points = {{512, 256}},
                           .markers = true,
                           .marker = ChartMarker::Dot,
                           .bars = {{512, 356, 156}},
                           .colour = 1,
                           .in_legend = false});
  figure.series.push_back({.name = "limits",
                           .points = {{700, 300}},
                           .markers = true,
                           .marker = ChartMarker::OpenDownTriangle,
                           .colour = 1,
                           .in_legend = false});
  figure.series.push_back(
      {.name = "key", .points = {}, .markers = true, .marker = ChartMarker::Dot, .colour = 0});

  const std::string svg = Svg(figure);
  EXPECT_THAT(svg, HasSubstr("<circle cx=\"612.5\" cy=\"306.5\""));
  EXPECT_EQ(Attributes(svg, "polygon", "stroke-width").size(), 1u);
  // The bar: a line from 406.5 down to 206.5 at x 612.5, with caps.
  EXPECT_THAT(svg, HasSubstr("points=\"612.5,406.5 612.5,206.5\""));
  for (const char* label : {">\u221230</text>", ">\u221220</text>", ">0</text>", ">10</text>"})
    EXPECT_THAT(svg, HasSubstr(label)) << label;
  EXPECT_THAT(svg, HasSubstr(">curve</text>"));
  EXPECT_THAT(svg, HasSubstr(">key</text>"));
  EXPECT_THAT(svg, Not(HasSubstr(">dots</text>")));

  Pixels pixels(Render(figure, ChartTheme::Dark, ChartImageFormat::Png));
  ASSERT_TRUE(pixels.Ok());
  const std::uint32_t colour = SeriesColour(ChartTheme::Dark, 1);
  EXPECT_EQ(pixels.At(kImagePlotLeft + 512, kImagePlotTop + 256), colour);     // the dot
  EXPECT_EQ(pixels.At(kImagePlotLeft + 512, kImagePlotTop + 340), colour);     // its bar
  EXPECT_EQ(pixels.At(kImagePlotLeft + 700, kImagePlotTop + 300), 0x000000u);  // an open triangle
}

}  // namespace
}  // namespace zarnel

namespace zarnel {
namespace {

// A band fills the area between its edges in a tint of its curve's
// colour; the inner band's tint is stronger, and both stay under the curve.
TEST(ChartImage, BandsAreTintedUnderTheirCurve) {
  ChartFigure figure{"B", {0, 1, "Time (d)"}, {0, 1, "Bq"}, {}};
  figure.series.push_back({"median", {{0, 256}, {1024, 256}}, false});
  figure.bands.push_back({"outer", 0, 1, {{0, 400}, {1024, 400}}, {{0, 100}, {1024, 100}}});
  figure.bands.push_back({"inner", 0, 0, {{0, 300}, {1024, 300}}, {{0, 200}, {1024, 200}}});
  for (ChartTheme theme : {ChartTheme::Dark, ChartTheme::Light}) {
    Pixels pixels(Render(figure, theme, ChartImageFormat::Png));
    ASSERT_TRUE(pixels.Ok());
    const std::uint32_t background = ThemeColours(theme).background;
    const std::uint32_t ink = SeriesColour(theme, 0);
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    // Share of the ink over the background in a pixel's red, green or blue.
    auto share = [&](std::uint32_t c) {
      for (int shift : {16, 8, 0}) {
        const int span = channel(ink, shift) - channel(background, shift);
        if (span != 0) return (channel(c, shift) - channel(background, shift)) / double(span);
      }
      return 0.0;
    };
    const int x = kImagePlotLeft + 500;
    EXPECT_EQ(pixels.At(x, kImagePlotTop + 256), ink);                  // the median on top
    EXPECT_NEAR(share(pixels.At(x, kImagePlotTop + 230)), 0.5, 0.01);   // inner band
    EXPECT_NEAR(share(pixels.At(x, kImagePlotTop + 150)), 0.25, 0.01);  // outer band only
    EXPECT_EQ(pixels.At(x, kImagePlotTop + 450), background);           // outside both
  }
  // The legend names the curve and both bands.
  const std::string svg = Svg(figure);
  EXPECT_THAT(svg, HasSubstr(">median</text>"));
  EXPECT_THAT(svg, HasSubstr(">inner</text>"));
  EXPECT_THAT(svg, HasSubstr(">outer</text>"));
  EXPECT_LT(svg.find(">inner</text>"), svg.find(">outer</text>"));
}

// Bars from 0 in the series' colours, one row per label from the top; the
// value beside each bar; SVG text stays text.
TEST(ChartImage, BarChartRowsAndBars) {
  BarFigure figure;
  figure.title = "Tornado";
  figure.value_title = "d ln y / d ln k";
  figure.labels = {"Blood->Bone", "f1"};
  figure.series = {{"local", {-1, 0.5}, {}}};
  figure.ticks = NiceTicks(-1, 0.5);
  figure.low = figure.ticks.front();
  figure.high = figure.ticks.back();
  const BarChartLayout layout = BarChartLayoutOf(figure);
  const Result<std::string> png =
      RenderBarChartImage(figure, ChartTheme::Light, ChartImageFormat::Png);
  ASSERT_TRUE(png) << png.error().Text();
  const std::string& bytes = *png;
  Pixels pixels(bytes);
  ASSERT_TRUE(pixels.Ok());
  EXPECT_EQ(BigEndian32(bytes, 16), static_cast<std::uint32_t>(layout.width));
  EXPECT_EQ(BigEndian32(bytes, 20), static_cast<std::uint32_t>(layout.height));
  // Axis from -1 to 0.5: 0 at 2/3 of the plot's width.
  const int zero = layout.plot_left + kBarPlotWidth * 2 / 3;
  const int row1 = kImagePlotTop + layout.row_height / 2;
  const int row2 = kImagePlotTop + layout.row_height + layout.row_height / 2;
  const std::uint32_t bar = SeriesColour(ChartTheme::Light, 1);
  EXPECT_EQ(pixels.At(zero - 100, row1), bar);  // the first row reaches left
  EXPECT_EQ(pixels.At(zero + 100, row1), 0xFFFFFFu);
  EXPECT_EQ(pixels.At(zero + 100, row2), bar);  // the second right
  EXPECT_EQ(pixels.At(zero - 100, row2), 0xFFFFFFu);
  const Result<std::string> svg_or =
      RenderBarChartImage(figure, ChartTheme::Dark, ChartImageFormat::Svg);
  ASSERT_TRUE(svg_or) << svg_or.error().Text();
  const std::string& svg = *svg_or;
  for (const char* text : {">Tornado</text>", ">Blood-&gt;Bone</text>", ">f1</text>",
                           ">\u22121</text>", ">0.5</text>", ">d ln y / d ln k</text>"}) {
    EXPECT_THAT(svg, HasSubstr(text));
  }
}

TEST(ChartImage, BarChartSavedWholeOrNotAtAll) {
  TempDir dir;
  BarFigure figure;
  figure.labels = {"a"};
  figure.series = {{"s", {1}, {}}};
  figure.ticks = {0, 1};
  ASSERT_TRUE(Ok(SaveBarChartImage(figure, ChartTheme::Dark, dir / "t.svg")));
  EXPECT_THAT(ReadFileBytes(dir / "t.svg"), HasSubstr("<svg "));
  const Status refused = SaveBarChartImage(figure, ChartTheme::Dark, dir / "t.gif");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), HasSubstr("must end in .png or .svg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.gif"));
}

}  // namespace
}  // namespace zarnel
