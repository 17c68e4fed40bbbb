/*
 * Tests a radar chart by itself and then inside the card that pairs it with bar rows. The geometry
 * is checked through a static function, without a widget. The widget tests first let the opening
 * animation finish, because the position of each dot depends on the drawing progress, and then
 * check what starts it again. The card tests cover pressing a tab and data whose counts are all
 * zero.
 */
#include "stats/DistributionCard.h"
#include "stats/SpiderChart.h"
#include "stats/StatsWidgets.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qm::stats {
namespace {

SpiderChart::Axis axis(const QString& id, double value, QColor color = Qt::red) {
  return {id, id, std::nullopt, value, StatsColor{color, {}}};
}

// The ids are the positions "0", "1" and so on, so two lists made from the same values are equal,
// which the replay test depends on.
std::vector<SpiderChart::Axis> axes(std::initializer_list<double> values) {
  std::vector<SpiderChart::Axis> out;
  int i = 0;
  for (double v : values) out.push_back(axis(QString::number(i++), v));
  return out;
}

TEST(SpiderChartGeometry, FrameScaleAndRadius) {
  struct Case {
    QSizeF size;
    std::vector<SpiderChart::Axis> axes;
    double normalizationMax;
    bool labels;
    int spokes;
    double radius;
    double scale;
  };
  // The radii fit half the shorter side less 28 with labels or 4 without, but at least 20: 260 / 2
  // - 28 = 102, 200 / 2 - 4 = 96, and 30 / 2 - 28 is negative, so 20. The scale is the greatest of
  // 1, the given maximum and the largest value: 0.5 gives 1, and 20 exceeds the given 10. Fewer
  // than three axes still get three spokes.
  const Case cases[] = {
      {{260, 260}, {}, 0, true, 3, 102, 1},
      {{260, 260}, axes({5}), 0, true, 3, 102, 5},
      {{260, 200}, axes({0.2, 0.5}), 0, false, 3, 96, 1},
      {{260, 260}, axes({1, 2, 3, 4, 5, 6, 7}), 10, true, 7, 102, 10},
      {{260, 260}, axes({1, 20, 3, 4}), 10, true, 4, 102, 20},
      {{30, 30}, axes({1, 1, 1}), 0, true, 3, 20, 1},
  };
  for (const auto& c : cases) {
    const auto g = SpiderChart::geometryFor(c.size, c.axes, c.normalizationMax, c.labels);
    EXPECT_EQ(g.spokes, c.spokes);
    EXPECT_DOUBLE_EQ(g.radius, c.radius);
    EXPECT_DOUBLE_EQ(g.scale, c.scale);
  }
  // Index 0 straight up, then clockwise (screen y grows downwards).
  const auto g = SpiderChart::geometryFor({200, 200}, axes({1, 1, 1, 1}), 0, false);
  // The centre is (100, 100) and four spokes are a quarter turn apart, so a distance of 50 leads
  // to (100, 50) and then (150, 100).
  const QPointF up = g.axisPoint(0, 50), right = g.axisPoint(1, 50);
  EXPECT_NEAR(up.x(), 100, 1e-9);
  EXPECT_NEAR(up.y(), 50, 1e-9);
  EXPECT_NEAR(right.x(), 150, 1e-9);
  EXPECT_NEAR(right.y(), 100, 1e-9);
}

class SpiderChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.resize(260, 260);
    chart.setShowsLabels(false);
    chart.setAxes(axes({2, 1}));
    chart.show();
    finish();
  }
  // Waits for full progress and for the animation to have stopped, so the checks that follow start
  // from a chart at rest.
  void finish() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.drawProgress() == 1.0 && !chart.isAnimating(); }));
  }
  SpiderChart chart;
};

