/*
 * Builds the statistics page once and refills it from nine reads that run side by side. load()
 * takes a ticket and gives each read to start(), which brings the value, or a fallback on failure,
 * to arrive(); there it waits until the reads before it are applied. Applying one writes its part
 * of state_ and calls the show methods that draw on it. After the ninth, finish() chooses between
 * page and error panel and, the first time the page can be shown, starts the entrance. The show
 * methods write to widgets made by build(), so that must run first.
 */
#include "stats/StatsView.h"

#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialSectionHeader.h"
#include "design/FitTextLabel.h"
#include "design/SymbolIcon.h"
#include "env/AppEnvironment.h"
#include "stats/DistributionCard.h"
#include "stats/StatsRows.h"
#include "stats/StatsWidgets.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qm::stats {

Q_LOGGING_CATEGORY(lcStats, "brenvik.stats")

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

constexpr int kErrorTextLimit = 500;

// The table must keep the order of StatsView::Read, since the enum value is the index and no range
// is checked: Read::sets is 2 and gives "sets", Read::colorsProbe is 6 and gives "colors probe".
const char* readName(StatsView::Read read) {
  static const char* names[] = {"summary", "rarity",       "sets",        "locations",   "colors",
                                "types",   "colors probe", "types probe", "top valuable"};
  return names[static_cast<int>(read)];
}

// A small filled circle whose colour can change (the badge's dot).
class Dot : public QWidget {
 public:
  Dot(int size, EditorialColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(size, size);
  }
  void setColor(EditorialColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(design::editorialColor(color_, this));
    p.drawEllipse(rect());
  }

 private:
  EditorialColor color_;
};

QWidget* gap(int height, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(height);
  return w;
}

// Empties a list before it is refilled. takeAt() hands over the layout item, which is deleted at
// once, while its row widget goes through deleteLater() and lives until control is back in the
// event loop.
void clear(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// Rounds to the nearest whole number, halves away from zero: 1234.6 gives 1235.
QString plainInteger(double value) { return QString::number(static_cast<long long>(std::llround(value))); }

}  // namespace

StatsView::StatsView(app::AppEnvironment& env, QWidget* parent)
    : StatsView(cardStoreStatsSource(env.cardStore()), &env.manaSymbols(), parent) {}

StatsView::StatsView(std::shared_ptr<StatsSource> source, ManaSymbolCache* symbols, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), symbols_(symbols) {
  build();
}

StatsView::~StatsView() { generation_.invalidate(); }

