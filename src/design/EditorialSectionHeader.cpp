/*
 * Assembles a header row from three labels and a thin shape, all bottom-aligned, and then only
 * reads from them. Width is settled by the size policies: the title is fixed at its hint while the
 * rule may shrink to nothing, so a narrow row costs the rule first.
 */
#include "design/EditorialSectionHeader.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"

namespace qm::design {

EditorialSectionHeader::EditorialSectionHeader(const QString& number, const QString& title, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);

  // Bottom alignment stands in for baseline alignment: the three texts differ little in descent.
  number_ = new EditorialLabel(number, editorialFont(20, FontWeight::Heavy, FontDesign::Monospaced, 1.5),
                               EditorialColor::Accent, this);
  row->addWidget(number_, 0, Qt::AlignBottom);
  auto* slash = new EditorialLabel(QStringLiteral("/"), editorialFont(18), EditorialColor::InkTertiary, this);
  row->addWidget(slash, 0, Qt::AlignBottom);

  const QFont titleFont = editorialFont(13, FontWeight::Bold, FontDesign::Default, 3);
  title_ = new EditorialLabel(title.toUpper(), titleFont, EditorialColor::Ink, this);
  title_->setWordWrap(false);
  // A fixed horizontal policy holds the title at its size hint; a shrinkable one would let the row
  // clip it.
  title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(title_, 0, Qt::AlignBottom);
  row->addStretch(1);

  // The rule sits on the title's baseline, as a shape on a baseline-aligned row does.
  auto* ruleBox = new QVBoxLayout;
  // The title's baseline lies one descent above the row's bottom edge, so an equal margin here,
  // with the stretch pressing the rule down onto it, lines the two up. The metrics must come from
  // the same font as the title.
  ruleBox->setContentsMargins(0, 0, 0, QFontMetrics(titleFont).descent());
  rule_ = new EditorialShape(EditorialShape::Kind::Rectangle, EditorialColor::Rule, this);
  rule_->setFixedHeight(1);
  rule_->setMinimumWidth(0);
  rule_->setMaximumWidth(280);
  rule_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ruleBox->addStretch(1);
  ruleBox->addWidget(rule_);
  row->addLayout(ruleBox, 1);
}

QString EditorialSectionHeader::numberText() const { return number_->text(); }

QString EditorialSectionHeader::titleText() const { return title_->text(); }

const QWidget* EditorialSectionHeader::rule() const { return rule_; }

}  // namespace qm::design
