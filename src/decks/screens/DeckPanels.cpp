/*
 * Builds the analysis panels of a deck as widget trees: bracket, mana curve, role balance,
 * upgrades and combos. Each panel function reads its data during the call and returns a new widget
 * without a parent, which the caller has to adopt. The panels don't update themselves: folding,
 * steps and refreshing go out through callbacks, and a change in the data shows only when the
 * panel is built again. The upgrades and combos panels put a header first, stop there when folded,
 * and otherwise pick one body by a fixed order of cases.
 */
#include "decks/screens/DeckPanels.h"

#include "decks/screens/DeckSheetLogic.h"
#include "design/AccentSpinner.h"
#include "design/EditorialLabel.h"
#include "design/EditorialSectionHeader.h"
#include "design/SymbolView.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

namespace {
// Applies to each combo group by itself; the rest of a group is summed up in a "+ N more" line.
constexpr int kMaxComboRows = 12;
constexpr int kMaxChips = 4;
// Applies to owned and new cards separately, so one list can reach 16 rows. The counts in the
// list's header are not cut.
constexpr int kMaxUpgradeRows = 8;
constexpr double kSynergyAccent = 0.05;

// A box with a square 1-pixel border in the Rule colour.
class RuledBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(design::editorialColor(EditorialColor::Rule, this));
    // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk to keep them inside the widget: a box of 100 × 40 is outlined as 99 × 39.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

QVBoxLayout* vbox(QWidget* w, int spacing, int margin = 0) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margin, margin, margin, margin);
  l->setSpacing(spacing);
  return l;
}

QWidget* panelText(const QString& text, EditorialColor color, const char* name, double size = 11) {
  auto* l = label(text, size, FontWeight::Regular, color);
  l->setWordWrap(true);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
}  // namespace

// Lays out the recommended bracket with its scale, then a box for each card list that isn't empty,
// then the reasons. The texts go into labels, so `a` needs to live only for the call.
QWidget* bracketPanel(const BracketAssessment& a, std::optional<qint64> includedCombos) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("bracketPanel"));
  auto* col = vbox(panel, 14);
  col->addWidget(
      new design::EditorialSectionHeader(QStringLiteral("★"), QStringLiteral("Commander bracket")));

  auto* box = new RuledBox;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(14);
  auto* numberCol = new QWidget;
  numberCol->setFixedWidth(76);
  auto* nc = vbox(numberCol, 0);
  auto* number = label(QString::number(rawValue(a.recommended)), 52, FontWeight::Heavy,
                       EditorialColor::Accent, FontDesign::Serif);
  number->setObjectName(QStringLiteral("bracketNumber"));
  nc->addWidget(number);
  nc->addWidget(label(QStringLiteral("BRACKET"), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                      FontDesign::Default, 2.5));
  row->addWidget(numberCol);
  auto* info = new QVBoxLayout;
  info->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* title = label(qm::title(a.recommended).toUpper(), 13, FontWeight::Bold, EditorialColor::Ink,
                      FontDesign::Default, 2);
  title->setObjectName(QStringLiteral("bracketTitle"));
  titleRow->addWidget(title);
  if (includedCombos && *includedCombos >= 1) {
    auto* badge = label(QStringLiteral("%1 INFINITE").arg(*includedCombos), 9, FontWeight::Bold,
                        EditorialColor::Accent, FontDesign::Default, 2);
    badge->setObjectName(QStringLiteral("infiniteBadge"));
    badge->setContentsMargins(6, 2, 6, 2);
    titleRow->addWidget(badge);
  }
  titleRow->addStretch(1);
  info->addLayout(titleRow);
  auto* blurbText = label(blurb(a.recommended), 12, FontWeight::Regular, EditorialColor::InkSecondary);
  blurbText->setWordWrap(true);
  info->addWidget(blurbText);
  auto* scale = new QHBoxLayout;
  scale->setSpacing(4);
  for (CommanderBracket b : kCommanderBrackets) {
    // The scale fills up to and including the recommended step: for a raw value of 3, each step
    // with 3 or less is lit.
    const bool on = rawValue(b) <= rawValue(a.recommended);
    auto* step = new design::EditorialShape(design::EditorialShape::Kind::Rectangle,
                                            on ? EditorialColor::Accent : EditorialColor::Surface);
    step->setObjectName(on ? QStringLiteral("scaleOn") : QStringLiteral("scaleOff"));
    step->setFixedSize(38, 4);
    scale->addWidget(step);
  }
  scale->addStretch(1);
  info->addLayout(scale);
  row->addLayout(info, 1);
  col->addWidget(box);

  // The table points into `a` instead of copying the lists, which works because it doesn't leave
  // this function. Its order is the order of the boxes. The Accent colour is looked up once here
  // and is then fixed in the header's style sheet.
  const struct {
    QString title;
    const QStringList* names;
    QColor color;
  } groups[] = {
      {QStringLiteral("Game changers"), &a.gameChangers,
       design::editorialColor(EditorialColor::Accent, panel)},
      {QStringLiteral("Mass land destruction"), &a.massLandDestruction, orange()},
      {QStringLiteral("Unrestricted tutors"), &a.unrestrictedTutors, gold()},
      {QStringLiteral("Two-card combo pieces"), &a.comboPieces, violet()},
  };
  for (const auto& g : groups) {
    if (g.names->isEmpty()) continue;
    auto* gbox = new RuledBox;
    gbox->setObjectName(QStringLiteral("bracketGroup"));
    auto* gl = vbox(gbox, 6, 12);
    gl->addWidget(groupHeader(g.title, g.color, g.names->size()));
    for (const QString& name : *g.names)
      gl->addWidget(label(name, 12, FontWeight::Medium, EditorialColor::Ink, FontDesign::Serif));
    col->addWidget(gbox);
  }
  if (!a.reasoning.isEmpty()) {
    auto* reasons = new QVBoxLayout;
    reasons->setSpacing(4);
    reasons->setContentsMargins(0, 4, 0, 0);
    for (const QString& r : a.reasoning)
      reasons->addWidget(panelText(QStringLiteral("· ") + r, EditorialColor::InkSecondary, "reason"));
    col->addLayout(reasons);
  }
  return panel;
}

