/*
 * Builds the distribution card and keeps its widgets in step with the chosen lens and the loaded
 * buckets. The constructor creates the tabs, the chart, the hint and the bar column once. After
 * that, setData and pressTab change data_, lens_ or trigger_ and call refresh, which carries that
 * state into the widgets. Bar rows come and go with the buckets: rowsByKey_ finds a row to reuse,
 * and rowOrder_ records what currently sits in the layout. Widgets belong to their Qt parents, so
 * the raw pointers held here do not own them.
 */
#include "stats/DistributionCard.h"

#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "stats/StatsNames.h"
#include "stats/StatsWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qm::stats {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

// The swatch: a 9-wide disc of the bucket's colour with a thin rule-coloured ring.
class Swatch : public QWidget {
 public:
  Swatch(StatsColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(9, 9); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Resolved at each paint and not in the constructor, so a palette colour follows the current
    // theme.
    p.setBrush(color_.resolve(this));
    p.setPen(QPen(design::editorialColor(EditorialColor::Rule, this), 0.5));
    // The pen straddles the path, half of its 0.5 width on each side. Insetting by 0.25 makes disc
    // and ring together span exactly 0 to 9, so the widget's edge cuts nothing off.
    p.drawEllipse(QRectF(0.25, 0.25, 8.5, 8.5));
  }

 private:
  StatsColor color_;
};

// The missing-data hint's frame: a rule-coloured outline around the row.
class OutlinedBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(design::editorialColor(EditorialColor::Rule, this), 1));
    // Half a pixel in on each side puts the one-wide pen on whole pixels inside the widget instead
    // of half outside it.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

// The tab row: a hairline along its bottom edge, under the tabs, so the selected tab's
// underline sits on it.
class HairlineRow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A parent paints before its children, so the tabs' underlines are drawn over this line.
    p.fillRect(QRect(0, height() - 1, width(), 1), design::editorialColor(EditorialColor::Rule, this));
  }
};

}  // namespace

LensTab::LensTab(DistributionLens lens, QWidget* parent) : QAbstractButton(parent), lens_(lens) {
  setText(lensLabel(lens).toUpper());
  setObjectName(QStringLiteral("lens-") + lensRawValue(lens));
  setFont(editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  // setCurrent gives the fade its start and end values. The callback below copies each step into
  // selection_, which is what paintEvent reads.
  fade_.setDuration(250);
  fade_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    selection_ = v.toDouble();
    update();
  });
}

void LensTab::setCurrent(bool current) {
  // refresh calls this for each tab on each update. Without this check a plain data reload would
  // restart the fade.
  if (current == current_) return;
  current_ = current;
  fade_.stop();
  // Nobody can see a fade on a hidden tab, so the end state is taken at once. This also covers the
  // first selection, made while the card is being constructed.
  if (!isVisible()) {
    selection_ = current ? 1 : 0;
    update();
    return;
  }
  // Starting from selection_ lets a change of mind continue smoothly. A tab at 0.6 on its way to 1
  // that loses the selection fades from 0.6 back to 0 without a jump.
  fade_.setStartValue(selection_);
  fade_.setEndValue(current ? 1.0 : 0.0);
  fade_.start();
}

QSize LensTab::sizeHint() const {
  const QFontMetrics fm(font());
  // The extra 32 and 20 are twice the margins of 16 and 10 that paintEvent takes off around the
  // text. Change them together, or the label gets cut or sits loose.
  return {fm.horizontalAdvance(text()) + 32, fm.height() + 20};
}

void LensTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor accent = design::editorialColor(EditorialColor::Accent, this);
  const QColor plain = design::editorialColor(EditorialColor::InkSecondary, this);
  // Linear blend by selection_: 0 gives the plain ink, 1 the accent, and 0.5 the midpoint of each
  // channel.
  auto mix = [&](double a, double b) { return a + (b - a) * selection_; };
  p.setFont(font());
  p.setPen(QColor::fromRgbF(mix(plain.redF(), accent.redF()), mix(plain.greenF(), accent.greenF()),
                            mix(plain.blueF(), accent.blueF())));
  p.drawText(rect().adjusted(16, 10, -16, -10), Qt::AlignCenter, text());
  QColor underline = accent;
  // The underline keeps the accent colour and fades through its alpha alone, so at 0 the row's
  // hairline shows through unchanged.
  underline.setAlphaF(selection_);
  p.fillRect(QRect(0, height() - 2, width(), 2), underline);
}

