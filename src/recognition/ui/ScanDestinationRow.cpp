/*
 * Shows which location is chosen and offers the others in a popup menu. The setters store their
 * input and work out the button's text from the list and the target together, so they may be
 * called in either order. Choosing an entry only emits targetChosen; the text and the checkmark
 * follow once the owner calls setTarget.
 */
#include "recognition/ui/ScanDestinationRow.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"
#include "recognition/ui/ScanButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace qm::scan {

using design::EditorialColor;
using design::editorialFont;
using design::FontDesign;
using design::FontWeight;

namespace {

constexpr double kChevron = 8;
constexpr int kGap = 6;

// The menu's label: the location name in serif ink and a small chevron, no bezel, always at
// its natural size.
class DestinationButton : public QAbstractButton {
 public:
  explicit DestinationButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(editorialFont(14, FontWeight::Semibold, FontDesign::Serif));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // Tab reaches it, Space opens the menu
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // The sum is rounded up so that nothing is clipped: a text 70.2 wide gives 70.2 + 6 + 8 = 84.2,
  // and so a width of 85.
  QSize sizeHint() const override {
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(text()) + kGap + kChevron)), int(std::ceil(fm.height())));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetricsF fm(font());
    p.setPen(design::editorialColor(EditorialColor::Ink, this));
    // drawText places the baseline, not the top, so the ascent is added to the top edge of the
    // vertically centred line.
    p.drawText(QPointF(0, (height() - fm.height()) / 2.0 + fm.ascent()), text());
    const QPixmap chevron = design::symbolPixmap(QStringLiteral("chevron.down"),
                                                 design::editorialColor(EditorialColor::InkSecondary, this),
                                                 int(kChevron), devicePixelRatioF());
    p.drawPixmap(QPointF(fm.horizontalAdvance(text()) + kGap, (height() - kChevron) / 2.0), chevron);
    paintFocusRing(p, this);
  }
};

}  // namespace

ScanDestinationRow::ScanDestinationRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* caption =
      new design::EditorialLabel(tr("SEND TO"), editorialFont(9, FontWeight::Bold, FontDesign::Default, 2.5),
                                 EditorialColor::InkSecondary, this);
  row->addWidget(caption, 0, Qt::AlignBaseline);
  button_ = new DestinationButton(this);
  button_->setObjectName(QStringLiteral("destinationMenuButton"));
  row->addWidget(button_, 0, Qt::AlignBaseline);
  row->addStretch(1);
  menu_ = new QMenu(this);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    rebuildMenu();
    menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
  });
  button_->setText(targetName());
}

void ScanDestinationRow::setBoxes(const std::vector<Box>& boxes) {
  boxes_ = boxes;
  button_->setText(targetName());
  // The size policy is fixed, so the width comes from sizeHint, which changes with the name; the
  // layout has to measure again.
  button_->updateGeometry();
}

void ScanDestinationRow::setTarget(std::optional<std::int64_t> boxId) {
  target_ = boxId;
  button_->setText(targetName());
  button_->updateGeometry();
}

// An id that is not in the list gives the same text as no id, so a target set before its list
// shows Unassigned until setBoxes brings the matching entry.
QString ScanDestinationRow::targetName(const std::vector<Box>& boxes, std::optional<std::int64_t> target) {
  if (target)
    for (const Box& b : boxes)
      if (b.id == *target) return b.name;
  return QStringLiteral("Unassigned");
}

QString ScanDestinationRow::targetName() const { return targetName(boxes_, target_); }

QMenu* ScanDestinationRow::menu() {
  rebuildMenu();
  return menu_;
}

// Clearing deletes the actions the menu owns along with their connections, so pointers to entries
// must not be kept across a rebuild.
void ScanDestinationRow::rebuildMenu() {
  menu_->clear();
  const QColor ink = design::editorialColor(EditorialColor::Ink, this);
  for (const Box& b : boxes_) {
    // Names are shown verbatim: an ampersand must not become a mnemonic.
    QString text = b.name;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = menu_->addAction(text);
    a->setData(QVariant::fromValue<qlonglong>(b.id));
    if (target_ && *target_ == b.id) a->setIcon(design::symbolIcon(QStringLiteral("checkmark"), ink));
    // The handler captures the id by value, because `b` refers into boxes_, which setBoxes may
    // replace while the menu is open.
    const std::int64_t id = b.id;
    connect(a, &QAction::triggered, this, [this, id] { emit targetChosen(id); });
  }
  menu_->addSeparator();
  QAction* add = menu_->addAction(design::symbolIcon(QStringLiteral("plus"), ink), tr("New location…"));
  add->setObjectName(QStringLiteral("newLocationAction"));
  connect(add, &QAction::triggered, this, &ScanDestinationRow::newLocationRequested);
}

}  // namespace qm::scan
