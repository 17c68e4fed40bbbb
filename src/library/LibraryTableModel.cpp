/*
 * Presents the display rows to a table view as text, fonts, alignment and a few extra roles for
 * delegates. The rows arrive already sorted through setRows and are replaced as a whole, while
 * location names come separately through setBoxes and are looked up by id when a cell is drawn.
 * Either can therefore be refreshed without the other.
 */
#include "library/LibraryTableModel.h"

#include "design/EditorialFont.h"

#include <QDateTime>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

namespace qm::library {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

void LibraryTableModel::setRows(DisplayRows rows) {
  // The swap must happen between the two reset calls, because views drop their indexes and
  // selection on a reset and then read the new row count.
  beginResetModel();
  DisplayRows old = std::exchange(rows_, std::move(rows));
  endResetModel();
  // Freeing a hundred thousand rows takes the GUI thread tens of milliseconds: a worker does it.
  (void)QtConcurrent::run([old = std::move(old)] {});
}

void LibraryTableModel::setBoxes(const std::vector<Box>& boxes) {
  boxNames_.clear();
  for (const Box& box : boxes)
    if (!boxNames_.contains(box.id)) boxNames_.insert(box.id, box.name);
  // With no rows the last index would be row -1, so the signal is skipped. Otherwise only the
  // location column is announced, as no other cell uses these names.
  if (!rows_.rows.empty())
    emit dataChanged(index(0, Location), index(rowCount() - 1, Location), {Qt::DisplayRole});
}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.rows.size());
}

int LibraryTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString LibraryTableModel::nameText(const CardRow& row) {
  // The placeholder is for display only; sorting uses the stored name, so unnamed cards sort as
  // empty text.
  return row.name.isEmpty() ? QStringLiteral("(unnamed)") : row.name;
}

QString LibraryTableModel::setNumberText(const CardRow& row) {
  return row.setCode.toUpper() + QLatin1Char(' ') + row.collectorNumber;
}

QString LibraryTableModel::valueText(const CardRow& row) {
  if (!row.priceUSD) return kDash;
  // The value is that of the whole row: four copies at 0.25 give "$1.00". A price of zero shows
  // "$0.00", and only a missing price gives the dash.
  return QString::asprintf("$%.2f", *row.priceUSD * double(row.quantity));
}

QString LibraryTableModel::addedText(const CardRow& row) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(row.firstScannedAt.time_since_epoch());
  // The stored instant is shown in the user's time zone and in the short form of their locale.
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime(), QLocale::ShortFormat);
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
  // An index whose row lies past the end gives an empty value and does not read outside the rows.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CardRow& row = rowAt(index.row());
  switch (role) {
    case RowIdRole:
      return QVariant::fromValue<qint64>(row.id);
    case NeedsReviewRole:
      return row.needsReview;
    case ColorLettersRole: {
      // The letters come in W, U, B, R, G order, one string for each: a green and white card gives
      // "W", "G", and a colourless one an empty list.
      const QString letters = wubrgLetters(row.colorSet());
      QStringList out;
      for (const QChar c : letters) out << QString(c);
      return out;
    }
    case MissingRole:
      // These are the same conditions under which the display text is a dash, so a delegate need
      // not compare texts.
      return (index.column() == Type && !row.primaryType()) || (index.column() == Value && !row.priceUSD);
    case Qt::FontRole:
      // Digits of equal width, aligned right, let the figures line up from row to row.
      if (index.column() == Quantity || index.column() == Value)
        return design::editorialFont(12, design::FontWeight::Regular, design::FontDesign::Monospaced);
      if (index.column() == Added) return design::editorialFont(11);
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == Quantity || index.column() == Value)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
      switch (index.column()) {
        case Name:
          return nameText(row);
        case SetNumber:
          return setNumberText(row);
        case Type:
          return row.primaryType().value_or(kDash);
        case Rarity:
          return capitalized(row.rarity);
        case Quantity:
          return QString::number(row.quantity);
        case Value:
          return valueText(row);
        case Location:
          // A row whose location is not in the current list shows a question mark.
          return boxNames_.value(row.boxId, QStringLiteral("?"));
        case Added:
          return addedText(row);
      }
      return {};
  }
  return {};
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  // The titles are looked up by column number, so their order must follow that of the columns.
  static const char* titles[ColumnCount] = {"Name", "Set / #", "Type",     "Rarity",
                                            "Qty",  "Value",   "Location", "Added"};
  return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

std::optional<LibrarySort::Key> LibraryTableModel::sortKeyOf(int column) {
  switch (column) {
    case Name:
      return LibrarySort::Key::name;
    case Rarity:
      return LibrarySort::Key::rarity;
    case Value:
      return LibrarySort::Key::value;
    case Added:
      return LibrarySort::Key::added;
    // The other columns have no sort key. The lastScanned key belongs to no column, so this
    // function does not return it.
    default:
      return std::nullopt;
  }
}

}  // namespace qm::library