void StatsView::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Refresh stands in its own thin bar, outside the scrolled page and its entrance.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 6, 16, 6);
  bar->addStretch(1);
  refresh_ =
      new QPushButton(design::symbolIcon(QStringLiteral("arrow.clockwise")), QStringLiteral("Refresh"), this);
  refresh_->setFlat(true);
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QPushButton::clicked, this, &StatsView::load);
  bar->addWidget(refresh_);
  outer->addLayout(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the page follow the viewport's width; otherwise the centring below would have no spare
  // width to share.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* centring = new QHBoxLayout(page);
  centring->setContentsMargins(0, 0, 0, 0);
  auto* columnWidget = new QWidget(page);
  // In an 1800 wide viewport the column gets 1500 and each side 150; the 56 margins inside leave
  // 1388 for the content.
  columnWidget->setMaximumWidth(1500);
  // The column takes the width up to its maximum; the two spacers share what is left.
  centring->addStretch(0);
  centring->addWidget(columnWidget, 1);
  centring->addStretch(0);
  scroll->setWidget(page);

  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(56, 56, 56, 56);
  column->setSpacing(0);

  errorPanel_ = new QWidget(columnWidget);
  errorPanel_->setObjectName(QStringLiteral("errorState"));
  auto* errorColumn = new QVBoxLayout(errorPanel_);
  errorColumn->setContentsMargins(0, 0, 0, 0);
  errorColumn->setSpacing(10);
  errorColumn->addWidget(new EditorialLabel(QStringLiteral("Couldn't load statistics"),
                                            editorialFont(28, FontWeight::Heavy, FontDesign::Serif),
                                            EditorialColor::Ink, errorPanel_));
  errorPanelText_ = new EditorialLabel({}, editorialFont(13), EditorialColor::InkSecondary, errorPanel_);
  errorPanelText_->setWordWrap(true);
  errorPanelText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorColumn->addWidget(errorPanelText_);
  errorPanel_->hide();
  column->addWidget(errorPanel_);

  content_ = new QWidget(columnWidget);
  auto* body = new QVBoxLayout(content_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  column->addWidget(content_);
  column->addStretch(1);

  // Wraps an element for the entrance and adds it to the page. The order of these calls fixes the
  // index in boxes_, by which reveal() looks up a timing, so a new box needs an entry at the same
  // place in that table.
  auto addBox = [&](QWidget* element, double offset) {
    auto* box = new RevealBox(element, offset, content_);
    boxes_.push_back(box);
    body->addWidget(box);
  };

  // Masthead row.
  auto* masthead = new QWidget;
  {
    auto* row = new QHBoxLayout(masthead);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new Dot(8, EditorialColor::Accent, masthead), 0, Qt::AlignVCenter);
    row->addWidget(new EditorialLabel(QStringLiteral("STATS"),
                                      editorialFont(11, FontWeight::Bold, FontDesign::Default, 3),
                                      EditorialColor::InkSecondary, masthead));
    row->addStretch(1);
    row->addWidget(new EditorialLabel(QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")),
                                      editorialFont(11, FontWeight::Medium, FontDesign::Monospaced, 2),
                                      EditorialColor::InkSecondary, masthead));
  }
  addBox(masthead, 6);
  // The first failed read of the last load, under the masthead, when the page still shows.
  errorLine_ =
      new EditorialLabel({}, editorialFont(11, FontWeight::Medium), EditorialColor::Accent, content_);
  errorLine_->setObjectName(QStringLiteral("errorLine"));
  errorLine_->setWordWrap(true);
  errorLine_->setContentsMargins(0, 12, 0, 0);
  errorLine_->hide();
  // Added directly and not through addBox(), so it has no part in the entrance and needs no
  // timing. While hidden it takes no height.
  body->addWidget(errorLine_);
  body->addWidget(gap(48, content_));

  // Value row.
  auto* valueRow = new QWidget;
  {
    auto* row = new QHBoxLayout(valueRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    auto* valueBlock = new QVBoxLayout;
    valueBlock->setSpacing(0);
    value_ = new RollingFigure([](double v) { return design::compactUSD(v); },
                               editorialFont(124, FontWeight::Heavy, FontDesign::Serif), 0.5, valueRow);
    value_->setObjectName(QStringLiteral("value"));
    valueBlock->addWidget(value_);
    auto* labelLine = new QHBoxLayout;
    labelLine->setContentsMargins(0, 10, 0, 0);
    labelLine->setSpacing(10);
    auto* mark =
        new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent, valueRow);
    mark->setFixedSize(36, 2);
    labelLine->addWidget(mark, 0, Qt::AlignVCenter);
    labelLine->addWidget(new EditorialLabel(QStringLiteral("ESTIMATED COLLECTION VALUE"),
                                            editorialFont(11, FontWeight::Bold, FontDesign::Default, 3),
                                            EditorialColor::InkSecondary, valueRow));
    labelLine->addStretch(1);
    valueBlock->addLayout(labelLine);
    row->addLayout(valueBlock, 1);
    auto* countBlock = new QVBoxLayout;
    countBlock->setContentsMargins(0, 18, 0, 0);
    countBlock->setSpacing(8);
    count_ = new RollingFigure(plainInteger, editorialFont(56, FontWeight::Heavy, FontDesign::Serif), 1.0,
                               valueRow);
    count_->setObjectName(QStringLiteral("count"));
    countBlock->addWidget(count_, 0, Qt::AlignRight);
    auto* cardsTotal = new EditorialLabel(QStringLiteral("CARDS TOTAL"),
                                          editorialFont(10, FontWeight::Bold, FontDesign::Default, 3),
                                          EditorialColor::InkSecondary, valueRow);
    countBlock->addWidget(cardsTotal, 0, Qt::AlignRight);
    countBlock->addStretch(1);
    row->addLayout(countBlock);
  }
  addBox(valueRow, 16);
  body->addWidget(gap(40, content_));

  // Tiles band.
  auto* tiles = new QWidget;
  {
    auto* band = new QVBoxLayout(tiles);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    band->addWidget(hairline(tiles));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 24, 0, 24);
    row->setSpacing(0);
    // The order is shared with showTiles(), which writes to tileValues_ by the same index.
    static const char* labels[] = {"Distinct Names", "Library Rows", "Locations", "Top Set"};
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        auto* divider = hairline(tiles, Qt::Vertical);
        divider->setFixedHeight(96);
        row->addWidget(divider, 0, Qt::AlignTop);
      }
      auto* tile = new QWidget(tiles);
      auto* t = new QVBoxLayout(tile);
      t->setContentsMargins(28, 0, 28, 0);
      t->setSpacing(6);
      tileValues_[i] = new design::FitTextLabel(QStringLiteral("0"),
                                                editorialFont(36, FontWeight::Heavy, FontDesign::Serif),
                                                EditorialColor::Ink, 1, 0.4, tile);
      t->addWidget(tileValues_[i]);
      // Only the last tile has a caption; it stays hidden until showTiles() has a set to name.
      if (i == 3) {
        topSetCaption_ = new EditorialLabel({}, editorialFont(11), EditorialColor::InkSecondary, tile);
        topSetCaption_->hide();
        t->addWidget(topSetCaption_);
      }
      t->addWidget(new EditorialLabel(QString::fromUtf8(labels[i]).toUpper(),
                                      editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                      EditorialColor::InkSecondary, tile));
      t->addStretch(1);
      row->addWidget(tile, 1);
    }
    band->addLayout(row);
    band->addWidget(hairline(tiles));
  }
  addBox(tiles, 12);
  body->addWidget(gap(56, content_));

  auto section = [&](const char* number, const char* title, QWidget* sectionBody) {
    auto* s = new QWidget;
    auto* l = new QVBoxLayout(s);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(28);
    l->addWidget(new design::EditorialSectionHeader(QString::fromUtf8(number), QString::fromUtf8(title), s));
    sectionBody->setParent(s);
    l->addWidget(sectionBody);
    return s;
  };

  distribution_ = new DistributionCard(symbols_);
  addBox(section("01", "Distribution", distribution_), 14);
  body->addWidget(gap(56, content_));

  auto* lists = new QWidget;
  {
    auto* row = new QHBoxLayout(lists);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(40);
    // Returns the whole column but passes its inner list out through the reference, because a
    // refill clears that list and must leave the caption above it.
    auto listColumn = [&](const char* caption, QVBoxLayout*& list) {
      auto* col = new QVBoxLayout;
      col->setSpacing(14);
      col->addWidget(new EditorialLabel(QString::fromUtf8(caption),
                                        editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                        EditorialColor::Accent, lists));
      list = new QVBoxLayout;
      list->setSpacing(0);
      col->addLayout(list);
      col->addStretch(1);
      return col;
    };
    row->addLayout(listColumn("MOST-HELD SETS", setList_), 1);
    row->addWidget(hairline(lists, Qt::Vertical));
    row->addLayout(listColumn("LOCATIONS", locationList_), 1);
  }
  addBox(section("02", "Sets & locations", lists), 14);
  body->addWidget(gap(56, content_));

  auto* valuable = new QWidget;
  valuableList_ = new QVBoxLayout(valuable);
  valuableList_->setContentsMargins(0, 0, 0, 0);
  valuableList_->setSpacing(0);
  addBox(section("03", "Most valuable", valuable), 14);
  body->addWidget(gap(64, content_));

  auto* footer = new QWidget;
  {
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    footer_ = new EditorialLabel({}, editorialFont(10, FontWeight::Bold, FontDesign::Default, 2),
                                 EditorialColor::InkTertiary, footer);
    row->addWidget(footer_);
    row->addStretch(1);
    auto* dot = new Dot(6, EditorialColor::InkTertiary, footer);
    badgeDot_ = dot;
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addSpacing(6 - row->spacing());
    badge_ = new EditorialLabel({}, editorialFont(10, FontWeight::Bold, FontDesign::Default, 2),
                                EditorialColor::InkTertiary, footer);
    row->addWidget(badge_);
  }
  addBox(footer, 0);

  // Fills the page from the initial state_ before a load has run: a dash for the top set and, as
  // loading_ and incomplete_ are both false, LIVE on the badge. These calls come last because they
  // use pointers set throughout build().
  showSummary();
  showTiles();
  showBadge();
  showDistribution();
}

void StatsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
}

// A spontaneous show comes from the window system, as when a minimised window is restored, and
// does not reload. A show during a running load does start a new one, although the refresh button
// is disabled then.
void StatsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every time the tab is shown the figures are read again.
  if (!event->spontaneous()) load();
}

// Runs one read and sends its outcome to arrive(). work runs on a worker, so it must not touch the
// view. The value is bound to apply in a closure without arguments, which lets reads of different
// types wait in the one arrivals_ array. The template body can stay in this .cpp because load() is
// its only user.
template <typename T>
void StatsView::start(Read read, const app::LoadGeneration::Ticket& ticket, std::function<T()> work,
                      T fallback, std::function<void(T)> apply) {
  // The ticket is checked here rather than by the helper so that dropped results are counted.
  app::runAsync(
      this, std::move(work),
      [this, ticket, read, apply](T value) {
        // A stale ticket means that load() has run again since this read began. The slot now
        // belongs to the newer load, so storing the value would mix the two.
        if (!ticket.isCurrent()) {
          ++dropped_;
          return;
        }
        arrive(read, {[apply, value] { apply(value); }, std::nullopt});
      },
      [this, ticket, read, apply, fallback](const app::Failure& failure) {
        if (!ticket.isCurrent()) {
          ++dropped_;
          return;
        }
        qCWarning(lcStats).noquote() << "reading the" << readName(read) << "failed:" << failure.text;
        // A failed read still fills its slot, with the fallback as its value. Were the slot left
        // empty, arrive() could not get past it and finish() would not run to enable the refresh
        // button again.
        arrive(read, {[apply, fallback] { apply(fallback); }, failure.text});
      });
}