// The key fixes the name, the swatch and the bar colour for the row's whole life. The count, share
// and value start empty and the bar at 0 until set is called. That split is what lets refresh
// reuse a row for new figures of the same key.
BarRow::BarRow(const QString& key, QWidget* parent) : QWidget(parent), key_(key) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 11, 0, 11);
  line->setSpacing(14);

  auto* nameCell = new QWidget(this);
  // Name, count, percentage and value have fixed widths, so these columns line up from row to row.
  // The bar is the item that stretches, and it therefore gets the same length in each row.
  nameCell->setFixedWidth(160);
  auto* nameLayout = new QHBoxLayout(nameCell);
  nameLayout->setContentsMargins(0, 0, 0, 0);
  nameLayout->setSpacing(10);
  nameLayout->addWidget(new Swatch(bucketColor(key), nameCell), 0, Qt::AlignVCenter);
  name_ = new EditorialLabel(bucketName(key), editorialFont(13, FontWeight::Heavy, FontDesign::Serif),
                             EditorialColor::Ink, nameCell);
  nameLayout->addWidget(name_, 1);
  line->addWidget(nameCell, 0, Qt::AlignVCenter);

  count_ = new DigitCellLabel({}, editorialFont(17, FontWeight::Heavy, FontDesign::Serif),
                              EditorialColor::Ink, Qt::AlignLeft, this);
  count_->setFixedWidth(56);
  line->addWidget(count_, 0, Qt::AlignVCenter);
  bar_ = new BarTrack(bucketColor(key), 0, this);
  line->addWidget(bar_, 1);
  percent_ = new EditorialLabel({}, editorialFont(11, FontWeight::Medium, FontDesign::Monospaced),
                                EditorialColor::InkSecondary, this);
  percent_->setFixedWidth(56);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(percent_, 0, Qt::AlignVCenter);
  value_ = new EditorialLabel({}, editorialFont(13, FontWeight::Medium, FontDesign::Monospaced),
                              EditorialColor::InkSecondary, this);
  value_->setFixedWidth(90);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(value_, 0, Qt::AlignVCenter);

  column->addLayout(line);
  column->addWidget(hairline(this));
}

// Replaces the figures but not the key, so the bucket passed in must be the one this row was
// created for. The fraction and the percentage come from the caller, as they depend on the other
// buckets too.
void BarRow::set(const CardStore::Bucket& bucket, double fraction, const QString& percent) {
  count_->setText(QString::number(bucket.count));
  bar_->setFraction(fraction);
  percent_->setText(percent);
  value_->setText(design::compactUSD(bucket.valueUSD));
}

QString BarRow::nameText() const { return name_->text(); }
QString BarRow::countText() const { return count_->text(); }
QString BarRow::percentText() const { return percent_->text(); }
QString BarRow::valueText() const { return value_->text(); }

