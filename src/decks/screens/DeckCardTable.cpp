/*
 * Builds the card table of a deck: coverage lines are grouped by board, and each non-empty board
 * becomes a header above a list view. The view owns a model holding its lines, and a delegate
 * measures and paints each row straight from the model's line rather than through item roles.
 * Views do not scroll; each is fixed to the summed height of its rows. Row measuring and painting
 * share the same fonts and spacings, so a change to one must be made in the other.
 */
#include "decks/screens/DeckCardTable.h"

#include "decks/screens/DeckKit.h"
#include "decks/screens/DeckSheetLogic.h"
#include "design/EditorialSectionHeader.h"
#include "design/SymbolIcon.h"
#include "library/preview/CardHoverPreview.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

DeckLinesModel::DeckLinesModel(std::vector<DeckCoverage::Line> lines, QObject* parent)
    : QAbstractListModel(parent), lines_(std::move(lines)) {}

// A flat list: a valid parent is a row, and rows have no children.
int DeckLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(lines_.size());
}

// Offers only the card name; quantity, status and printing reach the delegate through line().
QVariant DeckLinesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& l = lines_[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return l.card.name;
    case Qt::ToolTipRole:
      return {};
    default:
      return {};
  }
}

// For a quantity of 4, owning 4 or more is owned, 1 to 3 partial and 0 missing. The order of the
// tests matters: the second relies on full cover being ruled out.
LineStatus lineStatus(const DeckCoverage::Line& line) {
  if (line.owned >= line.card.quantity) return LineStatus::owned;
  if (line.owned >= 1) return LineStatus::partial;
  return LineStatus::missing;
}

namespace {
// Decides both whether sizeHint reserves the second text line and whether paint draws it, so the
// two agree.
bool hasPrinting(const DeckCard& c) { return c.setCode && !c.setCode->isEmpty(); }
}  // namespace

QSize DeckLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The unchecked cast needs the view to show a DeckLinesModel directly; a proxy model in between
  // would break it.
  const auto* model = static_cast<const DeckLinesModel*>(index.model());
  const auto& line = model->line(index.row());
  const int name = QFontMetrics(design::editorialFont(13, FontWeight::Semibold, FontDesign::Serif)).height();
  const int printing =
      QFontMetrics(design::editorialFont(9, FontWeight::Bold, FontDesign::Monospaced)).height();
  // Padding, name, optional gap and printing, padding, and one pixel for the rule. With a name
  // height of 18 and a printing height of 12 that is 54, or 39 without a printing.
  return {option.rect.width(), 10 + name + (hasPrinting(line.card) ? 3 + printing : 0) + 10 + 1};
}

void DeckLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const auto* model = static_cast<const DeckLinesModel*>(index.model());
  const auto& line = model->line(index.row());
  const QWidget* w = option.widget;
  const QRect r = option.rect;
  // Leaves out the bottom pixel row, which belongs to the rule, so the hover fill does not cover
  // it.
  const QRect body(r.left(), r.top(), r.width(), r.height() - 1);
  p->save();
  const LineStatus status = lineStatus(line);
  if (option.state & QStyle::State_MouseOver) {
    p->fillRect(body, design::editorialColor(EditorialColor::Surface, w));
    p->fillRect(
        QRect(body.left(), body.top(), 3, body.height()),
        status == LineStatus::owned ? meterGreen() : design::editorialColor(EditorialColor::Accent, w));
  }
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), design::editorialColor(EditorialColor::Rule, w));

  const QFont qtyFont = design::editorialFont(13, FontWeight::Heavy, FontDesign::Serif);
  const QFont nameFont = design::editorialFont(13, FontWeight::Semibold, FontDesign::Serif);
  const QFont printFont = design::editorialFont(9, FontWeight::Bold, FontDesign::Monospaced, 1.5);
  const int top = body.top() + 10;
  const int nameHeight = QFontMetrics(nameFont).height();
  int x = body.left() + 12;
  p->setFont(qtyFont);
  p->setPen(design::editorialColor(EditorialColor::InkSecondary, w));
  p->drawText(QRect(x, top, 32, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
              QStringLiteral("×") + QString::number(line.card.quantity));
  // The quantity column has a fixed width, so names line up whatever the number of digits.
  x += 32 + 12;

  // The status at the trailing edge.
  QString statusText;
  QFont statusFont;
  QColor statusColor;
  switch (status) {
    case LineStatus::owned:
      statusText = QStringLiteral("OWNED");
      statusFont = design::editorialFont(9, FontWeight::Bold, FontDesign::Default, 2);
      statusColor = ownedGreen();
      break;
    case LineStatus::partial:
      statusText = QStringLiteral("%1 / %2").arg(line.owned).arg(line.card.quantity);
      statusFont = design::editorialFont(11, FontWeight::Heavy, FontDesign::Serif);
      statusColor = design::editorialColor(EditorialColor::Accent, w);
      break;
    case LineStatus::missing:
      statusText = QStringLiteral("MISSING");
      statusFont = design::editorialFont(9, FontWeight::Bold, FontDesign::Default, 2);
      statusColor = design::editorialColor(EditorialColor::InkSecondary, w);
      break;
  }
  // The trailing side is laid out first, from the right edge inwards, because the name gets
  // whatever width the status leaves.
  const int statusWidth = QFontMetrics(statusFont).horizontalAdvance(statusText);
  int right = body.right() - 12;
  p->setFont(statusFont);
  p->setPen(statusColor);
  p->drawText(QRect(right - statusWidth, top, statusWidth, nameHeight), Qt::AlignRight | Qt::AlignVCenter,
              statusText);
  right -= statusWidth;
  // The check mark sits left of the text and takes 13 more pixels, 9 for itself and 4 for the gap.
  if (status == LineStatus::owned) {
    const int s = 9;
    right -= 4 + s;
    p->drawPixmap(
        QRect(right, top + (nameHeight - s) / 2, s, s),
        design::symbolPixmap(QStringLiteral("checkmark"), statusColor, s, p->device()->devicePixelRatioF()));
  }
  right -= 12;

  // The 16 pixels held back are the 6 gap and 10 width of the foil mark, reserved for non-foil
  // lines too. The lower bound of 0 covers rows too narrow for a name.
  const QString name =
      QFontMetrics(nameFont).elidedText(line.card.name, Qt::ElideRight, std::max(0, right - x - 16));
  p->setFont(nameFont);
  p->setPen(design::editorialColor(EditorialColor::Ink, w));
  p->drawText(QRect(x, top, right - x, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
  if (line.card.foil) {
    // Measured on the elided text, so the mark follows what is actually drawn.
    const int nx = x + QFontMetrics(nameFont).horizontalAdvance(name) + 6;
    p->drawPixmap(
        QRect(nx, top + (nameHeight - 10) / 2, 10, 10),
        design::symbolPixmap(QStringLiteral("sparkles"), design::editorialColor(EditorialColor::Accent, w),
                             10, p->device()->devicePixelRatioF()));
  }
  // The check also guarantees that setCode holds a value before it is dereferenced below.
  if (hasPrinting(line.card)) {
    p->setFont(printFont);
    p->setPen(design::editorialColor(EditorialColor::InkSecondary, w));
    p->drawText(
        QRect(x, top + nameHeight + 3, right - x, QFontMetrics(printFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        line.card.setCode->toUpper() + QStringLiteral(" · ") + line.card.collectorNumber.value_or(QString()));
  }
  p->restore();
}

DeckBoardView::DeckBoardView(std::vector<DeckCoverage::Line> lines, app::AppEnvironment& env, QWidget* parent)
    : QListView(parent), model_(new DeckLinesModel(std::move(lines), this)) {
  setModel(model_);
  setItemDelegate(new DeckLineDelegate(this));
  setFrameShape(QFrame::NoFrame);
  // Neither bar is needed, as the view is made as tall as its rows and long names are elided.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  // Move events without a pressed button keep the hovered row current, which paint reads as
  // State_MouseOver.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The callback keeps a plain pointer to the model, which is a child of this view. A null QUuid
  // stands for no row or a card without a printing.
  library::CardHoverPreview::attach(
      this,
      [m = model_](const QModelIndex& index) {
        return index.isValid() ? m->line(index.row()).card.scryfallID.value_or(QUuid()) : QUuid();
      },
      env);
}

// Adds up the rows, as they differ in height with and without a printing. Width plays no part,
// since no text wraps.
QSize DeckBoardView::sizeHint() const {
  int h = 0;
  QStyleOptionViewItem option;
  option.initFrom(this);
  for (int row = 0; row < model_->rowCount(); ++row)
    h += itemDelegate()->sizeHint(option, model_->index(row)).height();
  return {QListView::sizeHint().width(), h};
}

// The widget is returned without a parent, so the caller must take ownership. Lines are copied
// into the views, so the coverage need not outlive the call.
QWidget* cardTable(const DeckCoverage& coverage, app::AppEnvironment& env) {
  auto* table = new QWidget;
  table->setObjectName(QStringLiteral("cardTable"));
  auto* col = new QVBoxLayout(table);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Sections follow the order of knownBoards, and lines keep their coverage order within each. A
  // line whose board is not in that list is not shown.
  for (const BoardInfo& b : knownBoards()) {
    std::vector<DeckCoverage::Line> lines;
    for (const auto& l : coverage.lines)
      if (l.card.board == b.board) lines.push_back(l);
    if (lines.empty()) continue;
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("board ") + b.board);
    auto* s = new QVBoxLayout(section);
    s->setContentsMargins(0, 24, 0, 0);
    s->setSpacing(10);
    s->addWidget(new design::EditorialSectionHeader(b.number, b.title));
    auto* view = new DeckBoardView(std::move(lines), env);
    // Fixed once here, which suffices because the model has no way to change its lines after
    // construction.
    view->setFixedHeight(view->sizeHint().height());
    s->addWidget(view);
    col->addWidget(section);
  }
  return table;
}

}  // namespace qm::decks
