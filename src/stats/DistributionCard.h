#pragma once

#include "stats/Distribution.h"
#include "stats/SpiderChart.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <map>

class QVBoxLayout;

namespace qm {
class ManaSymbolCache;
}
namespace qm::design {
class EditorialLabel;
}

namespace qm::stats {

class BarRow;

// A lens tab: the label in capitals, accent with an accent underline when current; a change
// of selection fades over a quarter second.
class LensTab : public QAbstractButton {
  Q_OBJECT
 public:
  LensTab(DistributionLens lens, QWidget* parent = nullptr);
  DistributionLens lens() const { return lens_; }
  void setCurrent(bool current);
  bool isCurrent() const { return current_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DistributionLens lens_;
  bool current_ = false;
  double selection_ = 0;  // 0 plain, 1 current; in between while fading
  QVariantAnimation fade_;
};

// How the library's copies divide by colour, rarity or type: lens tabs with a count caption,
// a radar chart (or a hint when the catalogue lacks the data) and one bar row per bucket.
class DistributionCard : public QWidget {
  Q_OBJECT
 public:
  explicit DistributionCard(ManaSymbolCache* symbols, QWidget* parent = nullptr);

  void setData(DistributionData data);
  DistributionLens lens() const { return lens_; }
  int spiderTrigger() const { return trigger_; }
  // Pressing a tab, also the current one: selects its lens and replays the chart.
  void pressTab(DistributionLens lens);

  std::vector<SpiderChart::Axis> spiderAxes() const;

  SpiderChart* chart() const { return chart_; }
  LensTab* tab(DistributionLens lens) const;
  QString captionText() const;
  QString chartCaptionText() const;
  bool showsHint() const;
  QString hintTitleText() const;
  QString hintBodyText() const;
  bool showsNoData() const;
  // The bar rows in order.
  std::vector<const BarRow*> rows() const;

 private:
  void refresh();

  DistributionData data_;
  DistributionLens lens_ = DistributionLens::color;
  int trigger_ = 0;
  std::vector<LensTab*> tabs_;
  design::EditorialLabel* caption_ = nullptr;
  SpiderChart* chart_ = nullptr;
  QWidget* chartBox_ = nullptr;
  design::EditorialLabel* chartCaption_ = nullptr;
  QWidget* hint_ = nullptr;
  design::EditorialLabel* hintTitle_ = nullptr;
  design::EditorialLabel* hintBody_ = nullptr;
  QVBoxLayout* bars_ = nullptr;
  design::EditorialLabel* noData_ = nullptr;
  std::map<QString, BarRow*> rowsByKey_;
  std::vector<BarRow*> rowOrder_;
};

// One bucket's line: swatch and name, count, bar, share and value, over a hairline.
class BarRow : public QWidget {
  Q_OBJECT
 public:
  BarRow(const QString& key, QWidget* parent = nullptr);
  void set(const CardStore::Bucket& bucket, double fraction, const QString& percent);
  const QString& key() const { return key_; }
  QString nameText() const;
  QString countText() const;
  QString percentText() const;
  QString valueText() const;
  const class BarTrack* bar() const { return bar_; }

 private:
  QString key_;
  design::EditorialLabel* name_ = nullptr;
  class DigitCellLabel* count_ = nullptr;
  class BarTrack* bar_ = nullptr;
  design::EditorialLabel* percent_ = nullptr;
  design::EditorialLabel* value_ = nullptr;
};

}  // namespace qm::stats
