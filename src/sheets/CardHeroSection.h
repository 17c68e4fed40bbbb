#pragma once

#include <QWidget>

namespace qm::design {
class EditorialLabel;
class FitTextLabel;
class SymbolView;
}  // namespace qm::design

namespace qm::sheets {

class CardDetailSheet;

// The sheet's title row with its close button.
class CardSheetHeader : public QWidget {
  Q_OBJECT
 public:
  CardSheetHeader(CardDetailSheet& sheet, QWidget* parent = nullptr);
};

// The name and the set, number, rarity and foil line of the printing being edited; follows
// the edit fields as the user types.
class CardHero : public QWidget {
  Q_OBJECT
 public:
  CardHero(CardDetailSheet& sheet, QWidget* parent = nullptr);

 private:
  void refresh();

  CardDetailSheet& sheet_;
  design::FitTextLabel* name_ = nullptr;
  design::SymbolView* reviewMark_ = nullptr;
  design::EditorialLabel* setCode_ = nullptr;
  design::EditorialLabel* number_ = nullptr;
  design::EditorialLabel* rarity_ = nullptr;
  QWidget* foil_ = nullptr;
};

}  // namespace qm::sheets
