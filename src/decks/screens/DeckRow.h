#pragma once

#include "decks/screens/DeckKit.h"
#include "model/Deck.h"
#include "model/DeckCoverage.h"

#include <optional>

class QVariantAnimation;

namespace qm::design {
class EditorialLabel;
class FitTextLabel;
}  // namespace qm::design

namespace qm::decks {

// One deck of the list: rank, name with format and sideboard badges, the coverage bar and
// the card count. The whole row is a button; hovering shows the surface and an accent bar.
class DeckRow : public ClickArea {
  Q_OBJECT
 public:
  DeckRow(const Deck& deck, int rank, std::optional<DeckCoverage> coverage, QWidget* parent = nullptr);

  const Deck& deck() const { return deck_; }
  // Coverage arrives at the end of a load; the bar slides to the new ratio.
  void setCoverage(std::optional<DeckCoverage> coverage);
  void setRank(int rank);

  // "%02d" of a rank.
  static QString rankText(int rank);
  // The card count a row shows: the main deck when it has cards, else every board.
  static qint64 cardCount(const DeckCoverage& coverage);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyHover(bool hovering);

  Deck deck_;
  std::optional<DeckCoverage> coverage_;
  design::EditorialLabel* rank_;
  design::FitTextLabel* name_;
  design::EditorialLabel* side_;
  CoverageBar* bar_;
  design::EditorialLabel* count_;
  QVariantAnimation* hoverBar_;
  double hoverWidth_ = 0;
};

}  // namespace qm::decks
