// The inspector's column: built afresh from the sheet's state on every change.

#include "decks/screens/DeckCardTable.h"
#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DeckKit.h"
#include "decks/screens/DeckPanels.h"
#include "decks/services/BracketAnalyzer.h"
#include "design/AccentSpinner.h"
#include "design/EditorialLabel.h"
#include "design/FitTextLabel.h"
#include "design/SymbolView.h"
#include "env/AppEnvironment.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

namespace {
constexpr int kBandHeight = 180;

// The art band: the image scaled to cover the band from its top, faded into the paper.
class HeroBand : public QWidget {
 public:
  // A null pixmap is valid and stands for art that is absent or not yet loaded; the band then
  // keeps its height and paints a plain surface.
  explicit HeroBand(QPixmap art) : art_(std::move(art)) {
    setObjectName(QStringLiteral("heroBand"));
    setFixedHeight(kBandHeight);
  }
  bool hasArt() const { return !art_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor paper = design::editorialColor(EditorialColor::Paper, this);
    if (art_.isNull()) {
      p.fillRect(rect(), design::editorialColor(EditorialColor::Surface, this));
    } else {
      // Expanding makes the image fill both sides, and the overflow is cut by the clip. In a band
      // of 600 by 180, art of 1200 by 800 becomes 600 by 400, drawn at x = 0 with its lower 220
      // cut off. Art of 2000 by 400 becomes 900 by 180, drawn at x = -150 so that both sides lose
      // the same amount.
      const QSize scaled = art_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
      p.setClipRect(rect());
      p.drawPixmap(QRect(QPoint((width() - scaled.width()) / 2, 0), scaled), art_);
    }
    // One paper colour with rising alpha: clear at the top, 0.55 at 99 of the 180 pixels and solid
    // at the bottom edge, so the band runs into the page without a visible border. Changing only
    // the alpha keeps other hues out of the blend.
    QLinearGradient fade(0, 0, 0, height());
    QColor c = paper;
    c.setAlphaF(0);
    fade.setColorAt(0, c);
    c.setAlphaF(0.55f);
    fade.setColorAt(0.55, c);
    c.setAlphaF(1);
    fade.setColorAt(1, c);
    p.fillRect(rect(), fade);
    // A second veil behind the controls at the top. It spans 80 pixels but reaches zero at half of
    // that, so it ends 40 pixels down and the rest of the rectangle stays clear.
    QLinearGradient shade(0, 0, 0, 80);
    c.setAlphaF(0.55f);
    shade.setColorAt(0, c);
    c.setAlphaF(0);
    shade.setColorAt(0.5, c);
    p.fillRect(QRect(0, 0, width(), 80), shade);
  }

 private:
  QPixmap art_;
};

// A round icon button on the band.
class RoundButton : public ClickArea {
 public:
  // Spinner or icon is chosen once, at construction. No switch between them is needed, because a
  // change of state rebuilds the column and with it this button.
  RoundButton(const QString& symbol, EditorialColor color, const QString& tip, bool spinning) {
    setFixedSize(28, 28);
    setToolTip(tip);
    setCursor(Qt::PointingHandCursor);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (spinning)
      l->addWidget(new design::AccentSpinner(11), 0, Qt::AlignCenter);
    else
      l->addWidget(new design::SymbolView(symbol, 12, color), 0, Qt::AlignCenter);
  }

 protected:
  // Paints a translucent disc of paper under the icon, so the icon keeps its contrast on bright
  // and dark art alike.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = design::editorialColor(EditorialColor::Paper, this);
    c.setAlphaF(0.72f);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(rect());
  }
};

// The plate behind the deck kicker in the band, filled like the round buttons but with slightly
// rounded corners. Its size comes from the layout put on it.
class Chip : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = design::editorialColor(EditorialColor::Paper, this);
    c.setAlphaF(0.72f);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(rect(), 2, 2);
  }
};

// A horizontal rule fixes only its height and takes its width from the layout; a vertical one is
// fixed at 1 by 30, for use between cells in a row.
QWidget* hairline(bool vertical = false) {
  auto* rule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
  if (vertical)
    rule->setFixedSize(1, 30);
  else
    rule->setFixedHeight(1);
  return rule;
}
}  // namespace

