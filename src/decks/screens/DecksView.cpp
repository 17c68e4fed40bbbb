/*
 * Builds the deck list beside an inspector pane that starts hidden, and keeps both in step with
 * the deck store. A load runs in two asynchronous stages under one ticket: the list is drawn
 * first, with whatever coverage is already held, then the new coverage map is pushed into the
 * existing rows. A click on a row puts a detail sheet into the inspector. Both sheets receive
 * reloadAction(), so a change made there starts a new load. Rows and counters are drawn from
 * decks_ and coverages_, which are joined by deck id.
 */
#include "decks/screens/DecksView.h"

#include "database/DeckStore.h"
#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DeckImportSheet.h"
#include "decks/screens/DeckRow.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "design/EditorialSectionHeader.h"
#include "design/SymbolView.h"
#include "env/AppEnvironment.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

namespace {
// The pane opens at the ideal width, and the user can drag it between the other two or fully shut.
constexpr int kInspectorMin = 520;
constexpr int kInspectorIdeal = 620;
constexpr int kInspectorMax = 820;

QWidget* hairline() {
  auto* rule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
  rule->setFixedHeight(1);
  return rule;
}
}  // namespace

DecksView::DecksView(app::AppEnvironment& env, QWidget* parent) : DecksView(env, Options{}, parent) {}

