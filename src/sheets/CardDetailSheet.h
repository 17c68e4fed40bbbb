#pragma once

#include "catalogue/ScryfallAPI.h"
#include "env/Async.h"
#include "model/CardRow.h"
#include "sheets/CardDetailState.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QShortcut;

namespace qm::app {
class AppEnvironment;
}

namespace qm::sheets {

// One library row in detail: its catalogue card with image, price and oracle text, the
// edit fields, re-resolve by set code and number, the card's printings with switching and
// adding a copy, the rulings, save and delete, and a guard against losing edits.
//
// GUI thread only. Loads start when the sheet is first shown; each change of the printing
// starts a new generation of the details load and drops what older ones bring. Save,
// delete, add copy and re-resolve run the store on a worker under `working`; one that has
// started finishes and calls its callbacks even when the sheet is gone meanwhile.
class CardDetailSheet : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<void()>;
  using Card = ScryfallAPI::Card;

  static constexpr std::int64_t kPrintingsLimit = 200;
  static constexpr int kMinimumWidth = 360;

  CardDetailSheet(CardRow row, app::AppEnvironment& env, Action onSaved, Action onDeleted, Action onClose,
                  std::int64_t printingsCollapsedCount, QWidget* parent = nullptr);
  ~CardDetailSheet() override;

  const CardRow& row() const { return row_; }
  // A reloaded copy of the same row (another id is ignored): fields the user has not edited
  // follow it, edited ones keep the user's values.
  void setRow(const CardRow& row);

  const CardDetailState& state() const { return state_; }
  const CardEdits& edits() const { return state_.edits; }
  bool isDirty() const { return state_.edits.differFrom(row_); }
  std::int64_t printingsCollapsedCount() const { return printingsCollapsedCount_; }
  // The printings the list shows: all when expanded, else the first collapsed-count.
  std::vector<Card> visiblePrintings() const;
  app::AppEnvironment& env() const { return env_; }

  // --- Edits (the editor's controls) ---
  void setName(const QString& name);
  void setSetCode(const QString& setCode);  // stored as given; the editor upper-cases typing
  void setCollectorNumber(const QString& number);
  void setRarity(const QString& rarity);
  void setQuantity(std::int64_t quantity);
  void setFoil(bool foil);
  void setNeedsReview(bool needsReview);
  void setBoxId(std::int64_t boxId);
  void switchToPrinting(const Card& printing);
  void togglePrintingsExpanded();

  // --- Actions ---
  void requestClose();
  void save();
  void saveAndClose();
  void confirmDelete();  // opens the delete alert
  void deleteRow();
  void reResolve();
  void addCopy(const Card& printing);

  // The open delete alert or unsaved-changes dialog, if any.
  QMessageBox* openDialog() const { return dialog_; }

 signals:
  // isDirty when the sheet is first shown, then on each change (and again after an added
  // copy or a save has called onSaved, so a host that cleared its flag learns it again).
  void dirtyOut(bool dirty);
  // Any change of the row or the state; the sections redraw from it.
  void stateChanged();
  // A details load of the current printing ended (card, rulings and printings).
  void detailsFinished();
  void workingChanged(bool working);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildLayout();
  void changed();
  void setWorking(bool working);
  void setScryfallId(const QUuid& id);
  void reportDirty(bool always);

  using Ticket = app::LoadGeneration::Ticket;
  void startDetailsLoad();
  void loadRulings(const Ticket& ticket, Card card);
  void loadPrintings(const Ticket& ticket, const QUrl& link);
  void finishDetails(const Ticket& ticket);
  // Reloads the owned printings by the edited name, then runs `then` (also when the sheet
  // has gone meanwhile, so an operation can finish with its callbacks).
  void loadOwnedIds(Action then = {});
  void loadBoxes();
  void saveThen(Action afterSuccess);
  static std::function<void(const app::Failure&)> failedInto(QPointer<CardDetailSheet> self);
  void present(QMessageBox* box);

  CardRow row_;
  app::AppEnvironment& env_;
  Action onSaved_;
  Action onDeleted_;
  Action onClose_;
  std::int64_t printingsCollapsedCount_;
  CardDetailState state_;

  bool shown_ = false;
  bool lastDirty_ = false;
  app::LoadGeneration detailsGeneration_;
  Ticket detailsTicket_;
  app::LoadGeneration ownedGeneration_;
  // The details load a re-resolve waits for before it ends `working`.
  std::optional<std::uint64_t> reResolveWaitsFor_;
  QPointer<QMessageBox> dialog_;
  QShortcut* saveShortcut_ = nullptr;
};

}  // namespace qm::sheets