// Turns the count into a height once, at construction. The largest bucket gets 96 of the 100
// pixels; 3 of 12 gets 24, and an empty bucket still shows a sliver of 2. A `max` of 0, when every
// bucket is empty, is caught before the division.
CurveBar::CurveBar(int index, std::int64_t count, std::int64_t max, QWidget* parent)
    : QWidget(parent), count_(count) {
  const double fraction = max == 0 ? 0.0 : double(count) / double(max);
  barHeight_ = int(std::lround(std::max(fraction * 96, 2.0)));
  setObjectName(QStringLiteral("curveBar%1").arg(index));
  setMinimumWidth(24);
  setFixedHeight(100);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CurveBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), design::editorialColor(EditorialColor::Surface, this));
  // Qt's y axis points down, so the bar starts at `height() - barHeight_` to stand on the bottom
  // edge.
  p.fillRect(QRect(0, height() - barHeight_, width(), barHeight_),
             design::editorialColor(EditorialColor::Accent, this));
  if (count_ >= 1) {
    p.setFont(design::editorialFont(10, FontWeight::Heavy, FontDesign::Monospaced));
    p.setPen(design::editorialColor(EditorialColor::Ink, this));
    // Drawn after the bar and set near the bottom, so the number lies on top of the fill, or of
    // the track where the bar is short.
    p.drawText(QRect(0, 0, width(), height() - 4), Qt::AlignHCenter | Qt::AlignBottom,
               QString::number(count_));
  }
}

