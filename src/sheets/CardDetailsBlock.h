#pragma once

#include "catalogue/ScryfallAPI.h"

#include <QWidget>

#include <optional>
#include <tuple>

class QVBoxLayout;

namespace qm::sheets {

class CardDetailSheet;

// Under the image: the catalogue card's mana cost, type line and the row's price, then its
// oracle text; "Loading card details…" while the first card loads; nothing after a failure.
class CardDetailsBlock : public QWidget {
  Q_OBJECT
 public:
  CardDetailsBlock(CardDetailSheet& sheet, QWidget* parent = nullptr);

  // The row's price of one copy as the price line shows it ("$1234.50").
  static QString priceText(double price);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void rebuild();
  QWidget* priceRow(const ScryfallAPI::Card& card);

  CardDetailSheet& sheet_;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* oracle_ = nullptr;
  // What the content was built from: the card, the loading flag, the row's price.
  std::optional<std::tuple<std::optional<ScryfallAPI::Card>, bool, std::optional<double>>> builtFrom_;
};

}  // namespace qm::sheets