DistributionCard::DistributionCard(ManaSymbolCache* symbols, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  // Header: tabs, space, caption, with the hairline under the whole row.
  auto* header = new HairlineRow(this);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(0);
  auto* headerRow = new QHBoxLayout;
  headerRow->setSpacing(0);
  // Tabs are appended in the order of kLenses, which matches the enum's values. tab() relies on
  // that when it uses a lens as an index into tabs_.
  for (DistributionLens lens : kLenses) {
    auto* tab = new LensTab(lens, header);
    connect(tab, &QAbstractButton::clicked, this, [this, lens] { pressTab(lens); });
    tabs_.push_back(tab);
    headerRow->addWidget(tab, 0, Qt::AlignBottom);
  }
  headerRow->addStretch(1);
  caption_ = new EditorialLabel({}, editorialFont(9, FontWeight::Bold, FontDesign::Default, 2),
                                EditorialColor::InkTertiary, header);
  caption_->setObjectName(QStringLiteral("lensCaption"));
  headerRow->addWidget(caption_, 0, Qt::AlignVCenter);
  headerColumn->addLayout(headerRow);
  column->addWidget(header);

  auto* content = new QHBoxLayout;
  content->setSpacing(40);
  auto* chartColumn = new QWidget(this);
  chartColumn->setFixedWidth(280);
  auto* chartColumnLayout = new QVBoxLayout(chartColumn);
  chartColumnLayout->setContentsMargins(0, 0, 0, 0);
  chartBox_ = new QWidget(chartColumn);
  auto* chartLayout = new QVBoxLayout(chartBox_);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->setSpacing(12);
  chart_ = new SpiderChart(symbols, chartBox_);
  chart_->setFixedSize(260, 260);
  // With 0 here the chart takes its scale from the largest bucket, whose dot then reaches the
  // outer ring.
  chart_->setNormalizationMax(0);
  chart_->setShowsLabels(true);
  chartLayout->addWidget(chart_, 0, Qt::AlignHCenter);
  chartCaption_ = new EditorialLabel({}, editorialFont(9, FontWeight::Bold, FontDesign::Default, 2),
                                     EditorialColor::InkSecondary, chartBox_);
  chartCaption_->setObjectName(QStringLiteral("spiderCaption"));
  chartCaption_->setAlignment(Qt::AlignHCenter);
  chartLayout->addWidget(chartCaption_);
  chartColumnLayout->addWidget(chartBox_);

  // The hint shares the chart's column, and refresh shows one of the two at a time.
  hint_ = new QWidget(chartColumn);
  hint_->setFixedHeight(280);
  auto* hintCentre = new QVBoxLayout(hint_);
  hintCentre->setContentsMargins(0, 0, 0, 0);
  auto* outlined = new OutlinedBox(hint_);
  auto* hintRow = new QHBoxLayout(outlined);
  hintRow->setContentsMargins(16, 16, 16, 16);
  hintRow->setSpacing(12);
  auto* mark =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent, outlined);
  mark->setFixedSize(3, 32);
  hintRow->addWidget(mark, 0, Qt::AlignVCenter);
  auto* hintTexts = new QVBoxLayout;
  hintTexts->setSpacing(4);
  hintTitle_ = new EditorialLabel({}, editorialFont(14, FontWeight::Heavy, FontDesign::Serif),
                                  EditorialColor::Ink, outlined);
  hintBody_ = new EditorialLabel({}, editorialFont(11), EditorialColor::InkSecondary, outlined);
  hintBody_->setWordWrap(true);
  hintTexts->addWidget(hintTitle_);
  hintTexts->addWidget(hintBody_);
  hintRow->addLayout(hintTexts, 1);
  hintCentre->addWidget(outlined, 0, Qt::AlignVCenter);
  chartColumnLayout->addWidget(hint_);
  chartColumnLayout->addStretch(1);
  content->addWidget(chartColumn, 0, Qt::AlignTop);

  auto* barsColumn = new QWidget(this);
  bars_ = new QVBoxLayout(barsColumn);
  bars_->setContentsMargins(0, 0, 0, 0);
  bars_->setSpacing(0);
  noData_ = new EditorialLabel(QStringLiteral("No data yet."), editorialFont(11), EditorialColor::InkTertiary,
                               barsColumn);
  noData_->setContentsMargins(0, 16, 0, 16);
  bars_->addWidget(noData_);
  // The order in this layout matters: refresh inserts the rows from index 0, ahead of the no-data
  // text and this stretch, which keeps the rows packed at the top.
  bars_->addStretch(1);
  content->addWidget(barsColumn, 1);
  column->addLayout(content);

  // Runs once with empty data, so the card is in a consistent state, with the no-data text
  // showing, before the first setData.
  refresh();
}

LensTab* DistributionCard::tab(DistributionLens lens) const {
  // The enum value is the index: color 0, rarity 1, type 2. at() throws if a lens had no tab.
  return tabs_.at(static_cast<std::size_t>(lens));
}

