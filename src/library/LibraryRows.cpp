/*
 * Turns stored cards into the ordered rows a table displays. runReload fetches by the query the
 * filters choose, drops the rows that fail them and passes the rest to sortRows, which copies them
 * in display order and indexes them by id. The filtered list stays shared and unchanged beside the
 * sorted copy, so sortRows can be run on it again without a new fetch.
 */
#include "library/LibraryRows.h"

#include "database/BoxStore.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace qm::library {

std::optional<int> DisplayRows::indexOf(std::int64_t id) const {
  const auto it = indexOfId.constFind(id);
  if (it == indexOfId.constEnd()) return std::nullopt;
  return *it;
}

namespace {

// Sorts positions instead of rows, so no card is moved while comparing. The sort is stable: rows
// with equal keys stay in the store's order.
template <typename Less>
std::vector<int> orderBy(std::size_t n, Less less) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

std::vector<int> textOrder(const std::vector<CardRow>& rows, QString CardRow::*field, bool ascending) {
  // As people compare names: letter case aside, digits by their value.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  std::vector<QCollatorSortKey> keys;
  keys.reserve(rows.size());
  // Folded first: under the C locale the collator compares code points, upper case first.
  for (const CardRow& row : rows) keys.push_back(collator.sortKey((row.*field).toCaseFolded()));
  return orderBy(rows.size(), [&](int a, int b) {
    const int c = keys[a].compare(keys[b]);
    // Descending swaps the comparison and does not negate it, since a negated one would put equal
    // keys before each other, which the sort does not allow. Equal names therefore keep the
    // store's order in both directions.
    return ascending ? c < 0 : c > 0;
  });
}

}  // namespace

DisplayRows sortRows(std::shared_ptr<const std::vector<CardRow>> filtered, LibrarySort sort) {
  const std::vector<CardRow>& rows = *filtered;
  const bool up = sort.ascending;
  std::vector<int> order;
  switch (sort.key) {
    case LibrarySort::Key::name:
      order = textOrder(rows, &CardRow::name, up);
      break;
    case LibrarySort::Key::rarity:
      // Rarity is ordered as text, not by scarcity: ascending gives common, mythic, rare,
      // uncommon.
      order = textOrder(rows, &CardRow::rarity, up);
      break;
    case LibrarySort::Key::value: {
      std::vector<double> values;
      values.reserve(rows.size());
      for (const CardRow& row : rows) values.push_back(row.lineValueUSD());
      // Values 5, 2, 5 sorted descending give positions 0, 2, 1.
      order = orderBy(rows.size(),
                      [&](int a, int b) { return up ? values[a] < values[b] : values[a] > values[b]; });
      break;
    }
    case LibrarySort::Key::added:
      order = orderBy(rows.size(), [&](int a, int b) {
        return up ? rows[a].firstScannedAt < rows[b].firstScannedAt
                  : rows[a].firstScannedAt > rows[b].firstScannedAt;
      });
      break;
    case LibrarySort::Key::lastScanned:
      order = orderBy(rows.size(), [&](int a, int b) {
        return up ? rows[a].lastScannedAt < rows[b].lastScannedAt
                  : rows[a].lastScannedAt > rows[b].lastScannedAt;
      });
      break;
  }
  DisplayRows out;
  out.filtered = filtered;
  out.sort = sort;
  out.rows.reserve(rows.size());
  out.indexOfId.reserve(qsizetype(rows.size()));
  for (int i : order) {
    // The size before the push is the position the row is about to take, so the insert must come
    // first.
    out.indexOfId.insert(rows[i].id, int(out.rows.size()));
    out.rows.push_back(rows[i]);
  }
  return out;
}

ReloadResult runReload(CardStore& cards, BoxStore& boxes, const LibraryFilters& filters, LibrarySort sort) {
  ReloadResult result;
  // Each of the three parts has its own try, so a failure in one does not stop the others.
  // Afterwards either rows or rowsError is set.
  try {
    const LibraryFilters::Query query = filters.query();
    std::vector<CardRow> fetched;
    switch (query.kind) {
      case LibraryFilters::Query::Kind::reviewQueue:
        fetched = cards.reviewQueue(query.limit);
        break;
      case LibraryFilters::Query::Kind::search:
        fetched = cards.search(query.text);
        break;
      case LibraryFilters::Query::Kind::recent:
        fetched = cards.recentRows(query.limit);
        break;
    }
    auto kept = std::make_shared<std::vector<CardRow>>();
    kept->reserve(fetched.size());
    for (CardRow& row : fetched)
      if (filters.passes(row)) kept->push_back(std::move(row));
    // The list is complete here and is handed on as const, so it can be shared between threads
    // without a lock.
    result.rows = sortRows(std::move(kept), sort);
  } catch (...) {
    result.rowsError = std::current_exception();
  }
  // On failure the summary stays empty, which tells the receiver that there is nothing new to
  // show; the locations below work alike.
  try {
    result.summary = cards.librarySummary();
  } catch (...) {
  }
  try {
    result.boxes = boxes.listBoxes();
  } catch (...) {
  }
  return result;
}

}  // namespace qm::library
