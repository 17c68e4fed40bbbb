/*
 * Builds the rows of the statistics lists: sets, locations and the most valuable cards. Each
 * public row function takes an empty frame from framedRow, fills its content layout and returns
 * the finished widget, with no link back to the data. A changed bucket or card therefore needs a
 * new row. Parts that carry data get object names such as \"title\", \"count\" and \"value\", by
 * which they can be found inside a row.
 */
#include "stats/StatsRows.h"

#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolView.h"
#include "stats/StatsWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm::stats {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

// The name becomes the object name, not visible text. The parent owns the label.
EditorialLabel* label(const QString& name, const QString& text, const QFont& font, EditorialColor color,
                      QWidget* parent) {
  auto* l = new EditorialLabel(text, font, color, parent);
  l->setObjectName(name);
  return l;
}

// A row of content over a hairline; returns the row and its content layout.
std::pair<QWidget*, QHBoxLayout*> framedRow(int verticalMargin, int spacing, QWidget* parent) {
  // The margins go on the content layout and not on the column, so the hairline runs along the
  // very bottom of the row at full width.
  auto* row = new QWidget(parent);
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* content = new QHBoxLayout;
  content->setContentsMargins(0, verticalMargin, 0, verticalMargin);
  content->setSpacing(spacing);
  column->addLayout(content);
  column->addWidget(hairline(row));
  return {row, content};
}

// Count and value of a bucket, right-aligned in 84.
QWidget* bucketFigures(const CardStore::Bucket& bucket, QWidget* parent) {
  auto* box = new QWidget(parent);
  // The fixed width keeps the figures of successive rows in one column, whatever the length of the
  // title beside them.
  box->setFixedWidth(84);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* count = label("count", QString::number(bucket.count),
                      editorialFont(16, FontWeight::Heavy, FontDesign::Serif), EditorialColor::Ink, box);
  count->setAlignment(Qt::AlignRight);
  column->addWidget(count);
  // Inter's digits differ in width; this figure keeps them in equal cells.
  auto* value = new DigitCellLabel(design::compactUSD(bucket.valueUSD), editorialFont(11, FontWeight::Medium),
                                   EditorialColor::InkSecondary, Qt::AlignRight, box);
  value->setObjectName(QStringLiteral("value"));
  column->addWidget(value);
  return box;
}

// A name on at most two lines, the row growing for the second.
EditorialLabel* wrappingTitle(const QString& name, const QString& text, const QFont& font, QWidget* parent) {
  auto* title = label(name, text, font, EditorialColor::Ink, parent);
  title->setWordWrap(true);
  // Two line heights plus 2 of slack. Wrapping alone would let a long name grow the row without
  // limit.
  title->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
  title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return title;
}

}  // namespace

// Pads to two digits with a zero: 3 gives \"03\", 12 gives \"12\", and 120 stays \"120\".
QString rankText(int rank) { return QStringLiteral("%1").arg(rank, 2, 10, QLatin1Char('0')); }

// Quantity and price of a single copy; a card without a price counts as 0 here, as it does in the
// total of valuableRow.
QString quantityLine(const CardRow& row) {
  return QStringLiteral("×") + QString::number(row.quantity) + QStringLiteral("  ·  ") +
         design::compactUSD(row.priceUSD.value_or(0));
}