// Lays the controls straight onto the art band, as children of the band widget. The stretch after
// the chip pushes the sync text and the buttons to the right edge.
QWidget* DeckDetailSheet::buildHeader() {
  auto* band = new HeroBand(art_);
  auto* bar = new QHBoxLayout(band);
  bar->setContentsMargins(24, 22, 24, 0);
  bar->setSpacing(8);
  auto* chip = new Chip;
  auto* c = new QHBoxLayout(chip);
  c->setContentsMargins(10, 6, 10, 6);
  c->setSpacing(10);
  auto* dot = new design::EditorialShape(design::EditorialShape::Kind::Circle, EditorialColor::Accent);
  dot->setFixedSize(6, 6);
  c->addWidget(dot);
  c->addWidget(
      label(QStringLiteral("DECK"), 10, FontWeight::Bold, EditorialColor::Ink, FontDesign::Default, 2.5));
  if (deck_.source) {
    auto* src = label(QStringLiteral("· ") + deck_.source->toUpper(), 10, FontWeight::Bold,
                      EditorialColor::InkSecondary, FontDesign::Default, 2);
    src->setObjectName(QStringLiteral("kickerSource"));
    c->addWidget(src);
  }
  bar->addWidget(chip, 0, Qt::AlignTop);
  bar->addStretch(1);
  // Set at the end of a successful re-fetch and not cleared when a new one starts, so the former
  // result stays visible until the next success replaces it.
  if (state_.syncStatus) {
    auto* synced = label(*state_.syncStatus, 10, FontWeight::Medium, EditorialColor::Ink);
    synced->setObjectName(QStringLiteral("syncStatus"));
    bar->addWidget(synced, 0, Qt::AlignTop);
  }
  // The fallback serves the tooltip alone, which then reads "Re-fetch from source"; the chip above
  // leaves out a missing source.
  const QString source = deck_.source.value_or(QStringLiteral("source"));
  if (canRefetch(deck_)) {
    auto* refetch = new RoundButton(QStringLiteral("arrow.triangle.2.circlepath"), EditorialColor::Accent,
                                    QStringLiteral("Re-fetch from ") + source, state_.syncing);
    refetch->setObjectName(QStringLiteral("refetchButton"));
    // Disabled while a re-fetch runs; refetchFromSource() tests the same flag again for calls that
    // don't come from this button.
    refetch->setEnabled(!state_.syncing);
    connect(refetch, &ClickArea::clicked, this, &DeckDetailSheet::refetchFromSource);
    bar->addWidget(refetch, 0, Qt::AlignTop);
  }
  auto* del = new RoundButton(QStringLiteral("trash"), EditorialColor::InkSecondary,
                              QStringLiteral("Delete deck"), false);
  del->setObjectName(QStringLiteral("deleteButton"));
  connect(del, &ClickArea::clicked, this, &DeckDetailSheet::confirmDelete);
  bar->addWidget(del, 0, Qt::AlignTop);
  auto* close =
      new RoundButton(QStringLiteral("xmark"), EditorialColor::InkSecondary, QStringLiteral("Close"), false);
  close->setObjectName(QStringLiteral("closeButton"));
  // The callback is optional, and calling an empty std::function would throw.
  connect(close, &ClickArea::clicked, this, [this] {
    if (actions_.onClose) actions_.onClose();
  });
  bar->addWidget(close, 0, Qt::AlignTop);
  return band;
}

// Shows the name and, where there is a link text, the source line below it. The tooltip and the
// click dereference sourceURL, so sourceLinkText() must give a text only for a deck that has an
// address.
QWidget* DeckDetailSheet::buildTitleBlock() {
  auto* block = new QWidget;
  auto* l = new QVBoxLayout(block);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  auto* name =
      new design::FitTextLabel(deck_.name, design::editorialFont(28, FontWeight::Heavy, FontDesign::Serif),
                               EditorialColor::Ink, 2, 0.6);
  name->setObjectName(QStringLiteral("deckName"));
  l->addWidget(name);
  if (auto text = sourceLinkText(deck_)) {
    auto* link = new ClickArea;
    link->setObjectName(QStringLiteral("sourceLink"));
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(*deck_.sourceURL);
    auto* h = new QHBoxLayout(link);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new design::SymbolView(QStringLiteral("arrow.up.right.square"), 9, EditorialColor::Accent));
    auto* host = label(*text, 10, FontWeight::Bold, EditorialColor::Accent, FontDesign::Default, 1.5);
    host->setObjectName(QStringLiteral("sourceHost"));
    h->addWidget(host);
    h->addStretch(1);
    // Strict parsing leaves a malformed address invalid, where the default mode would try to
    // repair it. The test is made at the click, so the link can be visible and still open nothing.
    connect(link, &ClickArea::clicked, this, [this] {
      // A stored address is handed to the browser only when it is a deck site's web page.
      if (mayOpenSource(deck_)) pageOpener_->open(QUrl(*deck_.sourceURL, QUrl::StrictMode));
    });
    l->addWidget(link);
  }
  return block;
}

