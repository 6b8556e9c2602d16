#include "plot/image/chart_image.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_console.h"
#include "plot/retention_chart.h"
#include "support/temp_dir.h"
#include "text/screen.h"

namespace zarnel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

Drawing RetentionPicture() {
  testing::FakeConsole console;
  RecordingGraphics gfx;
  Screen screen;
  ChartDevice device{console, gfx, screen};
  const RetentionLimits limits{0.01f, 110000.0f, 1.1e-5f, 1.0f};
  OpenRetentionChart(device, limits.xmin, limits.xmax, limits.ymin, limits.ymax);
  PlotRetentionPoint(device, limits, 1, 0.5);
  PlotRetentionPoint(device, limits, 1000, 0.01);
  PlotRetentionPoint(device, limits, 1, 1e-30);  // far below the frame
  return gfx.Picture();
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Names in the directory: a failed or finished save leaves no temporary file.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ChartImage, WritesPngOfTheChartSize) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(SaveChartImage(RetentionPicture(), kRetentionTitle, dir / "chart.png", &error))
      << error;
  const std::string png = ReadFileBytes(dir / "chart.png");
  ASSERT_GT(png.size(), 2000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian32(png, 16), static_cast<std::uint32_t>(kImageWidth));
  EXPECT_EQ(BigEndian32(png, 20), static_cast<std::uint32_t>(kImageHeight));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"chart.png"});
}

TEST(ChartImage, WritesSvgByExtension) {
  TempDir dir;
  ASSERT_TRUE(SaveChartImage(RetentionPicture(), "Lli_Cont Retention", dir / "Chart.SVG"));
  const std::string svg = ReadFileBytes(dir / "Chart.SVG");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"" + std::to_string(kImageWidth) + "pt\""), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_GT(svg.size(), 2000u);
}

TEST(ChartImage, ReplacesAnExistingFileWhole) {
  TempDir dir;
  dir.Write("chart.png", "old contents");
  ASSERT_TRUE(SaveChartImage(Drawing{}, "", dir / "chart.png"));
  EXPECT_EQ(ReadFileBytes(dir / "chart.png").substr(1, 3), "PNG");
}

// Failures report false with a message naming the file and leave nothing
// behind.
TEST(ChartImage, FailuresLeaveNoFile) {
  TempDir dir;
  dir.MakeDir("taken.png");  // a directory where the file should go
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {dir / "chart.gif", "unknown extension"},
      {dir / "chart", "no extension"},
      {dir / "missing/chart.png", "directory missing"},
      {dir / "taken.png", "a directory stands at the name"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SaveChartImage(RetentionPicture(), kRetentionTitle, c.path, &error)) << c.why;
    EXPECT_NE(error.find(c.path), std::string::npos) << c.why << ": " << error;
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken.png"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.png"));
}

}  // namespace
}  // namespace zarnel