// Leaves trigger_ alone, so the chart replays after a reload if its axes changed and otherwise
// stays as it is.
void DistributionCard::setData(DistributionData data) {
  data_ = std::move(data);
  refresh();
}

void DistributionCard::pressTab(DistributionLens lens) {
  lens_ = lens;
  // Counted up even when the lens stays the same. The chart ignores a trigger it already has, so
  // the new number is what makes a press on the current tab replay the drawing.
  ++trigger_;
  refresh();
}

// One axis per bucket, in bucket order, so the chart runs clockwise in the same order as the rows
// run down.
std::vector<SpiderChart::Axis> DistributionCard::spiderAxes() const {
  std::vector<SpiderChart::Axis> axes;
  for (const auto& b : data_.buckets(lens_))
    axes.push_back(
        {b.key, axisLabel(b.key), spiderSymbol(lens_, b.key), double(b.count), bucketColor(b.key)});
  return axes;
}

// Safe to repeat with unchanged state, because tabs and chart both ignore values they already
// hold. The buckets reference points into data_, which must not be replaced while this runs.
void DistributionCard::refresh() {
  for (auto* t : tabs_) t->setCurrent(t->lens() == lens_);
  const auto& buckets = data_.buckets(lens_);
  caption_->setText(lensCaption(buckets).toUpper());

  const bool missing = data_.dataMissing(lens_);
  hint_->setVisible(missing);
  chartBox_->setVisible(!missing);
  hintTitle_->setText(hintTitle(lens_));
  hintBody_->setText(hintBody(lens_));
  // New axes and a new trigger each restart the growth from zero. When a press on another tab
  // changes both, the second restart follows at once and one animation is seen.
  chart_->setAxes(spiderAxes());
  chart_->setAnimationTrigger(trigger_);
  chartCaption_->setText(spiderCaption(buckets));

  // Rows are kept by key, so a reload glides a bucket's bar to its new width.
  std::map<QString, BarRow*> kept;
  std::vector<BarRow*> order;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const auto& b = buckets[i];
    BarRow* row = nullptr;
    // A reused row is taken out of rowsByKey_, so after the loop the map holds exactly the rows
    // whose bucket is gone. With old keys W, U, B and new keys U, G, the row of U is kept, G is
    // created, and W and B are left over. Keys must be distinct within a lens, as kept holds one
    // row for each.
    if (auto it = rowsByKey_.find(b.key); it != rowsByKey_.end()) {
      row = it->second;
      rowsByKey_.erase(it);
    } else {
      row = new BarRow(b.key, bars_->parentWidget());
    }
    row->set(b, barFraction(buckets, i), percentText(buckets, i));
    kept[b.key] = row;
    order.push_back(row);
  }
  // deleteLater defers the deletion to the event loop, so the pointers remain valid for the two
  // loops below. The hiding matters for the same reason: a dropped row would otherwise stay on
  // screen until then.
  for (auto& [key, row] : rowsByKey_) row->deleteLater();
  // All former rows leave the layout, including those kept, so that the insertion below can set
  // the new order from scratch. Removing a widget from a layout does not delete it.
  for (auto* row : rowOrder_) bars_->removeWidget(row);
  for (auto& [key, row] : rowsByKey_) row->hide();
  rowsByKey_ = std::move(kept);
  rowOrder_ = order;
  for (std::size_t i = 0; i < order.size(); ++i) {
    bars_->insertWidget(int(i), order[i]);
    order[i]->show();
  }
  noData_->setVisible(buckets.empty());
}

QString DistributionCard::captionText() const { return caption_->text(); }
QString DistributionCard::chartCaptionText() const { return chartCaption_->text(); }
// isHidden reports the flag set by refresh, whereas isVisible would also be false whenever the
// card itself is not on screen.
bool DistributionCard::showsHint() const { return !hint_->isHidden(); }
QString DistributionCard::hintTitleText() const { return hintTitle_->text(); }
QString DistributionCard::hintBodyText() const { return hintBody_->text(); }
bool DistributionCard::showsNoData() const { return !noData_->isHidden(); }

std::vector<const BarRow*> DistributionCard::rows() const { return {rowOrder_.begin(), rowOrder_.end()}; }

}  // namespace qm::stats