QWidget* curvePanel(const ManaCurve& curve, bool loadingMark) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("curvePanel"));
  auto* col = vbox(panel, 14);
  auto* head = new QHBoxLayout;
  head->addWidget(new design::EditorialSectionHeader(QStringLiteral("λ"), QStringLiteral("Mana curve")));
  head->addStretch(1);
  if (loadingMark) {
    auto* mark = new QWidget;
    mark->setObjectName(QStringLiteral("curveLoading"));
    auto* m = new QHBoxLayout(mark);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(6);
    m->addWidget(new design::AccentSpinner(10));
    m->addWidget(label(QStringLiteral("LOADING"), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                       FontDesign::Default, 2));
    head->addWidget(mark);
  }
  col->addLayout(head);
  // With no spells there is nothing to scale the bars by or to average, so the panel ends here,
  // and lands alone don't bring up the chart.
  if (curve.nonLandTotal == 0) {
    col->addWidget(panelText(QStringLiteral("No non-land cards with mana costs to chart yet."),
                             EditorialColor::InkSecondary, "curveEmpty"));
    return panel;
  }
  auto* chart = new QHBoxLayout;
  chart->setSpacing(8);
  const auto max = DeckAnalyzer::maxOf(curve.buckets);
  // The curve needs at least eight buckets: 0 to 6 are labelled with their own index and the last
  // one with "7+".
  for (int i = 0; i < 8; ++i) {
    auto* c = new QVBoxLayout;
    c->setSpacing(6);
    c->addWidget(new CurveBar(i, curve.buckets[std::size_t(i)], max));
    auto* l = label(i == 7 ? QStringLiteral("7+") : QString::number(i), 10, FontWeight::Bold,
                    EditorialColor::InkSecondary, FontDesign::Monospaced);
    l->setAlignment(Qt::AlignHCenter);
    c->addWidget(l);
    chart->addLayout(c, 1);
  }
  chart->addSpacing(12);
  auto* figures = new QVBoxLayout;
  figures->setSpacing(6);
  const std::pair<QString, QString> rows[] = {{QStringLiteral("AVG MV"), fixedText(curve.averageCMC, 2)},
                                              {QStringLiteral("SPELLS"), QString::number(curve.nonLandTotal)},
                                              {QStringLiteral("LANDS"), QString::number(curve.landTotal)}};
  for (const auto& [name, value] : rows) {
    auto* v = label(value, 14, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif);
    v->setObjectName(QStringLiteral("figure ") + name);
    figures->addWidget(v);
    // A negative gap works against the column's spacing of 6 and draws the caption up under its
    // figure.
    figures->addSpacing(-5);
    figures->addWidget(
        label(name, 9, FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Default, 2));
  }
  figures->addStretch(1);
  chart->addLayout(figures);
  auto* chartHost = new QWidget;
  chartHost->setFixedHeight(140);
  // Until now the chart belonged to no widget; this gives the bars and labels a parent. The
  // margins are cleared as well, since a widget's main layout otherwise gets the style's default
  // ones.
  chartHost->setLayout(chart);
  chart->setContentsMargins(0, 0, 0, 0);
  col->addWidget(chartHost);
  return panel;
}

// The fixed colours ignore `widget`; it serves only to look up the ink for `other`. There is no
// default case, so a compiler that checks switches can point out a new role without a colour,
// which at run time gets that same ink.
QColor roleColor(DeckRole role, const QWidget* widget) {
  switch (role) {
    case DeckRole::land:
      return rgb(0.55, 0.45, 0.30);
    case DeckRole::ramp:
      return rgb(0.40, 0.78, 0.55);
    case DeckRole::removal:
      return rgb(0.92, 0.45, 0.20);
    case DeckRole::wipe:
      return rgb(0.85, 0.30, 0.30);
    case DeckRole::draw:
      return rgb(0.30, 0.65, 0.95);
    case DeckRole::threat:
      return rgb(0.78, 0.45, 0.95);
    case DeckRole::other:
      break;
  }
  return design::editorialColor(EditorialColor::InkTertiary, widget);
}

