/*
 * Small building blocks that the sheets' sections share: a loading row, rules, fonts, a text
 * colour helper and a plain button. They hold no state of their own. Widgets made here belong to
 * the parent passed in, so callers don't delete them.
 */
#include "sheets/SheetPieces.h"

#include <QFrame>
#include <QPushButton>

#include "design/AccentSpinner.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"

#include <QHBoxLayout>

namespace qm::sheets {

using design::EditorialColor;

LoadingRow::LoadingRow(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loadingRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(8);
  // The regular spinner at 0.6 of its size.
  row->addWidget(new design::AccentSpinner(12, this), 0, Qt::AlignVCenter);
  auto* label =
      new design::EditorialLabel(title.toUpper(), captionFont(10, 2), EditorialColor::InkSecondary, this);
  row->addWidget(label, 0, Qt::AlignVCenter);
  // The stretch takes the spare width, which keeps the spinner and the title together at the left.
  row->addStretch(1);
}

QWidget* hairline(QWidget* parent) {
  auto* rule =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, parent);
  rule->setFixedHeight(1);
  rule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return rule;
}

void paintTextIn(QWidget* widget, EditorialColor color) {
  // Only the text roles, so the window colour keeps following the parent.
  QPalette p;
  // The colour is looked up once, for the widget's present theme. It stays as it is until this
  // function is called again.
  const QColor c = design::editorialColor(color, widget);
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  widget->setPalette(p);
}

QFont captionFont(double size, double tracking) {
  return design::editorialFont(size, design::FontWeight::Bold, design::FontDesign::Default, tracking);
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // QPushButton counts as auto-default by itself when it sits in a QDialog, so the flag has to be
  // cleared explicitly.
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
  return line;
}

QFont scaled(QFont font, double factor, bool bold) {
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setBold(bold);
  return font;
}

}  // namespace qm::sheets
