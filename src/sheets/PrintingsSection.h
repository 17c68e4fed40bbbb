#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace qm::design {
class EditorialLabel;
class InkButton;
}  // namespace qm::design

namespace qm::sheets {

class CardDetailSheet;
class LoadingRow;
class PrintingRow;

// The card's printings under "All printings": a loading row, "No printings loaded.", or the
// rows (the first few until expanded) and the show-all toggle. Rows are kept by printing id
// while the list collapses, expands and reloads, so each keeps its hover state.
class PrintingsSection : public QWidget {
  Q_OBJECT
 public:
  PrintingsSection(CardDetailSheet& sheet, QWidget* parent = nullptr);

  // The rows shown, in order.
  std::vector<PrintingRow*> visibleRows() const { return shownRows_; }
  design::InkButton* toggle() const { return toggle_; }
  // "SHOW ALL 5 PRINTINGS" or "SHOW FEWER".
  static QString toggleText(bool expanded, std::size_t count);

 private:
  void refresh();
  PrintingRow* rowFor(const QUuid& id);

  CardDetailSheet& sheet_;
  QVBoxLayout* rows_ = nullptr;
  LoadingRow* loading_ = nullptr;
  design::EditorialLabel* empty_ = nullptr;
  design::InkButton* toggle_ = nullptr;
  QHash<QUuid, PrintingRow*> byId_;
  std::vector<PrintingRow*> shownRows_;
};

}  // namespace qm::sheets