namespace {
// A strip that divides its width among the roles by their share of the cards. It keeps its own
// copy of the breakdown, because it paints after `rolePanel` has returned. `total` must not be 0,
// as `paintEvent` divides by it; `rolePanel` returns before building a strip in that case.
class RoleStrip : public QWidget {
 public:
  explicit RoleStrip(DeckRoleBreakdown breakdown) : breakdown_(std::move(breakdown)) {
    setObjectName(QStringLiteral("roleStrip"));
    setFixedHeight(8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    double x = 1;
    const double inner = width() - 2;
    for (const auto& b : breakdown_.buckets) {
      // The outer pixels are left to the border: a strip of 202 has 200 to share, so 25 cards of
      // 100 get 50. A gap of one pixel follows each segment.
      const double w = double(b.count) / double(breakdown_.total) * inner;
      p.fillRect(QRectF(x, 1, w, height() - 2), roleColor(b.role, this));
      x += w + 1;
    }
    // The border comes last so that no segment covers it.
    p.setPen(design::editorialColor(EditorialColor::Rule, this));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  DeckRoleBreakdown breakdown_;
};
}  // namespace

// The strip and the counts show for every format; the targets, and the marks that judge a count
// against them, are for Commander formats only.
QWidget* rolePanel(const DeckRoleBreakdown& breakdown, const std::optional<QString>& format) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("rolePanel"));
  auto* col = vbox(panel, 14);
  col->addWidget(new design::EditorialSectionHeader(QStringLiteral("≡"), QStringLiteral("Role balance")));
  if (breakdown.total == 0) {
    col->addWidget(panelText(QStringLiteral("Role breakdown appears once card data loads."),
                             EditorialColor::InkSecondary, "roleEmpty"));
    return panel;
  }
  col->addWidget(new RoleStrip(breakdown));
  const bool commander = isCommanderFormat(format);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  for (const auto& b : breakdown.buckets) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("roleRow ") + rawValue(b.role));
    auto* outer = vbox(row, 0);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(12);
    auto* marker = new QWidget;
    marker->setFixedSize(3, 24);
    marker->setStyleSheet(QStringLiteral("background: %1").arg(roleColor(b.role, panel).name()));
    h->addWidget(marker);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(
        label(title(b.role).toUpper(), 10, FontWeight::Bold, EditorialColor::Ink, FontDesign::Default, 2));
    const auto [low, high] = targetRange(b.role);
    if (commander)
      names->addWidget(label(QStringLiteral("TARGET %1–%2").arg(low).arg(high), 9, FontWeight::Bold,
                             EditorialColor::InkTertiary, FontDesign::Monospaced));
    h->addLayout(names);
    h->addStretch(1);
    auto* count =
        label(QString::number(b.count), 14, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif);
    count->setFixedWidth(36);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(count);
    design::SymbolView* mark = nullptr;
    // Both ends of the range are on target. With a range of 8–12, say, 7 gets the up arrow for too
    // few, 8 and 12 the check mark, and 13 the down arrow. Other formats have no targets, so each
    // role gets a neutral dot.
    if (!commander) {
      mark = new design::SymbolView(QStringLiteral("circle.fill"), 10, EditorialColor::InkTertiary);
    } else if (b.count < low) {
      mark = new design::SymbolView(QStringLiteral("arrow.up"), 10, EditorialColor::Accent);
    } else if (b.count > high) {
      mark = new design::SymbolView(QStringLiteral("arrow.down"), 10, EditorialColor::Accent);
    } else {
      mark = new design::SymbolView(QStringLiteral("checkmark"), 10, ownedGreen(), ownedGreen());
    }
    mark->setObjectName(QStringLiteral("roleMark"));
    auto* markBox = new QHBoxLayout;
    markBox->setContentsMargins(2, 0, 2, 0);
    markBox->addWidget(mark);
    h->addLayout(markBox);
    outer->addLayout(h);
    auto* rule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
    rule->setFixedHeight(1);
    outer->addWidget(rule);
    rows->addWidget(row);
  }
  col->addLayout(rows);
  return panel;
}

