/*
 * Supplies the small widgets and helpers that give the settings page and its sheets one look:
 * labelled rows, status marks, buttons, the paper ground and form fields. Child widgets are
 * created with a parent, so Qt's object tree owns them and the pointers kept here are plain
 * references. The two button types and the paper ground paint themselves and look up their colours
 * at each paint, while StatusTag has to swap a child to change its bar. Because the buttons bypass
 * the style's drawing, their size hints must match what their paint code lays out.
 */
#include "settings/SettingsParts.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qm::settings {

using design::EditorialColor;
using design::EditorialLabel;
using design::FontWeight;

// `label_` keeps the text as given, since the visible label holds only its upper-case form.
SettingsRow::SettingsRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), label_(label) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 12, 0, 12);
  auto* name = new EditorialLabel(label.toUpper(), design::editorialFont(10, FontWeight::Bold, {}, 2.5),
                                  EditorialColor::InkSecondary, this);
  name->setObjectName(QStringLiteral("rowLabel"));
  name->setFixedWidth(220);
  value_ =
      new EditorialLabel(value, design::editorialFont(14, FontWeight::Medium), EditorialColor::Ink, this);
  value_->setObjectName(QStringLiteral("rowValue"));
  // Lets the user select the value with the mouse and copy it.
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Baseline alignment puts the size 10 label and the size 14 value on one line of writing.
  row->addWidget(name, 0, Qt::AlignBaseline);
  row->addWidget(value_, 0, Qt::AlignBaseline);
  row->addStretch(1);
  column->addLayout(row);
  auto* rule =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, this);
  rule->setFixedHeight(1);
  column->addWidget(rule);
}

QString SettingsRow::value() const { return value_->text(); }

void SettingsRow::setValue(const QString& value) { value_->setText(value); }

StatusTag::StatusTag(EditorialColor color, const QString& text, QWidget* parent)
    : QWidget(parent), color_(color) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  bar_ = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, color, this);
  bar_->setFixedSize(3, 14);
  label_ = new EditorialLabel(text, design::editorialFont(12, FontWeight::Medium), color, this);
  label_->setWordWrap(true);
  row->addWidget(bar_, 0, Qt::AlignVCenter);
  // The stretch gives the text all the remaining width, which word wrap then breaks against.
  row->addWidget(label_, 1);
}

QString StatusTag::text() const { return label_->text(); }

void StatusTag::setText(const QString& text) { label_->setText(text); }

// An equal colour returns early, so repeated status updates do not rebuild the bar.
void StatusTag::setColor(EditorialColor color) {
  if (color == color_) return;
  color_ = color;
  label_->setColor(color);
  // The bar's colour is fixed at construction; a new one replaces it.
  auto* bar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, color, this);
  bar->setFixedSize(3, 14);
  // The layout hands back the old bar's item, which is ours to delete.
  delete layout()->replaceWidget(bar_, bar);
  // Deleted only after the layout has let go of it. `bar_` then moves to the new bar, which is the
  // one the next colour change must replace.
  delete bar_;
  bar_ = bar;
}

namespace {
// Used both for the button's own font and for measuring in sizeHint(), so the text fits the width
// reserved for it.
QFont actionFont() { return design::editorialFont(11, FontWeight::Bold, {}, 2); }
constexpr int kIconSize = 12;
}  // namespace

ActionButton::ActionButton(const QString& symbol, const QString& title, QWidget* parent)
    : QPushButton(parent), symbol_(symbol), title_(title) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setFont(actionFont());
  setText(title.toUpper());
  // The accessible name keeps the original case; only the drawn text is in capitals.
  setAccessibleName(title);
}

void ActionButton::setLook(const QString& symbol, const QString& title) {
  symbol_ = symbol;
  title_ = title;
  setText(title.toUpper());
  setAccessibleName(title);
  updateGeometry();
  // setText() does nothing when the text is unchanged, so a change of symbol alone needs this call
  // to be painted.
  update();
}