DecksView::DecksView(app::AppEnvironment& env, Options options, QWidget* parent)
    : QWidget(parent), env_(env), options_(std::move(options)) {
  // Filled in here so that openDeck() can pass the opener on without checking it.
  if (!options_.pageOpener) options_.pageOpener = desktopPageOpener();
  setObjectName(QStringLiteral("decksView"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setChildrenCollapsible(false);
  outer->addWidget(splitter_);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* page = new QWidget;
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(56, 40, 56, 40);
  auto* columnHost = new QWidget;
  // Wider windows add side margin instead of stretching the column further.
  columnHost->setMaximumWidth(1500);
  centre->addWidget(columnHost);
  auto* column = new QVBoxLayout(columnHost);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll->setWidget(page);
  splitter_->addWidget(scroll);

  column->addWidget(
      new design::EditorialMasthead(QStringLiteral("Decks"), design::EditorialMasthead::todayText()));
  column->addSpacing(32);

  headline_ = new QWidget;
  headline_->setObjectName(QStringLiteral("headline"));
  auto* head = new QHBoxLayout(headline_);
  head->setContentsMargins(0, 12, 0, 0);
  head->setSpacing(32);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  decksCount_ = label(QStringLiteral("0"), 96, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif);
  decksCount_->setObjectName(QStringLiteral("decksImported"));
  left->addWidget(decksCount_);
  auto* tag = new QHBoxLayout;
  tag->setSpacing(10);
  auto* bar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent);
  bar->setFixedSize(28, 2);
  tag->addWidget(bar);
  tag->addWidget(label(QStringLiteral("DECKS IMPORTED"), 10, FontWeight::Bold, EditorialColor::InkSecondary,
                       FontDesign::Default, 3));
  tag->addStretch(1);
  left->addSpacing(6);
  left->addLayout(tag);
  head->addLayout(left);
  head->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  right->setContentsMargins(0, 8, 0, 0);
  coveredCount_ =
      label(QStringLiteral("0 / 0"), 28, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif);
  coveredCount_->setObjectName(QStringLiteral("fullyCovered"));
  coveredCount_->setAlignment(Qt::AlignRight);
  right->addWidget(coveredCount_, 0, Qt::AlignRight);
  right->addWidget(label(QStringLiteral("FULLY COVERED BY LIBRARY"), 9, FontWeight::Bold,
                         EditorialColor::InkSecondary, FontDesign::Default, 2.5),
                   0, Qt::AlignRight);
  right->addStretch(1);
  head->addLayout(right);
  headlineOpacity_ = new QGraphicsOpacityEffect(headline_);
  // Transparent but still taking its place in the layout, so nothing below jumps when reveal()
  // fades it in after the first load.
  headlineOpacity_->setOpacity(0);
  headline_->setGraphicsEffect(headlineOpacity_);
  column->addWidget(headline_);
  column->addSpacing(40);

  column->addWidget(hairline());
  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(0, 14, 0, 14);
  strip->addWidget(label(QStringLiteral("IMPORT"), 10, FontWeight::Bold, EditorialColor::InkSecondary,
                         FontDesign::Default, 2.5));
  strip->addStretch(1);
  auto* importButton = new ClickArea;
  importButton->setObjectName(QStringLiteral("importDeckButton"));
  importButton->setCursor(Qt::PointingHandCursor);
  // The id selector keeps the border off the labels inside the button.
  importButton->setStyleSheet(QStringLiteral("#importDeckButton { border: 1px solid %1; }")
                                  .arg(design::editorialColor(EditorialColor::Accent, this).name()));
  // A custom QWidget subclass paints the border from its style sheet only with this attribute set.
  importButton->setAttribute(Qt::WA_StyledBackground);
  auto* ib = new QHBoxLayout(importButton);
  ib->setContentsMargins(14, 9, 14, 9);
  ib->setSpacing(8);
  ib->addWidget(new design::SymbolView(QStringLiteral("plus"), 11, EditorialColor::Accent));
  ib->addWidget(label(QStringLiteral("IMPORT DECK"), 11, FontWeight::Bold, EditorialColor::Accent,
                      FontDesign::Default, 2.5));
  connect(importButton, &ClickArea::clicked, this, &DecksView::openImportSheet);
  strip->addWidget(importButton);
  column->addLayout(strip);
  column->addWidget(hairline());
  column->addSpacing(32);
  column->addWidget(new design::EditorialSectionHeader(QStringLiteral("01"), QStringLiteral("All decks")));
  column->addSpacing(20);
  list_ = new QVBoxLayout;
  list_->setSpacing(0);
  column->addLayout(list_);
  column->addSpacing(60);
  column->addStretch(1);

  inspector_ = new QWidget;
  inspector_->setObjectName(QStringLiteral("inspector"));
  inspector_->setMinimumWidth(kInspectorMin);
  inspector_->setMaximumWidth(kInspectorMax);
  auto* il = new QVBoxLayout(inspector_);
  il->setContentsMargins(0, 0, 0, 0);
  splitter_->addWidget(inspector_);
  splitter_->setCollapsible(0, false);
  // Overrides setChildrenCollapsible(false) for the inspector alone. Both panes must already be in
  // the splitter, because the calls address them by index.
  splitter_->setCollapsible(1, true);
  // Extra window width goes to the list, and the inspector keeps its own.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  inspector_->hide();
  // A hidden pane also has size 0, so the handler checks detailDeck_ to tell a pane just dragged
  // shut from one that is already closed.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    // Dragging the pane shut closes the inspector.
    if (detailDeck_ && splitter_->sizes().value(1) == 0) closeInspector();
  });

  // Shows the empty-list text and zero counters for now; loading waits for showEvent().
  applyDecks({});
  connect(&env_.notifications(), &app::AppNotifications::openDeckImport, this, &DecksView::openImportSheet);
}

DecksView::~DecksView() = default;

// The QPointer turns null when the view is destroyed, so a late call does nothing.
std::function<void()> DecksView::reloadAction() {
  return [self = QPointer<DecksView>(this)] {
    if (self) self->reload();
  };
}

// Runs on each show event, so coming back to this tab also picks up deck changes made elsewhere.
void DecksView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reload();
}

