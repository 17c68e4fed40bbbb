/*
 * Builds one row of the location list, either as a display line or as a rename editor; the choice
 * is made in the constructor and holds for the row's life. Clicks and edits go out through the
 * callbacks, and the row changes no location itself. In the display line, eventFilter watches
 * main_ and passes enter and leave to setHovering, which switches the background and starts the
 * animation. Each animation step runs applyProgress, where number colour, bar width and action
 * opacity are derived from the one value progress_.
 */
#include "locations/BoxRow.h"

#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/InkButton.h"
#include "locations/ClickableRow.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm::locations {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;
using design::InkButton;

namespace {

constexpr int kHoverMs = 180;
// The actions stay visible at rest, only dimmed; hovering brings them to full opacity.
constexpr double kRestingActionOpacity = 0.55;

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and red 0.2 and 0.8 at t = 0.5 give 0.5.
// Alpha is not blended; the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

InkButton* textButton(const QString& text, EditorialColor color, QWidget* parent) {
  InkButton::Look look;
  look.text = text;
  look.font = editorialFont(11, FontWeight::Bold, FontDesign::Default, 2);
  look.ink = design::Ink::of(color);
  look.padding = QMargins(2, 2, 2, 2);
  return new InkButton(look, parent);
}

InkButton* iconButton(const QString& symbol, const QString& tip, QWidget* parent) {
  InkButton::Look look;
  look.symbol = symbol;
  look.symbolSize = 11;
  look.ink = design::Ink::of(EditorialColor::InkSecondary);
  look.frame = QSize(24, 24);
  auto* button = new InkButton(look, parent);
  button->setToolTip(tip);
  return button;
}

}  // namespace

// Pads to two digits and cuts nothing: 7 becomes "07", 123 stays "123".
QString BoxRow::rankText(std::int64_t rank) {
  return QString::number(rank).rightJustified(2, QLatin1Char('0'));
}

QString BoxRow::countText(std::int64_t count) { return QString::number(count) + QStringLiteral(" CARDS"); }

InkButton* BoxRow::makeDefaultBadge(QWidget* parent) {
  InkButton::Look look;
  look.text = QStringLiteral("DEFAULT");
  look.font = editorialFont(9, FontWeight::Bold, FontDesign::Default, 2);
  look.ink = design::Ink::of(EditorialColor::Accent);
  look.padding = QMargins(6, 2, 6, 2);
  look.outlineWidth = 1;
  look.outlineInk = design::Ink::of(EditorialColor::Accent);
  auto* badge = new InkButton(look, parent);
  badge->setBadge(true);
  badge->setObjectName(QStringLiteral("defaultBadge"));
  return badge;
}