// The position counts from 0 and the shown rank from 1. Rank and figures are aligned to the top,
// so they stay beside the first line when the title wraps to a second.
QWidget* setRow(int position, const CardStore::Bucket& bucket, QWidget* parent) {
  auto [row, content] = framedRow(11, 12, parent);
  auto* rank =
      label("rank", rankText(position + 1), editorialFont(11, FontWeight::Medium, FontDesign::Monospaced),
            EditorialColor::InkTertiary, row);
  rank->setFixedWidth(22);
  rank->setContentsMargins(0, 4, 0, 0);
  content->addWidget(rank, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  // A bucket without a display name shows its key as the title, and the same key appears again as
  // the code below.
  texts->addWidget(wrappingTitle("title", bucket.displayName.value_or(bucket.key),
                                 editorialFont(16, FontWeight::Heavy, FontDesign::Serif), row));
  texts->addWidget(label("code", bucket.key, editorialFont(9, FontWeight::Bold, FontDesign::Monospaced, 2),
                         EditorialColor::InkTertiary, row));
  content->addLayout(texts, 1);
  auto* figures = bucketFigures(bucket, row);
  figures->setContentsMargins(0, 2, 0, 0);
  content->addWidget(figures, 0, Qt::AlignTop);
  return row;
}

// A location has no rank or code: its key is the title itself, shown as it is written.
QWidget* locationRow(const CardStore::Bucket& bucket, QWidget* parent) {
  auto [row, content] = framedRow(12, 12, parent);
  content->addWidget(
      wrappingTitle("title", bucket.key, editorialFont(16, FontWeight::Semibold, FontDesign::Serif), row), 1,
      Qt::AlignTop);
  content->addWidget(bucketFigures(bucket, row), 0, Qt::AlignTop);
  return row;
}

QWidget* valuableRow(int position, const CardRow& card, QWidget* parent) {
  // The first card is set apart by size and colour alone: margins of 22 against 14, a name of 26
  // against 19, a value of 30 against 22, and an accent rank. The structure is the same for all
  // positions.
  const bool first = position == 0;
  auto [row, content] = framedRow(first ? 22 : 14, 18, parent);
  auto* rank =
      label("rank", rankText(position + 1), editorialFont(13, FontWeight::Medium, FontDesign::Monospaced, 1),
            first ? EditorialColor::Accent : EditorialColor::InkTertiary, row);
  rank->setFixedWidth(30);
  content->addWidget(rank, 0, Qt::AlignBaseline);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  // The name has no stretch of its own. The stretch added after the optional foil mark takes the
  // spare width, which keeps the mark right beside the name and not at the far edge.
  nameRow->addWidget(
      label("name", card.name.isEmpty() ? QStringLiteral("(unnamed)") : card.name,
            editorialFont(first ? 26 : 19, FontWeight::Heavy, FontDesign::Serif), EditorialColor::Ink, row),
      0, Qt::AlignVCenter);
  if (card.foil) {
    auto* foil = new design::SymbolView(QStringLiteral("sparkles"), 12, EditorialColor::Accent, row);
    foil->setObjectName(QStringLiteral("foil"));
    nameRow->addWidget(foil, 0, Qt::AlignVCenter);
  }
  nameRow->addStretch(1);
  texts->addLayout(nameRow);
  texts->addWidget(label("line",
                         card.setCode.toUpper() + QStringLiteral(" · ") + card.collectorNumber +
                             QStringLiteral(" · ") + card.rarity.toUpper(),
                         editorialFont(10, FontWeight::Bold, FontDesign::Default, 2),
                         EditorialColor::InkSecondary, row));
  content->addLayout(texts, 1);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  const double unit = card.priceUSD.value_or(0);
  auto* value =
      label("value", design::compactUSD(unit * double(card.quantity)),
            editorialFont(first ? 30 : 22, FontWeight::Heavy, FontDesign::Serif), EditorialColor::Ink, row);
  value->setAlignment(Qt::AlignRight);
  figures->addWidget(value);
  auto* unitLine =
      label("unit", quantityLine(card), editorialFont(10, FontWeight::Medium, FontDesign::Monospaced, 0.5),
            EditorialColor::InkSecondary, row);
  unitLine->setAlignment(Qt::AlignRight);
  figures->addWidget(unitLine);
  // Added without stretch, so the texts, which have a stretch of 1, take the remaining width and
  // the figures end at the right edge.
  content->addLayout(figures);
  return row;
}

}  // namespace qm::stats