// Shows the ratio as a number and as a bar. It also writes lastRatio_, so it should run once per
// rebuild.
QWidget* DeckDetailSheet::buildCoverageMeter() {
  auto* meter = new QWidget;
  auto* l = new QVBoxLayout(meter);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(label(QStringLiteral("LIBRARY COVERAGE"), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                       FontDesign::Default, 2.5));
  top->addStretch(1);
  const double ratio = state_.coverage.ratio();
  auto* pct = label(percentText(ratio), 11, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Monospaced);
  pct->setObjectName(QStringLiteral("coveragePercent"));
  top->addWidget(pct);
  l->addLayout(top);
  auto* bar = new CoverageBar(4, 500);
  bar->setObjectName(QStringLiteral("coverageBar"));
  // The bar is new on each rebuild and knows nothing of its predecessor, so it first gets the
  // ratio shown last and then the present one. When coverage goes from 0.40 to 0.55, it receives
  // 0.40 here and 0.55 next; the very first bar starts from 0.
  bar->setShown(lastRatio_);
  bar->set(ratio,
           ratio >= kFullCoverage ? meterGreen() : design::editorialColor(EditorialColor::Accent, this));
  // Stored only after the bar has received the old value; earlier, both values would be equal and
  // the change would be lost.
  lastRatio_ = ratio;
  l->addWidget(bar);
  return meter;
}

// The text line shows the outcome of the last run if there is one, and otherwise what pressing the
// button would do. materializeIntoLocation() clears that outcome when it starts, so the line goes
// back to the first wording while it works.
QWidget* DeckDetailSheet::buildAddToLibraryRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("addToLibraryRow"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(label(QStringLiteral("ADD TO LIBRARY"), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                        FontDesign::Default, 2.5));
  auto* line = state_.materializeStatus
                   ? label(*state_.materializeStatus, 11, FontWeight::Medium, EditorialColor::Ink)
                   : label(addToLibraryPretext(deck_.name, state_.coverage), 11, FontWeight::Regular,
                           EditorialColor::InkTertiary);
  line->setObjectName(QStringLiteral("addToLibraryText"));
  line->setWordWrap(true);
  text->addWidget(line);
  h->addLayout(text, 1);
  // Compares the totals of the whole deck: 58 owned of 60 needed leaves the button active, 60 of
  // 60 disables it. Two zero totals count as covered as well, so there is nothing to press for a
  // deck without lines.
  const bool covered = state_.coverage.totalOwned() >= state_.coverage.totalNeeded();
  const EditorialColor color = covered ? EditorialColor::InkTertiary : EditorialColor::Accent;
  auto* button = new ClickArea;
  button->setObjectName(QStringLiteral("addToLibraryButton"));
  button->setEnabled(!covered && !state_.materializing);
  button->setCursor(Qt::PointingHandCursor);
  // A plain QWidget subclass doesn't draw style sheet borders without this attribute. The rule
  // names the button's id so that the border isn't passed on to the labels inside it.
  button->setAttribute(Qt::WA_StyledBackground);
  button->setStyleSheet(QStringLiteral("#addToLibraryButton { border: 1px solid %1; }")
                            .arg(design::editorialColor(color, this).name()));
  auto* b = new QHBoxLayout(button);
  b->setContentsMargins(14, 9, 14, 9);
  b->setSpacing(8);
  if (state_.materializing)
    b->addWidget(new design::AccentSpinner(10));
  else
    b->addWidget(new design::SymbolView(QStringLiteral("tray.and.arrow.down"), 11, color));
  b->addWidget(label(state_.materializing ? QStringLiteral("WORKING…") : QStringLiteral("ADD TO LIBRARY"), 10,
                     FontWeight::Bold, color, FontDesign::Default, 2.5));
  connect(button, &ClickArea::clicked, this, &DeckDetailSheet::materializeIntoLocation);
  h->addWidget(button);
  return row;
}

// Builds four cells between two rules. Object names such as "count Owned", with the number below
// it named "value", let a cell be found from outside, so renaming a cell changes its lookup too.
QWidget* DeckDetailSheet::buildCountsStrip() {
  const DeckCoverage& c = state_.coverage;
  // Without main-board cards the cell falls back to the copies needed overall, so a deck whose 15
  // cards are all on other boards shows 15 and not 0.
  const qint64 cards = c.mainCount() >= 1 ? c.mainCount() : c.totalNeeded();
  const qint64 side = c.sideboardCount();
  // The fourth cell depends on the deck: a sideboard of 15 gives "Sideboard 15", while a deck
  // without one gets the number of boards it uses. The cast to qint64 gives both branches of the
  // choice the same pair type.
  const std::pair<QString, qint64> cells[] = {
      {QStringLiteral("Cards"), cards},
      {QStringLiteral("Owned"), c.totalOwned()},
      {QStringLiteral("Missing"), missingCopies(c)},
      side >= 1 ? std::pair{QStringLiteral("Sideboard"), side}
                : std::pair{QStringLiteral("Boards"), qint64(presentBoards(c).size())},
  };
  auto* strip = new QWidget;
  strip->setObjectName(QStringLiteral("countsStrip"));
  auto* v = new QVBoxLayout(strip);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(hairline());
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 12, 0, 12);
  h->setSpacing(0);
  bool first = true;
  for (const auto& [name, value] : cells) {
    // A rule goes in front of each cell but the first, which makes three rules for four cells.
    if (!first) h->addWidget(hairline(true));
    first = false;
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("count ") + name);
    auto* cl = new QVBoxLayout(cell);
    cl->setContentsMargins(10, 0, 10, 0);
    cl->setSpacing(3);
    auto* number =
        label(QString::number(value), 16, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif);
    number->setObjectName(QStringLiteral("value"));
    cl->addWidget(number);
    cl->addWidget(
        label(name.toUpper(), 9, FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Default, 2));
    h->addWidget(cell, 1);
  }
  v->addLayout(h);
  v->addWidget(hairline());
  return strip;
}