// Both stages carry the ticket taken here, so a newer reload() outdates a pending coverage map as
// well as a pending list. The work lambdas capture the store and the decks but not the view, whose
// widgets are touched only in the result callbacks.
void DecksView::reload() {
  auto ticket = loads_.next();
  auto store = env_.deckStore();
  app::runAsync(
      this, ticket, [store] { return store->listDecks(); },
      [this, ticket, store](std::vector<Deck> decks) {
        // Passes a copy, because the second stage still needs the list. Until that stage ends, the
        // rows show coverage from the previous load.
        applyDecks(decks);
        emit listed();
        if (decks.empty()) {
          // There is nothing to compute, but the old map must go and reloaded() must still mark
          // the end of the load.
          applyCoverages({});
          return;
        }
        app::runAsync(
            this, ticket,
            [store, decks] {
              // One deck after another; a failed deck gets the empty coverage.
              std::map<std::int64_t, DeckCoverage> map;
              for (const Deck& d : decks) {
                // Caught for each deck, so that one failure does not cost the other decks their
                // coverage.
                try {
                  map[d.id] = store->coverage(d.id);
                } catch (...) {
                  map[d.id] = DeckCoverage{};
                }
              }
              return map;
            },
            [this](std::map<std::int64_t, DeckCoverage> map) { applyCoverages(std::move(map)); },
            [this](const app::Failure&) { applyCoverages({}); });
      },
      [this](const app::Failure&) {
        // A failed listing leaves the same screen as an empty one. listed() is not sent, while
        // applyCoverages() still reveals the headline and emits reloaded().
        applyDecks({});
        applyCoverages({});
      });
}

// Rebuilds all rows in the order given, ranked from 1. DeckRow objects from an earlier call must
// not be kept across this one.
void DecksView::applyDecks(std::vector<Deck> decks) {
  decks_ = std::move(decks);
  clearLayout(list_);
  if (decks_.empty()) {
    auto* empty = label(QStringLiteral("No decks yet — paste an Archidekt or Moxfield URL above."), 12,
                        FontWeight::Regular, EditorialColor::InkTertiary);
    empty->setObjectName(QStringLiteral("emptyList"));
    empty->setContentsMargins(0, 24, 0, 24);
    list_->addWidget(empty);
  }
  int rank = 0;
  for (const Deck& deck : decks_) {
    std::optional<DeckCoverage> coverage;
    // A deck without an entry in the held map starts with no coverage until applyCoverages() runs.
    if (auto it = coverages_.find(deck.id); it != coverages_.end()) coverage = it->second;
    auto* row = new DeckRow(deck, ++rank, coverage);
    // Captures the deck by value, since a reference into decks_ would dangle after the next load
    // replaces the vector.
    connect(row, &ClickArea::clicked, this, [this, deck] { openDeck(deck); });
    list_->addWidget(row);
  }
  updateCounters();
}

// Last step of a load, after success and failure alike, so the headline appears even when the
// store could not be read. It updates the rows in place and does not rebuild them.
void DecksView::applyCoverages(std::map<std::int64_t, DeckCoverage> coverages) {
  coverages_ = std::move(coverages);
  for (DeckRow* row : rows()) {
    auto it = coverages_.find(row->deck().id);
    // A deck missing from the map gets nullopt, which is different from an entry that has no
    // lines.
    row->setCoverage(it == coverages_.end() ? std::nullopt : std::optional(it->second));
  }
  updateCounters();
  reveal();
  emit reloaded();
}

QList<DeckRow*> DecksView::rows() const {
  QList<DeckRow*> out;
  // The layout may hold the empty-list label instead of rows, and the cast skips it.
  for (int i = 0; i < list_->count(); ++i)
    if (auto* row = qobject_cast<DeckRow*>(list_->itemAt(i)->widget())) out << row;
  return out;
}

int DecksView::fullyCoveredDecks() const {
  int n = 0;
  for (const Deck& d : decks_) {
    auto it = coverages_.find(d.id);
    // The check for lines keeps out decks whose coverage is empty, including those that failed to
    // load, whatever ratio() gives for them.
    if (it != coverages_.end() && !it->second.lines.empty() && it->second.ratio() >= kFullCoverage) ++n;
  }
  return n;
}