// The parts of the mode not built stay null, and so do their accessors: renameField() is null in
// the display line, nameButton() in the editor. Switching modes takes a new row.
BoxRow::BoxRow(Box box, std::int64_t rank, std::optional<CardStore::Bucket> bucket, bool isRenaming,
               const QString& renameDraft, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), box_(std::move(box)), isRenaming_(isRenaming), callbacks_(std::move(callbacks)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  if (!isRenaming_) {
    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("boxRowMain"));
    main_->setAttribute(Qt::WA_Hover);
    main_->setAutoFillBackground(false);
    // Enter, leave, resize and palette events of main_ arrive in eventFilter, so the hover covers
    // the line but not the rule below it.
    main_->installEventFilter(this);
    auto* line = new QHBoxLayout(main_);
    line->setContentsMargins(12, 14, 12, 14);
    line->setSpacing(18);

    // A plain label: its colour is the hover animation's, not the palette's.
    number_ = new QLabel(rankText(rank), main_);
    number_->setFont(editorialFont(12, FontWeight::Medium, FontDesign::Monospaced));
    number_->setFixedWidth(28);
    line->addWidget(number_, 0, Qt::AlignTop);

    auto* name = new ClickableRow(main_);
    name_ = name;
    auto* nameLine = new QHBoxLayout(name);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(10);
    nameLabel_ = new EditorialLabel(box_.name, editorialFont(22, FontWeight::Heavy, FontDesign::Serif),
                                    EditorialColor::Ink, name);
    nameLabel_->setWordWrap(true);
    name->adopt(nameLabel_);
    nameLine->addWidget(nameLabel_, 0, Qt::AlignTop);
    if (box_.isUnassigned) {
      badge_ = makeDefaultBadge(name);
      name->adopt(badge_);
      nameLine->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    // A callback may be left unset; calling an empty std::function would throw, so each is checked
    // first.
    connect(name, &QAbstractButton::clicked, this, [this] {
      if (callbacks_.onTap) callbacks_.onTap();
    });
    line->addWidget(name, 1);

    // A location without a bucket shows zero cards and zero value.
    const std::int64_t count = bucket ? bucket->count : 0;
    const double value = bucket ? bucket->valueUSD : 0.0;
    count_ =
        new EditorialLabel(countText(count), editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                           EditorialColor::InkSecondary, main_);
    // The number, count, value and action columns have fixed widths, so they line up from row to
    // row; the name takes the rest.
    count_->setFixedWidth(110);
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(count_, 0, Qt::AlignVCenter);
    value_ =
        new EditorialLabel(design::compactUSD(value), editorialFont(18, FontWeight::Heavy, FontDesign::Serif),
                           EditorialColor::Ink, main_);
    value_->setFixedWidth(130);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value_, 0, Qt::AlignVCenter);

    actions_ = new QWidget(main_);
    // Two buttons of 24 and the gap of 4 need 52 of the 60; the stretch takes the other 8 and
    // keeps them at the right.
    actions_->setFixedWidth(60);
    auto* actionLine = new QHBoxLayout(actions_);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(4);
    actionLine->addStretch(1);
    if (!box_.isUnassigned) {
      pencil_ = iconButton(QStringLiteral("pencil"), QStringLiteral("Rename"), actions_);
      trash_ = iconButton(QStringLiteral("trash"), QStringLiteral("Delete"), actions_);
      actionLine->addWidget(pencil_);
      actionLine->addWidget(trash_);
      connect(pencil_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onRenameStart) callbacks_.onRenameStart();
      });
      connect(trash_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onDelete) callbacks_.onDelete();
      });
      auto* effect = new QGraphicsOpacityEffect(actions_);
      effect->setOpacity(kRestingActionOpacity);
      actions_->setGraphicsEffect(effect);
    } else {
      // Without buttons the widget still holds its 60 of width, so the value column does not
      // shift. It gets no opacity effect, which applyProgress allows for.
      actions_->setFixedHeight(1);
    }
    line->addWidget(actions_, 0, Qt::AlignVCenter);

    // The bar lies over the line outside its layout, so it takes no space there; its geometry is
    // set by hand on each animation step and on each resize. It lets mouse events through.
    bar_ = new QWidget(main_);
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_->setAutoFillBackground(true);
    bar_->setGeometry(0, 0, 0, 0);

    hoverAnimation_ = new QVariantAnimation(this);
    hoverAnimation_->setDuration(kHoverMs);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyProgress(v.toDouble()); });
    column->addWidget(main_);
  } else {
    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("boxRowEditor"));
    auto* line = new QHBoxLayout(editor);
    line->setContentsMargins(12, 14, 12, 14);
    line->setSpacing(12);
    line->addWidget(new EditorialLabel(QStringLiteral("RENAME"),
                                       editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                       EditorialColor::Accent, editor));
    // Starting from the caller's draft keeps text already typed when the row is rebuilt during a
    // rename.
    field_ = new QLineEdit(renameDraft, editor);
    field_->setFrame(false);
    field_->setFont(editorialFont(20, FontWeight::Semibold, FontDesign::Serif));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    line->addWidget(field_, 1);
    save_ = textButton(QStringLiteral("Save"), EditorialColor::Accent, editor);
    cancel_ = textButton(QStringLiteral("Cancel"), EditorialColor::InkSecondary, editor);
    line->addWidget(save_);
    line->addWidget(cancel_);
    // textEdited reports typing only; a setText from outside is not echoed to the callback.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (callbacks_.onDraftChanged) callbacks_.onDraftChanged(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
      if (callbacks_.onRenameCommit) callbacks_.onRenameCommit();
    });
    connect(save_, &QAbstractButton::clicked, this, [this] {
      if (callbacks_.onRenameCommit) callbacks_.onRenameCommit();
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
      if (callbacks_.onRenameCancel) callbacks_.onRenameCancel();
    });
    column->addWidget(editor);
  }

  auto* rule =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, this);
  rule->setFixedHeight(1);
  column->addWidget(rule);
  // Sets the resting colours once. The editor has none of the parts applyProgress touches, so it
  // must be skipped there.
  if (main_) applyProgress(0);
}

