#pragma once

#include "catalogue/ScryfallAPI.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace qm::sheets {

class CardDetailSheet;

// The card's rulings under "Notes & rulings", in the order received: each comment with its
// mana symbols and its date; a loading row while the first list loads; else "No rulings
// published.".
class RulingsSection : public QWidget {
  Q_OBJECT
 public:
  RulingsSection(CardDetailSheet& sheet, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  CardDetailSheet& sheet_;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  std::vector<QWidget*> comments_;
  std::optional<std::pair<std::vector<ScryfallAPI::Ruling>, bool>> builtFrom_;
};

}  // namespace qm::sheets