// With 8 decks of which 3 are fully covered, the headline reads 8 and 3 / 8. Both apply methods
// call this, because either input can change the numbers.
void DecksView::updateCounters() {
  decksCount_->setText(QString::number(decks_.size()));
  coveredCount_->setText(QStringLiteral("%1 / %2").arg(fullyCoveredDecks()).arg(decks_.size()));
}

void DecksView::reveal() {
  // Set before the animation starts, so later loads in the same view do not replay it.
  if (revealed_) return;
  revealed_ = true;
  auto* group = new QParallelAnimationGroup(this);
  auto* fade = new QPropertyAnimation(headlineOpacity_, "opacity");
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  auto* rise = new QVariantAnimation;
  rise->setStartValue(12);
  rise->setEndValue(0);
  // Top and bottom margin add up to 12 at each step, so the headline rises inside a constant
  // height: the value 12 gives 12 and 0, 5 gives 5 and 7, 0 gives 0 and 12.
  connect(rise, &QVariantAnimation::valueChanged, headline_,
          [h = headline_](const QVariant& v) { h->setContentsMargins(0, v.toInt(), 0, 12 - v.toInt()); });
  for (QVariantAnimation* a : {static_cast<QVariantAnimation*>(fade), rise}) {
    a->setDuration(700);
    a->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(a);
  }
  // With the group as context, the timer is dropped if the view goes away within the 50 ms. The
  // group owns both animations, so deleting it when it stops frees them too.
  QTimer::singleShot(50, group, [group] { group->start(QAbstractAnimation::DeleteWhenStopped); });
}

void DecksView::openImportSheet() {
  // Guards against a second sheet, whether the request comes from the button or from the
  // notification. The QPointer clears itself once the sheet is deleted.
  if (importSheet_) return;
  importSheet_ = new DeckImportSheet(env_, reloadAction(), this);
  importSheet_->open();
}

std::optional<std::int64_t> DecksView::detailDeckId() const {
  return detailDeck_ ? std::optional(detailDeck_->id) : std::nullopt;
}

void DecksView::openDeck(const Deck& deck) {
  // A click on the deck already shown keeps its sheet and whatever state it has.
  if (detailDeck_ && detailDeck_->id == deck.id && detailSheet_) return;
  if (detailSheet_) {
    // deleteLater() leaves the old sheet in the layout until the event loop runs, so it is hidden
    // now to keep two sheets from sharing the pane.
    detailSheet_->hide();
    detailSheet_->deleteLater();
  }
  detailDeck_ = deck;
  DeckDetailSheet::Actions actions;
  actions.onClose = [self = QPointer<DecksView>(this)] {
    if (self) self->closeInspector();
  };
  actions.onChanged = reloadAction();
  detailSheet_ = new DeckDetailSheet(deck, env_, std::move(actions), options_.pageOpener);
  inspector_->layout()->addWidget(detailSheet_);
  const bool wasHidden = inspector_->isHidden();
  inspector_->show();
  // Sized only when the pane was closed, so switching decks keeps the width the user dragged. A
  // splitter 1400 wide asks for 780 and 620; at 600 the list gets 1 instead of -20.
  if (wasHidden) {
    const int total = splitter_->width();
    splitter_->setSizes({std::max(total - kInspectorIdeal, 1), kInspectorIdeal});
  }
  detailSheet_->start();
}

void DecksView::closeInspector() {
  detailDeck_.reset();
  if (detailSheet_) {
    detailSheet_->hide();
    // Deferred because the sheet itself can be the caller, through its onClose action.
    detailSheet_->deleteLater();
    // Cleared by hand, since the QPointer would stay set until the deferred deletion and
    // detailSheet() would still return the old sheet.
    detailSheet_ = nullptr;
  }
  inspector_->hide();
}

}  // namespace qm::decks