namespace {
// One card as a table row: ownership mark, name, inclusion and synergy. The last two are left out
// when the data has none, so a missing figure doesn't read as 0.
QWidget* upgradeRow(const EDHRECAPI::CardView& card, bool owned) {
  auto* row = new QWidget;
  row->setObjectName(owned ? QStringLiteral("upgradeRowOwned") : QStringLiteral("upgradeRowWishlist"));
  auto* outer = vbox(row, 0);
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 6, 0, 6);
  h->setSpacing(12);
  auto* mark = new QWidget;
  mark->setFixedSize(14, 14);
  // The colour is written into a style sheet as text, so it is settled now. The row has no parent
  // yet, and the appearance comes from the default palette.
  const QString markColor =
      owned ? coveredGreen().name()
            : design::editorialColor(EditorialColor::InkTertiary, design::appearanceOf(QPalette())).name();
  mark->setObjectName(QStringLiteral("upgradeMark"));
  // The id selector keeps the border on the mark itself; a bare rule would pass down to the check
  // mark inside.
  mark->setStyleSheet(QStringLiteral("#upgradeMark { border: 1px solid %1; }").arg(markColor));
  mark->setAttribute(Qt::WA_StyledBackground);
  if (owned) {
    auto* m = new QHBoxLayout(mark);
    m->setContentsMargins(3, 3, 3, 3);
    m->addWidget(new design::SymbolView(QStringLiteral("checkmark"), 8, coveredGreen(), coveredGreen()));
  }
  h->addWidget(mark);
  auto* name = label(card.name, 12, FontWeight::Semibold, EditorialColor::Ink, FontDesign::Serif);
  // Ignoring the text's own width makes a long name give way instead of pushing the row wider; the
  // stretch hands it whatever the fixed columns leave, so the figures stay at the right edge.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  h->addWidget(name, 1);
  h->addSpacing(8);
  if (auto rate = card.inclusionRate()) {
    auto* inc =
        label(percentText(*rate), 10, FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Monospaced);
    inc->setObjectName(QStringLiteral("inclusion"));
    inc->setToolTip(QStringLiteral("Inclusion: percentage of decks running this card"));
    inc->setFixedWidth(44);
    inc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(inc);
  }
  if (card.synergy) {
    auto* syn = label(signedText(*card.synergy), 10, FontWeight::Bold,
                      *card.synergy >= kSynergyAccent ? EditorialColor::Accent : EditorialColor::InkTertiary,
                      FontDesign::Monospaced);
    syn->setObjectName(QStringLiteral("synergy"));
    syn->setToolTip(QStringLiteral(
        "Synergy: how much more often this card appears with your commander vs. the average deck"));
    syn->setFixedWidth(50);
    syn->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(syn);
  }
  outer->addLayout(h);
  auto* rule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
  rule->setFixedHeight(1);
  outer->addWidget(rule);
  return row;
}

// One recommendation list: a header with the totals, then the owned cards, then the new ones.
// `splitUpgrades` sorts the cards into those two groups from the names in `data`.
QWidget* upgradeList(const EDHRECAPI::CardList& list, const UpgradesData& data) {
  const UpgradeSplit split = splitUpgrades(list, data.deckNames, data.ownedNames);
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("upgradeList ") + list.tag);
  auto* col = vbox(w, 8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* bar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent);
  bar->setFixedSize(3, 12);
  head->addWidget(bar);
  head->addWidget(
      label(list.header.toUpper(), 10, FontWeight::Bold, EditorialColor::Ink, FontDesign::Default, 2));
  head->addStretch(1);
  // Counts the whole split: 11 owned and 30 new read "11 OWN · 30 NEW" above 8 rows of each.
  auto* count = label(QStringLiteral("%1 OWN · %2 NEW").arg(split.owned.size()).arg(split.wishlist.size()), 9,
                      FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Monospaced);
  count->setObjectName(QStringLiteral("listCount"));
  head->addWidget(count);
  col->addLayout(head);
  if (split.owned.empty() && split.wishlist.empty()) {
    col->addWidget(panelText(QStringLiteral("Nothing new here — your deck already has every top pick."),
                             EditorialColor::InkTertiary, "nothingNew"));
    return w;
  }
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  for (std::size_t i = 0; i < split.owned.size() && i < kMaxUpgradeRows; ++i)
    rows->addWidget(upgradeRow(split.owned[i], true));
  for (std::size_t i = 0; i < split.wishlist.size() && i < kMaxUpgradeRows; ++i)
    rows->addWidget(upgradeRow(split.wishlist[i], false));
  col->addLayout(rows);
  return w;
}
}  // namespace

