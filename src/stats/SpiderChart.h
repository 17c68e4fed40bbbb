#pragma once

#include "stats/StatsNames.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

namespace qm {
class ManaSymbolCache;
}

namespace qm::stats {

// A radar chart: rings and spokes (never fewer than three), the value polygon filled with
// the axes' colours and outlined, a dot per axis and, optionally, a label or mana symbol
// beyond each spoke. The polygon and dots grow from the centre when shown and on a replay.
class SpiderChart : public QWidget {
  Q_OBJECT
 public:
  struct Axis {
    QString id;
    QString label;
    std::optional<QString> symbol;
    double value = 0;
    StatsColor dotColor;
    bool operator==(const Axis&) const = default;
  };

  // Where everything sits in a frame of a given size.
  struct Geometry {
    QPointF center;
    double radius = 0;
    double scale = 1;
    int spokes = 3;
    QPointF axisPoint(int index, double distance) const;
  };

  explicit SpiderChart(ManaSymbolCache* symbols = nullptr, QWidget* parent = nullptr);

  void setAxes(std::vector<Axis> axes);
  const std::vector<Axis>& axes() const { return axes_; }
  void setNormalizationMax(double value);
  void setShowsLabels(bool shows);
  void setAnimationTrigger(int trigger);
  int animationTrigger() const { return trigger_; }

  Geometry geometry() const { return geometryFor(size(), axes_, normalizationMax_, showsLabels_); }
  static Geometry geometryFor(QSizeF size, const std::vector<Axis>& axes, double normalizationMax,
                              bool showsLabels);
  // Drawing progress, 0 (all at the centre) to 1; and whether it is growing now.
  double drawProgress() const { return draw_; }
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
  // The dot of an axis at the current progress.
  QPointF vertex(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {260, 260}; }

 signals:
  void drawProgressChanged(double progress);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void growFrom(std::optional<double> start);

  QPointer<ManaSymbolCache> symbols_;
  std::vector<Axis> axes_;
  double normalizationMax_ = 0;
  bool showsLabels_ = true;
  int trigger_ = 0;
  double draw_ = 0;
  QVariantAnimation animation_;
};

}  // namespace qm::stats
