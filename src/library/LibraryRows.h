#pragma once

#include "database/CardStore.h"
#include "library/LibraryFilters.h"
#include "model/Box.h"
#include "model/CardRow.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

namespace qm {
class BoxStore;
}

namespace qm::library {

// The table's sort: a column's key ascending or descending, or, before the user clicks a
// header, the newest scan first.
struct LibrarySort {
  enum class Key { lastScanned, name, rarity, value, added };
  Key key = Key::lastScanned;
  bool ascending = false;
  bool operator==(const LibrarySort&) const = default;
};

// Rows in the order the table shows them, with what finding a row by id needs. Built on a
// worker; the GUI thread only swaps it in.
struct DisplayRows {
  // The rows of the reload after the client filters, in the store's order; re-sorts start here.
  std::shared_ptr<const std::vector<CardRow>> filtered = std::make_shared<std::vector<CardRow>>();
  std::vector<CardRow> rows;  // sorted
  QHash<std::int64_t, int> indexOfId;
  LibrarySort sort;

  std::optional<int> indexOf(std::int64_t id) const;
};

// The sort of `filtered` for display; text keys by collation keys made once per row.
DisplayRows sortRows(std::shared_ptr<const std::vector<CardRow>> filtered, LibrarySort sort);

// One reload's results. The rows' failure is kept, the others' are not: a failed summary
// or location query keeps what the screen shows.
struct ReloadResult {
  std::optional<DisplayRows> rows;
  std::exception_ptr rowsError;
  std::optional<CardStore::LibrarySummary> summary;
  std::optional<std::vector<Box>> boxes;
};

// The whole reload, on a worker: the query the filters choose, the client filters, the
// display sort, then the summary and the locations.
ReloadResult runReload(CardStore& cards, BoxStore& boxes, const LibraryFilters& filters, LibrarySort sort);

}  // namespace qm::library