// `toggle` is called without a check, so it has to hold a function. It is copied into the slot,
// and with `panel` as context the connection ends when the panel is destroyed. The header only
// reports the click; the caller has to change `expanded` and build the panel again.
QWidget* upgradesPanel(const UpgradesData& data, std::function<void()> toggle) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("upgradesPanel"));
  auto* col = vbox(panel, 14);
  // Needed even when folded, because the header shows it; while loading the spinner takes its
  // place.
  const auto summary = upgradesSummary(data.page, data.deckNames, data.ownedNames);
  auto* header = new FoldingHeader(QStringLiteral("↑"), QStringLiteral("Upgrades"), data.expanded,
                                   data.loading, data.loading ? QString() : summary.value_or(QString()));
  QObject::connect(header, &ClickArea::clicked, panel, [toggle] { toggle(); });
  col->addWidget(header);
  if (!data.expanded) return panel;
  // An error goes before a page, and a page before loading, so recommendations already there stay
  // up during a new request. With none of the three, the panel says that no commander is set.
  if (data.error) {
    auto* e = label(*data.error, 11, FontWeight::Regular, EditorialColor::Accent);
    e->setWordWrap(true);
    e->setObjectName(QStringLiteral("upgradesError"));
    col->addWidget(e);
  } else if (data.page) {
    auto* view = new QVBoxLayout;
    view->setSpacing(18);
    // The sections follow the order of `upgradeTags`, not that of the page. A tag the page lacks
    // is skipped, a list whose tag isn't among them isn't shown, and of two lists with one tag the
    // first is used.
    for (const QString& tag : upgradeTags()) {
      auto it = std::find_if(data.page->lists.begin(), data.page->lists.end(),
                             [&](const EDHRECAPI::CardList& l) { return l.tag == tag; });
      if (it != data.page->lists.end()) view->addWidget(upgradeList(*it, data));
    }
    view->addWidget(
        panelText(QStringLiteral("Recommendations from EDHREC, ranked by synergy with your commander. "
                                 "Cards already in this deck are hidden."),
                  EditorialColor::InkTertiary, "upgradesFootnote", 10));
    col->addLayout(view);
  } else if (data.loading) {
    col->addWidget(panelText(QStringLiteral("Asking EDHREC for recommendations…"),
                             EditorialColor::InkSecondary, "upgradesAsking"));
  } else {
    col->addWidget(panelText(QStringLiteral("No commander set on this deck — upgrades unavailable."),
                             EditorialColor::InkSecondary, "upgradesIdle"));
  }
  return panel;
}

