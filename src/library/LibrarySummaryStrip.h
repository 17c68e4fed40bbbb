#pragma once

#include "database/CardStore.h"

#include <QWidget>

class QLabel;

namespace qm::library {

// Five totals in a row: cards, rows, distinct names, locations and the library's value.
class LibrarySummaryStrip : public QWidget {
  Q_OBJECT
 public:
  explicit LibrarySummaryStrip(QWidget* parent = nullptr);
  void show(const CardStore::LibrarySummary& summary, std::int64_t locations);
  // The value texts, in order, for tests and the screenshot check.
  QStringList values() const;

 private:
  std::vector<QLabel*> values_;
};

}  // namespace qm::library