// Taking a ticket makes those of an earlier load stale, and the bookkeeping is reset before the
// first start() so that new results meet empty slots. state_ is left alone: the page keeps its
// previous figures until each read is applied.
void StatsView::load() {
  const auto ticket = generation_.next();
  arrivals_ = {};
  nextToApply_ = 0;
  firstFailure_.reset();
  summaryFailed_ = false;
  loading_ = true;
  refresh_->setEnabled(false);
  showBadge();

  // All nine at once on the I/O pool (sized for waiting, well above nine threads), each
  // taking a pooled connection of its own, so a load lasts about as long as its slowest read.
  auto src = source_;
  using Buckets = std::vector<CardStore::Bucket>;
  // Each work closure holds its own shared_ptr, so the source outlives the view while a read is
  // still running. The empty braces are the fallback: after a failure the page shows a default or
  // empty value, not the previous load's.
  start<CardStore::LibrarySummary>(
      Read::summary, ticket, [src] { return src->librarySummary(); }, {},
      [this](CardStore::LibrarySummary v) {
        state_.summary = v;
        showSummary();
        showTiles();
      });
  start<Buckets>(
      Read::rarity, ticket, [src] { return src->byRarity(); }, {},
      [this](Buckets v) {
        state_.byRarity = std::move(v);
        showDistribution();
      });
  start<Buckets>(
      Read::sets, ticket, [src] { return src->bySet(12); }, {},
      [this](Buckets v) {
        state_.bySet = std::move(v);
        showTiles();
        showSets();
      });
  // Read without a limit, because the number of buckets is itself the figure on the locations
  // tile.
  start<Buckets>(
      Read::locations, ticket, [src] { return src->byLocation(); }, {},
      [this](Buckets v) {
        state_.byLocation = std::move(v);
        showTiles();
        showLocations();
      });
  start<Buckets>(
      Read::colors, ticket, [src] { return src->byColor(); }, {},
      [this](Buckets v) {
        state_.byColor = std::move(v);
        showDistribution();
      });
  start<Buckets>(
      Read::types, ticket, [src] { return src->byType(); }, {},
      [this](Buckets v) {
        state_.byType = std::move(v);
        showDistribution();
      });
  // A failed probe sets its flag to false, whatever the previous load left there.
  start<bool>(
      Read::colorsProbe, ticket, [src] { return src->colorsNeedReimport(); }, false,
      [this](bool v) {
        state_.colorsNeedReimport = v;
        showDistribution();
      });
  start<bool>(
      Read::typesProbe, ticket, [src] { return src->typesNeedReimport(); }, false,
      [this](bool v) {
        state_.typesNeedReimport = v;
        showDistribution();
      });
  start<std::vector<CardRow>>(
      Read::topValuable, ticket, [src] { return src->topValuable(10); }, {},
      [this](std::vector<CardRow> v) {
        state_.topValuable = std::move(v);
        showTopValuable();
      });
}