// Builds the row for one fixed state: `expanded` is read only here, so showing or hiding the steps
// means that `toggleSteps` has to lead to a new row. `toggleSteps` is called unchecked when the
// button is clicked and must hold a function; `combosPanel` passes a wrapper that does.
ComboRow::ComboRow(const CommanderSpellbookAPI::Combo& combo, bool expanded, const QString& siteBaseURL,
                   std::shared_ptr<PageOpener> opener, std::function<void()> toggleSteps, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("comboRow"));
  auto* col = vbox(this, 8, 12);
  auto* features = new QHBoxLayout;
  features->setSpacing(6);
  // At most four chips, then the number left over: six features give four chips and "+2".
  for (std::size_t i = 0; i < combo.produces.size() && i < kMaxChips; ++i) {
    auto* chip = label(combo.produces[i].feature.name.toUpper(), 9, FontWeight::Bold, EditorialColor::Accent,
                       FontDesign::Default, 2);
    chip->setObjectName(QStringLiteral("featureChip"));
    chip->setContentsMargins(7, 3, 7, 3);
    chip->setStyleSheet(
        QStringLiteral("#featureChip { border: 1px solid %1; }")
            .arg(design::editorialColor(EditorialColor::Accent, design::appearanceOf(QPalette())).name()));
    features->addWidget(chip);
  }
  if (combo.produces.size() > kMaxChips) {
    auto* more = label(QStringLiteral("+%1").arg(combo.produces.size() - kMaxChips), 9, FontWeight::Bold,
                       EditorialColor::InkSecondary, FontDesign::Monospaced);
    more->setObjectName(QStringLiteral("moreFeatures"));
    features->addWidget(more);
  }
  features->addStretch(1);
  if (combo.bracketTag && !combo.bracketTag->isEmpty()) {
    auto* tag = label(combo.bracketTag->toUpper(), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                      FontDesign::Monospaced);
    tag->setObjectName(QStringLiteral("bracketTag"));
    tag->setToolTip(QStringLiteral("Commander Spellbook bracket tag"));
    features->addWidget(tag);
  }
  col->addLayout(features);
  QStringList pieces;
  for (const auto& u : combo.uses) pieces << u.card.name;
  auto* piecesText = label(pieces.join(QStringLiteral(" + ")), 12, FontWeight::Semibold, EditorialColor::Ink,
                           FontDesign::Serif);
  piecesText->setWordWrap(true);
  piecesText->setObjectName(QStringLiteral("pieces"));
  col->addWidget(piecesText);
  // The text and its button depend on the same test, so a combo without a description doesn't
  // offer steps to show.
  const bool hasSteps = combo.description && !combo.description->isEmpty();
  if (expanded && hasSteps) {
    auto* steps = label(*combo.description, 11, FontWeight::Regular, EditorialColor::InkSecondary);
    steps->setWordWrap(true);
    steps->setObjectName(QStringLiteral("steps"));
    steps->setContentsMargins(0, 2, 0, 0);
    col->addWidget(steps);
  }
  auto* footer = new QHBoxLayout;
  footer->setSpacing(14);
  if (hasSteps) {
    auto* button = new ClickArea;
    button->setObjectName(QStringLiteral("stepsButton"));
    button->setCursor(Qt::PointingHandCursor);
    auto* b = new QHBoxLayout(button);
    b->setContentsMargins(0, 0, 0, 0);
    b->addWidget(label(expanded ? QStringLiteral("HIDE STEPS") : QStringLiteral("SHOW STEPS"), 9,
                       FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Default, 2));
    connect(button, &ClickArea::clicked, this, [toggleSteps] { toggleSteps(); });
    footer->addWidget(button);
  }
  if (combo.popularity) {
    // Grouped by the default locale, unlike the figures from `fixedText`: 12345 reads "12,345" in
    // US English.
    auto* pop = label(QStringLiteral("POPULARITY ") + QLocale().toString(qlonglong(*combo.popularity)), 9,
                      FontWeight::Bold, EditorialColor::InkTertiary, FontDesign::Monospaced);
    pop->setObjectName(QStringLiteral("popularity"));
    footer->addWidget(pop);
  }
  footer->addStretch(1);
  if (auto url = spellbookComboURL(siteBaseURL, combo.id)) {
    auto* link = new ClickArea;
    link->setObjectName(QStringLiteral("spellbookLink"));
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(url->toString());
    auto* l = new QHBoxLayout(link);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(new design::SymbolView(QStringLiteral("arrow.up.right.square"), 9, EditorialColor::Accent));
    l->addWidget(label(QStringLiteral("SPELLBOOK"), 9, FontWeight::Bold, EditorialColor::Accent,
                       FontDesign::Default, 2));
    // The slot holds a share of the opener, so the opener stays alive as long as the row's link
    // does. A null opener leaves the link visible but without effect.
    connect(link, &ClickArea::clicked, this, [opener, u = *url] {
      if (opener) opener->open(u);
    });
    footer->addWidget(link);
  }
  col->addLayout(footer);
}

void ComboRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(design::editorialColor(EditorialColor::Rule, this));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The bodies are tested in this order: error, first load, no result yet, no combos found, groups.
// An error therefore hides an older result, while a refresh without an error leaves the old groups
// up and only puts a spinner on the refresh button. `actions.toggle` and `actions.refresh` must
// hold functions; `isExpanded`, `toggleSteps` and `pageOpener` may be empty.
QWidget* combosPanel(const CombosData& data, const CombosActions& actions) {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("combosPanel"));
  auto* col = vbox(panel, 14);
  const QString counts = data.result ? QStringLiteral("%1 IN · %2 NEAR")
                                           .arg(data.result->included.size())
                                           .arg(data.result->almostIncluded.size())
                                     : QString();
  // The header spins only while there is no result yet; later loads keep the counts and show their
  // progress in the refresh row.
  auto* header = new FoldingHeader(QStringLiteral("∞"), QStringLiteral("Combos"), data.expanded,
                                   !data.result && data.loading, counts);
  QObject::connect(header, &ClickArea::clicked, panel, [t = actions.toggle] { t(); });
  col->addWidget(header);
  if (!data.expanded) return panel;

  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch(1);
  auto* refresh = new ClickArea;
  refresh->setObjectName(QStringLiteral("refreshCombos"));
  refresh->setToolTip(QStringLiteral("Re-query Commander Spellbook"));
  // Qt gives a disabled widget no mouse events, so a second query can't be started from here while
  // one is running.
  refresh->setEnabled(!data.loading);
  refresh->setCursor(Qt::PointingHandCursor);
  auto* r = new QHBoxLayout(refresh);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(6);
  if (data.loading)
    r->addWidget(new design::AccentSpinner(10));
  else
    r->addWidget(new design::SymbolView(QStringLiteral("arrow.clockwise"), 10, EditorialColor::InkSecondary));
  r->addWidget(label(QStringLiteral("REFRESH"), 9, FontWeight::Bold, EditorialColor::InkSecondary,
                     FontDesign::Default, 2));
  QObject::connect(refresh, &ClickArea::clicked, panel, [a = actions.refresh] { a(); });
  refreshRow->addWidget(refresh);
  col->addLayout(refreshRow);

  if (data.error) {
    auto* e = label(*data.error, 11, FontWeight::Regular, EditorialColor::Accent);
    e->setWordWrap(true);
    e->setObjectName(QStringLiteral("combosError"));
    col->addWidget(e);
    return panel;
  }
  if (data.loading && !data.result) {
    col->addWidget(panelText(QStringLiteral("Checking Commander Spellbook…"), EditorialColor::InkSecondary,
                             "combosChecking"));
    return panel;
  }
  if (!data.result) {
    col->addWidget(panelText(QStringLiteral("Combo data appears once the deck loads."),
                             EditorialColor::InkSecondary, "combosPlaceholder"));
    return panel;
  }
  const auto& result = *data.result;
  if (result.included.empty() && result.almostIncluded.empty()) {
    col->addWidget(
        panelText(QStringLiteral("No known combos detected — Commander Spellbook didn't recognize any "
                                 "pairings in this list."),
                  EditorialColor::InkSecondary, "combosNone", 12));
    return panel;
  }
  const struct {
    const std::vector<CommanderSpellbookAPI::Combo>* list;
    QString title;
    QColor color;
    QString subtitle;
    const char* name;
  } groups[] = {
      {&result.included, QStringLiteral("Included"), design::editorialColor(EditorialColor::Accent, panel),
       QStringLiteral("Pieces already in the deck."), "includedGroup"},
      {&result.almostIncluded, QStringLiteral("One card away"), gold(),
       QStringLiteral("Add the missing piece to unlock these."), "nearGroup"},
  };
  bool first = true;
  for (const auto& g : groups) {
    if (g.list->empty()) continue;
    auto* group = new QWidget;
    group->setObjectName(QString::fromLatin1(g.name));
    auto* gl = vbox(group, 10);
    // The extra space on top is for a second group; if the first is empty and skipped, the other
    // one starts flush.
    if (!first) gl->setContentsMargins(0, 4, 0, 0);
    first = false;
    gl->addWidget(groupHeader(g.title, g.color, qint64(g.list->size())));
    gl->addWidget(label(g.subtitle, 11, FontWeight::Regular, EditorialColor::InkTertiary));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (std::size_t i = 0; i < g.list->size() && i < kMaxComboRows; ++i) {
      const auto& combo = (*g.list)[i];
      // Without an `isExpanded` callback every combo is built folded. The id is copied into the
      // toggle, since `combo` belongs to the caller's data and the click comes after this call.
      rows->addWidget(new ComboRow(combo, actions.isExpanded && actions.isExpanded(combo.id),
                                   data.siteBaseURL, actions.pageOpener,
                                   [t = actions.toggleSteps, id = combo.id] {
                                     if (t) t(id);
                                   }));
    }
    // 15 combos give 12 rows and "+ 3 more"; exactly 12 give no such line.
    if (g.list->size() > kMaxComboRows) {
      auto* more = label(QStringLiteral("+ %1 more").arg(g.list->size() - kMaxComboRows), 10,
                         FontWeight::Bold, EditorialColor::InkTertiary, FontDesign::Default, 2);
      more->setObjectName(QStringLiteral("moreCombos"));
      more->setContentsMargins(0, 2, 0, 0);
      rows->addWidget(more);
    }
    gl->addLayout(rows);
    col->addWidget(group);
  }
  return panel;
}

}  // namespace qm::decks