// These readers give an empty string while the row is an editor, where the labels do not exist.
QString BoxRow::numberText() const { return number_ ? number_->text() : QString(); }
QString BoxRow::nameText() const { return nameLabel_ ? nameLabel_->text() : QString(); }
QString BoxRow::countLabelText() const { return count_ ? count_->text() : QString(); }
QString BoxRow::valueText() const { return value_ ? value_->text() : QString(); }

bool BoxRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == main_) {
    switch (event->type()) {
      case QEvent::Enter:
        setHovering(true);
        break;
      case QEvent::Leave:
        setHovering(false);
        break;
      case QEvent::Resize:
        // The bar takes its height from main_, which is known only once the layout has sized it.
        bar_->setGeometry(0, 0, qRound(3 * progress_), main_->height());
        break;
      // Colours are copied into the palettes of number and bar, so a change of theme must set them
      // again. setHovering also triggers this by setting the palette of main_; it does not loop,
      // because applyProgress leaves that palette alone.
      case QEvent::PaletteChange:
        applyProgress(progress_);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void BoxRow::setHovering(bool hovering) {
  // A repeated state must not restart the animation, and the editor has no line to highlight.
  if (hovering_ == hovering || !main_) return;
  hovering_ = hovering;
  // The background switches at once; number colour, bar and actions ease.
  main_->setAutoFillBackground(hovering);
  // Read at each hover change, so the background follows the current theme. On leaving it has no
  // visible effect, since the automatic fill is off by then.
  QPalette p = main_->palette();
  p.setColor(QPalette::Window, design::editorialColor(EditorialColor::Surface, this));
  main_->setPalette(p);
  hoverAnimation_->stop();
  // Starts where the last run stopped: leaving at 0.4 eases from 0.4 back to 0, again over the
  // full duration.
  hoverAnimation_->setStartValue(progress_);
  hoverAnimation_->setEndValue(hovering ? 1.0 : 0.0);
  hoverAnimation_->start();
}

void BoxRow::applyProgress(double progress) {
  // Stored first, since the resize handler and the next setHovering continue from it.
  progress_ = progress;
  const QColor color = mix(design::editorialColor(EditorialColor::InkTertiary, this),
                           design::editorialColor(EditorialColor::Accent, this), progress);
  QPalette np = number_->palette();
  np.setColor(QPalette::WindowText, color);
  number_->setPalette(np);
  QPalette bp = bar_->palette();
  bp.setColor(QPalette::Window, design::editorialColor(EditorialColor::Accent, this));
  bar_->setPalette(bp);
  // Rounded to whole pixels: 0.1 gives 0, 0.5 gives 2 and 1 gives 3.
  bar_->setGeometry(0, 0, qRound(3 * progress), main_->height());
  bar_->raise();
  // Runs from 0.55 to 1: halfway it is 0.55 + 0.45 * 0.5 = 0.775. The default location's row has
  // no effect here and skips this.
  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(actions_->graphicsEffect()))
    effect->setOpacity(kRestingActionOpacity + (1 - kRestingActionOpacity) * progress);
}

}  // namespace qm::locations