QSize ActionButton::sizeHint() const {
  const QFontMetrics fm(actionFont());
  // Across: 16 of padding, the 12 icon, a gap of 8, the text and 16 again, so a text 70 wide gives
  // 122. Down: the taller of text and icon plus 10 on each side, so a text 14 high gives 34.
  return {16 + kIconSize + 8 + fm.horizontalAdvance(text()) + 16, 10 + std::max(fm.height(), kIconSize) + 10};
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = design::editorialColor(EditorialColor::Accent, this);
  // Done before anything is drawn, so outline, icon and text all dim together.
  if (!isEnabled()) accent.setAlphaF(0.4);
  // Built from the three channels so that the pressed tint has its own low alpha of 30 out of 255.
  if (isDown()) p.fillRect(rect(), QColor(accent.red(), accent.green(), accent.blue(), 30));
  p.setPen(QPen(accent, 1));
  // A one-pixel pen is centred on its path, so the half-pixel inset puts the outline on whole
  // pixels and keeps it inside the widget.
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  const int y = (height() - kIconSize) / 2;
  const QPixmap icon = design::symbolPixmap(symbol_, accent, kIconSize, devicePixelRatioF());
  // Without an icon its space stays empty and the text does not shift.
  if (!icon.isNull()) p.drawPixmap(QRect(16, y, kIconSize, kIconSize), icon);
  p.setFont(font());
  p.setPen(accent);
  // The text starts at 36, the same padding, icon and gap that sizeHint() adds up.
  p.drawText(QRect(16 + kIconSize + 8, 0, width() - 16 - kIconSize - 8, height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
  // Since the style draws nothing here, keyboard focus needs its own mark: a dotted frame two
  // pixels inside the outline.
  if (hasFocus()) {
    p.setPen(QPen(accent, 1, Qt::DotLine));
    p.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
  }
}

void PaperBackground::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  QFont f = design::editorialFont(11, FontWeight::Medium);
  f.setUnderline(true);
  setFont(f);
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 4, fm.height() + 4};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(design::editorialColor(EditorialColor::InkSecondary, this));
  p.drawText(rect(), Qt::AlignCenter, text());
}

// Moves two indexes inwards over blanks and copies what lies between. The tab is tested by itself
// because Unicode classes it as a control character, not a space separator; a no-break space is
// covered by the category. For "\t ab " the range becomes 2 to 4, giving "ab". A text of blanks
// alone ends with both indexes equal and gives an empty string.
QString trimSpacesAndTabs(const QString& text) {
  auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

EditorialLabel* captionLabel(const QString& text, EditorialColor color, QWidget* parent) {
  return new EditorialLabel(text, design::editorialFont(10, FontWeight::Bold, {}, 2.5), color, parent);
}

// The parent owns the label and the field, while `into` takes the row layout. The fixed label
// width makes the fields of successive rows start at the same x.
QLineEdit* fieldRow(const QString& label, const QString& prompt, QBoxLayout* into, QWidget* parent) {
  auto* row = new QHBoxLayout;
  auto* name = captionLabel(label, EditorialColor::InkSecondary, parent);
  name->setFixedWidth(110);
  auto* field = new QLineEdit(parent);
  field->setFrame(false);
  field->setFont(design::editorialFont(14, FontWeight::Medium, design::FontDesign::Serif));
  field->setPlaceholderText(prompt);
  field->setAccessibleName(label);
  QPalette palette = field->palette();
  palette.setColor(QPalette::PlaceholderText, design::editorialColor(EditorialColor::InkTertiary, parent));
  // A transparent base lets the ground behind the field show through.
  palette.setColor(QPalette::Base, Qt::transparent);
  field->setPalette(palette);
  row->addWidget(name, 0, Qt::AlignBaseline);
  row->addWidget(field, 1, Qt::AlignBaseline);
  into->addLayout(row);
  return field;
}

}  // namespace qm::settings
