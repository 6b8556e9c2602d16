#include "plot/measurement_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zarnel {
namespace {

// One quantity: a curve from 0 to 40 d falling from 1000 to 10, two
// detected values with their bands and a limit.
std::vector<MeasuredQuantity> OneQuantity() {
  MeasuredQuantity q;
  q.name = "Cs-137:body";
  for (int k = 0; k <= 40; ++k) {
    q.curve_t.push_back(k);
    q.curve_y.push_back(1000 * std::pow(10.0, -k / 20.0));
  }
  q.curve_y[0] = 0;  // left out
  q.points = {{10, 300, 100, 1000, false}, {20, 10, 2, 50, false}, {30, 5, 0, 0, true}};
  return {q};
}

TEST(MeasurementChart, LinearTimeLogValuesAndAMarkerPerResult) {
  const ChartFigure figure = MeasurementFigure("T: fit accepted", "Bq", OneQuantity());
  EXPECT_EQ(figure.title, "T: fit accepted");
  EXPECT_EQ(figure.x.scale, AxisScale::Linear);
  EXPECT_EQ(figure.x.log_min, 0);
  EXPECT_EQ(figure.x.log_max, 40);
  EXPECT_EQ(figure.x.title, "Time (d)");
  EXPECT_EQ(figure.y.scale, AxisScale::Log);
  // From the decade below the least band (2) to the decade above 1000.
  EXPECT_EQ(figure.y.log_min, 0);
  EXPECT_EQ(figure.y.log_max, 3);
  // The curve, the dots, the triangles, and the key to dots and triangles.
  ASSERT_EQ(figure.series.size(), 5u);
  const ChartSeries& curve = figure.series[0];
  EXPECT_FALSE(curve.markers);
  EXPECT_TRUE(curve.in_legend);
  EXPECT_EQ(curve.points.size(), 40u);
  EXPECT_EQ(curve.points.front(), (ChartPoint{26, 9}));  // t = 1: 10^2.95
  const ChartSeries& dots = figure.series[1];
  EXPECT_EQ(dots.marker, ChartMarker::Dot);
  EXPECT_FALSE(dots.in_legend);
  EXPECT_EQ(dots.colour, 0);
  // t = 10 at 256 of 1024; 300 at log 2.477 of 3 decades: 512 (1 - 2.477 / 3).
  EXPECT_EQ(dots.points, (std::vector<ChartPoint>{{256, 89}, {512, 341}}));
  EXPECT_EQ(dots.bars, (std::vector<ChartBar>{{256, 171, 0}, {512, 461, 222}}));
  const ChartSeries& triangles = figure.series[2];
  EXPECT_EQ(triangles.marker, ChartMarker::OpenDownTriangle);
  EXPECT_EQ(triangles.points, (std::vector<ChartPoint>{{768, 393}}));
  EXPECT_TRUE(figure.series[3].in_legend);
  EXPECT_EQ(figure.series[3].marker, ChartMarker::Dot);
  EXPECT_EQ(figure.series[4].marker, ChartMarker::OpenDownTriangle);
}

TEST(MeasurementChart, EachQuantityInItsOwnColour) {
  std::vector<MeasuredQuantity> two = OneQuantity();
  two.push_back(two[0]);
  two[1].name = "Cs-137:urine_24h";
  const ChartFigure figure = MeasurementFigure("T", "Bq", two);
  ASSERT_EQ(figure.series.size(), 8u);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(figure.series[static_cast<std::size_t>(s)].colour, 0);
  for (int s = 3; s < 6; ++s) EXPECT_EQ(figure.series[static_cast<std::size_t>(s)].colour, 1);
  EXPECT_EQ(figure.series[3].name, "Cs-137:urine_24h");
}

}  // namespace
}  // namespace zarnel
