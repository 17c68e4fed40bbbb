/*
 * Shows the library's totals as large figures above small captions. The constructor creates the
 * label pairs and keeps the figures in values_, which show later fills by position, so the
 * captions and the texts in show must stay in the same order.
 */
#include "library/LibrarySummaryStrip.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "library/LibraryFilters.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm::library {

LibrarySummaryStrip::LibrarySummaryStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("summaryStrip"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  // The labels are children of the strip, which deletes them; values_ only points to them.
  for (const char* label : {"Total cards", "Rows", "Distinct names", "Locations", "Total value"}) {
    auto* pair = new QVBoxLayout;
    pair->setSpacing(1);
    auto* value =
        new design::EditorialLabel(QStringLiteral("0"), design::editorialFont(20, design::FontWeight::Bold),
                                   design::EditorialColor::Ink, this);
    pair->addWidget(value);
    pair->addWidget(new design::EditorialLabel(QString::fromUtf8(label), design::editorialFont(11),
                                               design::EditorialColor::InkSecondary, this));
    row->addLayout(pair);
    values_.push_back(value);
  }
  row->addStretch(1);
  // Running the empty totals through show gives the last figure its currency form from the start,
  // in place of the plain "0".
  show({}, 0);
}

void LibrarySummaryStrip::show(const CardStore::LibrarySummary& summary, std::int64_t locations) {
  const QString texts[] = {formatCount(summary.totalCards), formatCount(summary.totalRows),
                           formatCount(summary.distinctNames), formatCount(locations),
                           formatUSD(summary.totalValueUSD)};
  // The loop runs over the labels, so texts needs at least as many entries as there are captions.
  for (std::size_t i = 0; i < values_.size(); ++i) values_[i]->setText(texts[i]);
}

QStringList LibrarySummaryStrip::values() const {
  QStringList out;
  for (const QLabel* label : values_) out << label->text();
  return out;
}

}  // namespace qm::library