// Stores a result in its slot, then applies all that are ready in order. If colors (4) comes
// first, it only waits; when summary (0) comes, that one is applied and nextToApply_ becomes 1.
// With 1 and 2 also in, the arrival of locations (3) applies 3 and then 4 in the same call.
void StatsView::arrive(Read read, Arrival arrival) {
  arrivals_[static_cast<std::size_t>(read)] = std::move(arrival);
  // Results are applied in the table's order: one that came early waits for those before it.
  while (nextToApply_ < kReads && arrivals_[nextToApply_]) {
    auto& next = *arrivals_[nextToApply_];
    next.apply();
    if (next.failure) {
      // Slot 0 is Read::summary, the one read whose failure hides the page.
      if (nextToApply_ == 0) summaryFailed_ = true;
      // First in read order, not in time: if types fails before rarity does, the text kept is
      // still rarity's.
      if (!firstFailure_) firstFailure_ = next.failure;
    }
    emit resultApplied(static_cast<Read>(nextToApply_));
    ++nextToApply_;
  }
  if (nextToApply_ == kReads) finish();
}

// Closes a load. The flags are settled before showBadge() reads them, and loadFinished comes last
// so that a listener finds the page, the badge and isLoading() up to date.
void StatsView::finish() {
  loading_ = false;
  refresh_->setEnabled(true);
  incomplete_ = firstFailure_.has_value();
  // A summary that could not be read means the library could not be reached: say so instead
  // of showing an empty library.
  errorPanel_->setVisible(summaryFailed_);
  content_->setVisible(!summaryFailed_);
  if (summaryFailed_) {
    // firstFailure_ is set here and holds the summary's own text, because slot 0 is applied before
    // the others.
    errorPanelText_->setText(firstFailure_->left(kErrorTextLimit));
  } else {
    errorLine_->setVisible(incomplete_);
    errorLine_->setText(incomplete_ ? firstFailure_->left(kErrorTextLimit) : QString());
    // If the first load fails on its summary, revealed_ stays false and the entrance waits for a
    // load that can show the page.
    if (!revealed_) reveal();
  }
  showBadge();
  emit loadFinished();
}

// Starts one animation per box in a parallel group. The table is indexed by box, and its seven
// entries match the seven addBox() calls in build(): masthead, value, tiles, three sections,
// footer. Delay plus duration gives 50 + 700 = 750 ms for the masthead and 550 + 800 = 1350 ms for
// the footer, the largest sum.
void StatsView::reveal() {
  revealed_ = true;
  ++entranceRuns_;
  struct Timing {
    int durationMs;
    int delayMs;
  };
  static const Timing timings[] = {{700, 50},  {850, 150}, {850, 250}, {800, 350},
                                   {800, 350}, {800, 350}, {800, 550}};
  entrance_ = new QParallelAnimationGroup(this);
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    entrance_->addAnimation(boxes_[i]->entrance(timings[i].durationMs, timings[i].delayMs));
  // The group deletes itself after it stops, which turns the QPointer entrance_ null;
  // isEntranceRunning() relies on that.
  entrance_->start(QAbstractAnimation::DeleteWhenStopped);
}

bool StatsView::isEntranceRunning() const { return !entrance_.isNull(); }

void StatsView::showSummary() {
  value_->setValue(state_.summary.totalValueUSD);
  count_->setValue(double(state_.summary.totalCards));
  footer_->setText(QStringLiteral("LOCAL POSTGRES · ") + QString::number(state_.summary.totalRows) +
                   QStringLiteral(" ROWS"));
}