// Builds the complete column from the current state and returns it without a parent; refresh()
// hands it to the scroll area, which then owns it. Whatever must outlast a rebuild, such as open
// panels or the last ratio, has to live in the sheet and not in these widgets.
QWidget* DeckDetailSheet::buildContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addSpacing(14);
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(24, 0, 24, 0);
  inner->setSpacing(0);
  inner->addWidget(buildTitleBlock());
  inner->addSpacing(24);
  inner->addWidget(buildCoverageMeter());
  inner->addSpacing(18);
  inner->addWidget(buildAddToLibraryRow());
  inner->addSpacing(18);
  inner->addWidget(buildCountsStrip());
  inner->addSpacing(8 + 18);

  std::vector<DeckCard> cards;
  for (const auto& l : state_.coverage.lines) cards.push_back(l.card);
  // No result and a result without combos are kept apart: nullopt means the combos aren't known, 0
  // means the query found none.
  inner->addWidget(bracketPanel(
      BracketAnalyzer::assess(cards),
      state_.comboResult ? std::optional(qint64(state_.comboResult->included.size())) : std::nullopt));
  inner->addSpacing(28);
  // The curve counts as loading only while there is no card data whatever. When a later load adds
  // a few cards, the curve drawn from the data at hand stays.
  inner->addWidget(curvePanel(DeckAnalyzer::manaCurve(analysisFacts(state_.coverage, state_.enrichment)),
                              state_.enrichmentLoading && state_.enrichment.empty()));
  inner->addSpacing(28);
  inner->addWidget(
      rolePanel(DeckAnalyzer::roleBreakdown(allCardFacts(state_.coverage, state_.enrichment)), deck_.format));
  // The upgrades are looked up by commander, so a deck without one gets no panel, not even an
  // empty one.
  if (hasCommanderLine(state_.coverage)) {
    UpgradesData u;
    u.expanded = state_.upgradesExpanded;
    u.loading = state_.upgradesLoading;
    u.error = state_.upgradesError;
    u.page = state_.upgradesPage;
    u.deckNames = deckCardNames(state_.coverage);
    u.ownedNames = state_.ownedNames;
    inner->addSpacing(28);
    inner->addWidget(upgradesPanel(u, [this] { toggleUpgrades(); }));
  }
  // Unlike the upgrades, this panel is shown for each deck; loading, error and result are passed
  // on separately.
  CombosData cd;
  cd.expanded = state_.combosExpanded;
  cd.loading = state_.combosLoading;
  cd.error = state_.combosError;
  cd.result = state_.comboResult;
  cd.siteBaseURL = env_.endpoints().commanderSpellbookSiteBaseURL;
  CombosActions ca;
  ca.toggle = [this] { toggleCombos(); };
  ca.refresh = [this] { requeryCombos(); };
  ca.isExpanded = [this](const QString& id) { return expandedCombos_.contains(id); };
  // remove() returns false if the id wasn't in the set, so one call both tests and closes, and the
  // insert opens. The set is held by the sheet because the refresh() that follows throws this
  // panel away.
  ca.toggleSteps = [this](const QString& id) {
    if (!expandedCombos_.remove(id)) expandedCombos_.insert(id);
    refresh();
  };
  ca.pageOpener = pageOpener_;
  inner->addSpacing(28);
  inner->addWidget(combosPanel(cd, ca));
  inner->addWidget(cardTable(state_.coverage, env_));
  // Shared by re-fetch, adding copies and delete. The first two clear it when they start, so an
  // old message doesn't stand beside a new attempt.
  if (state_.error) {
    inner->addSpacing(16);
    auto* e = label(*state_.error, 11, FontWeight::Medium, EditorialColor::Accent);
    e->setObjectName(QStringLiteral("sheetError"));
    e->setWordWrap(true);
    inner->addWidget(e);
  }
  inner->addSpacing(40);
  // inner has had no parent widget up to here; joining it to the column is what makes its widgets
  // children of content.
  column->addLayout(inner);
  column->addStretch(1);
  return content;
}

}  // namespace qm::decks