TEST_F(SpiderChartTest, ReplaysFromTheCentreOnATriggerOrNewAxesButNotOnEqualAxes) {
  // Two axes: dots on the first two spokes at their scaled distances.
  const auto g = chart.geometry();
  // The values 2 and 1 give a scale of 2, so the first dot lies at the full radius and the second
  // at half of it.
  EXPECT_NEAR(QLineF(chart.vertex(0), g.axisPoint(0, g.radius)).length(), 0, 1e-9);
  EXPECT_NEAR(QLineF(chart.vertex(1), g.axisPoint(1, g.radius / 2)).length(), 0, 1e-9);

  chart.setAxes(axes({2, 1}));
  EXPECT_FALSE(chart.isAnimating());
  EXPECT_EQ(chart.drawProgress(), 1.0);

  // Setting the trigger to the value it already has is no change, so nothing replays.
  chart.setAnimationTrigger(chart.animationTrigger());
  EXPECT_FALSE(chart.isAnimating());

  chart.setAnimationTrigger(chart.animationTrigger() + 1);
  EXPECT_TRUE(chart.isAnimating());
  // Read before the event loop runs again, so the animation has not advanced and the dots still
  // lie at the centre.
  EXPECT_EQ(chart.drawProgress(), 0.0);
  EXPECT_EQ(chart.vertex(0), g.center);
  finish();

  chart.setAxes(axes({2, 3}));
  EXPECT_TRUE(chart.isAnimating());
  EXPECT_EQ(chart.drawProgress(), 0.0);
  finish();
}

TEST_F(SpiderChartTest, FillGradientRunsClockwiseFromTwelveOClock) {
  chart.setAxes({axis("a", 1, QColor(255, 0, 0)), axis("b", 1, QColor(0, 200, 0)),
                 axis("c", 1, QColor(0, 0, 255)), axis("d", 1, QColor(255, 255, 0))});
  finish();
  QImage image(chart.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  chart.render(&image);
  const auto g = chart.geometry();
  auto at = [&](double degreesClockwiseFromUp) {
    // Angles here start at twelve o'clock, those of cos and sin at three o'clock, hence the
    // quarter turn taken off. As y grows downwards, 45 becomes -45 degrees, which is up and to the
    // right.
    const double a = degreesClockwiseFromUp * M_PI / 180 - M_PI / 2;
    // Well inside the filled shape: with four equal axes its edges come no nearer to the centre
    // than about 0.71 of the radius.
    const double d = g.radius * 0.3;
    return QColor(
        image.pixel(QPoint(int(g.center.x() + d * std::cos(a)), int(g.center.y() + d * std::sin(a)))));
  };
  const QColor topRight = at(45), bottomRight = at(135);
  // Compares channels with a margin of 40 instead of exact colours, which leaves room for blending
  // with the white ground and the neighbouring colour.
  EXPECT_GT(topRight.red(), topRight.green() + 40) << "the first axis's colour lies top right";
  EXPECT_GT(topRight.red(), topRight.blue() + 40);
  EXPECT_GT(bottomRight.green(), bottomRight.red() + 40) << "the second axis's colour lies bottom right";
  EXPECT_GT(bottomRight.green(), bottomRight.blue() + 40);
}

TEST(DistributionCardTest, PressingTheCurrentTabReplaysTheChartOnly) {
  DistributionCard card(nullptr);
  card.resize(1000, 400);
  card.setData({{{"R", std::nullopt, 3, 0}}, {}, {}, false, false});
  card.show();
  // Read after show(), so the difference of one below comes from the press alone.
  const int before = card.chart()->animationTrigger();
  card.pressTab(DistributionLens::color);
  EXPECT_EQ(card.lens(), DistributionLens::color);
  EXPECT_EQ(card.chart()->animationTrigger(), before + 1);
  EXPECT_TRUE(card.chart()->isAnimating());
  EXPECT_TRUE(card.tab(DistributionLens::color)->isCurrent());
  EXPECT_FALSE(card.tab(DistributionLens::rarity)->isCurrent());
  ASSERT_EQ(card.rows().size(), 1u);
  // The only bucket holds 3 of 3 cards, which makes 100.0%.
  EXPECT_EQ(card.rows()[0]->percentText(), "100.0%");
}

// With a total of zero no share can be computed by division; the rows must show 0.0%, keep a bar 2
// wide, and the caption names the first of the equal buckets.
TEST(DistributionCardTest, BarsOfAllZeroCountsKeepTheirMinimumWidth) {
  DistributionCard card(nullptr);
  card.resize(1000, 400);
  card.setData({{}, {{"rare", std::nullopt, 0, 0}, {"common", std::nullopt, 0, 0}}, {}, false, false});
  card.pressTab(DistributionLens::rarity);
  card.show();
  ASSERT_EQ(card.rows().size(), 2u);
  for (const BarRow* row : card.rows()) {
    EXPECT_EQ(row->percentText(), "0.0%");
    EXPECT_EQ(row->bar()->barWidth(), 2.0);
  }
  EXPECT_EQ(card.chartCaptionText(), "Rare leads · 0%");
}

}  // namespace
}  // namespace qm::stats