// Runs after the summary, the sets and the locations, as the tiles draw on all three. During a
// reload some tiles therefore still show the previous load until their own read is applied.
void StatsView::showTiles() {
  tileValues_[0]->setText(QString::number(state_.summary.distinctNames));
  tileValues_[1]->setText(QString::number(state_.summary.totalRows));
  tileValues_[2]->setText(QString::number(state_.byLocation.size()));
  if (state_.bySet.empty()) {
    tileValues_[3]->setText(QStringLiteral("—"));
    topSetCaption_->hide();
  } else {
    // The first bucket is taken as the top set without sorting, so the order bySet() returns
    // matters. A bucket with key ABC, no display name and count 42 shows ABC, with "ABC · 42
    // cards" below.
    const auto& top = state_.bySet.front();
    tileValues_[3]->setText(top.displayName.value_or(top.key));
    topSetCaption_->setText(top.key + QStringLiteral(" · ") + QString::number(top.count) +
                            QStringLiteral(" cards"));
    topSetCaption_->show();
  }
}

// The list is rebuilt from scratch each time. Rows start without a parent and get one from
// addWidget(); the position passed on counts from 0.
void StatsView::showSets() {
  clear(setList_);
  for (std::size_t i = 0; i < state_.bySet.size(); ++i) setList_->addWidget(setRow(int(i), state_.bySet[i]));
}

void StatsView::showLocations() {
  clear(locationList_);
  for (const auto& b : state_.byLocation) locationList_->addWidget(locationRow(b));
}

void StatsView::showTopValuable() {
  clear(valuableList_);
  for (std::size_t i = 0; i < state_.topValuable.size(); ++i)
    valuableList_->addWidget(valuableRow(int(i), state_.topValuable[i]));
}

// Runs for five of the nine reads and hands over all five parts each time, so in a reload the card
// can briefly hold new rarities beside the previous load's colours.
void StatsView::showDistribution() {
  distribution_->setData(
      {state_.byColor, state_.byRarity, state_.byType, state_.colorsNeedReimport, state_.typesNeedReimport});
}

void StatsView::showBadge() {
  // The cast holds because build() stores a Dot in badgeDot_ and nothing else assigns it.
  auto* dot = static_cast<Dot*>(badgeDot_);
  // Tested first because incomplete_ keeps the last load's outcome until finish() sets it again.
  if (loading_) {
    dot->setColor(EditorialColor::Accent);
    badge_->setText(QStringLiteral("LOADING…"));
  } else {
    dot->setColor(EditorialColor::InkTertiary);
    badge_->setText(incomplete_ ? QStringLiteral("INCOMPLETE") : QStringLiteral("LIVE"));
  }
}

// Slots before nextToApply_ keep their applied results until the next load, so the count starts
// after them. With 0, 1, 3 and 4 in, nextToApply_ is 2 and the answer is 2.
int StatsView::resultsWaiting() const {
  int n = 0;
  for (int i = nextToApply_; i < kReads; ++i) n += arrivals_[i].has_value();
  return n;
}

// isHidden() reports the panel's own state; isVisible() would also be false whenever the view or a
// parent is not shown.
bool StatsView::showsError() const { return !errorPanel_->isHidden(); }
QString StatsView::errorText() const { return showsError() ? errorPanelText_->text() : QString(); }
QString StatsView::errorLineText() const { return errorLine_->isHidden() ? QString() : errorLine_->text(); }
QString StatsView::valueText() const { return value_->text(); }
QString StatsView::countText() const { return count_->text(); }
// at() throws std::out_of_range for an index outside 0 to 3, while tileCaption() returns an empty
// string.
QString StatsView::tileValue(int index) const { return tileValues_.at(index)->text(); }
QString StatsView::tileCaption(int index) const {
  return index == 3 && !topSetCaption_->isHidden() ? topSetCaption_->text() : QString();
}
QString StatsView::footerText() const { return footer_->text(); }
QString StatsView::badgeText() const { return badge_->text(); }

std::vector<const RevealBox*> StatsView::revealBoxes() const { return {boxes_.begin(), boxes_.end()}; }

}  // namespace qm::stats
