/*
 * Lays out a single-row strip once, in the constructor, and afterwards only reads back from it.
 * The labels are the sole store of the texts, so the accessors return what is displayed, with the
 * title already in upper case.
 */
#include "design/EditorialMasthead.h"

#include <QHBoxLayout>

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"

namespace qm::design {

EditorialMasthead::EditorialMasthead(const QString& title, std::optional<QString> date, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);

  auto* group = new QHBoxLayout;
  group->setSpacing(10);
  auto* dot = new EditorialShape(EditorialShape::Kind::Circle, EditorialColor::Accent, this);
  dot->setFixedSize(8, 8);
  group->addWidget(dot, 0, Qt::AlignVCenter);
  title_ = new EditorialLabel(title.toUpper(), editorialFont(11, FontWeight::Bold, FontDesign::Default, 3),
                              EditorialColor::InkSecondary, this);
  group->addWidget(title_, 0, Qt::AlignVCenter);
  row->addLayout(group);
  // Takes up the spare width, which keeps the title group at the leading edge whether or not a
  // date follows.
  row->addStretch(1);

  if (date) {
    date_ = new EditorialLabel(*date, editorialFont(11, FontWeight::Medium, FontDesign::Monospaced, 2),
                               EditorialColor::InkSecondary, this);
    row->addWidget(date_, 0, Qt::AlignVCenter);
  }
}

QString EditorialMasthead::dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

QString EditorialMasthead::todayText() { return dateText(QDate::currentDate()); }

QString EditorialMasthead::titleText() const { return title_->text(); }

// date_ stays null when the constructor got no date, so a missing date is distinct from an empty
// one.
std::optional<QString> EditorialMasthead::dateLabelText() const {
  if (!date_) return std::nullopt;
  return date_->text();
}

}  // namespace qm::design
