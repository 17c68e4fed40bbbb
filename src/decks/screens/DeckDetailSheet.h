#pragma once

#include "decks/screens/DeckSheetLogic.h"
#include "decks/screens/PageOpener.h"
#include "decks/services/CommanderSpellbookAPI.h"
#include "decks/services/EDHRECAPI.h"
#include "env/Async.h"
#include "model/Deck.h"
#include "model/DeckCoverage.h"

#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QGraphicsOpacityEffect;

namespace qm::app {
class AppEnvironment;
}

namespace qm::decks {

// What the inspector holds of its deck, all of it read and written on the GUI thread.
struct DeckDetailState {
  DeckCoverage coverage;
  bool loading = true;
  std::optional<QString> error;
  bool revealed = false;
  bool materializing = false;
  std::optional<QString> materializeStatus;
  bool syncing = false;
  std::optional<QString> syncStatus;
  bool combosLoading = false;
  std::optional<QString> combosError;
  std::optional<CommanderSpellbookAPI::FindResult> comboResult;
  Enrichment enrichment;
  bool enrichmentLoading = false;
  bool combosExpanded = false;
  bool upgradesExpanded = false;
  bool upgradesLoading = false;
  std::optional<QString> upgradesError;
  std::optional<EDHRECAPI::CommanderPage> upgradesPage;
  QSet<QString> ownedNames;
};

// The deck inspector: art, title, coverage, adding missing copies, the analysis panels and
// the card table of one deck. Its loads land only while it exists; its writes (delete,
// re-fetch, adding copies) run to their end without it and still report `onChanged`.
class DeckDetailSheet : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onClose;
    std::function<void()> onChanged;
  };

  DeckDetailSheet(Deck deck, app::AppEnvironment& env, Actions actions,
                  std::shared_ptr<PageOpener> pageOpener, QWidget* parent = nullptr);
  ~DeckDetailSheet() override;

  const Deck& deck() const { return deck_; }
  const DeckDetailState& state() const { return state_; }

  // The opening: hidden, load, then fade in.
  void start();
  // Reads the coverage again and whatever panel data is still missing; `done` runs once the
  // load has ended (with false when the sheet went away first).
  void load(std::function<void(bool sheetAlive)> done = {});
  void refetchFromSource();
  void materializeIntoLocation();
  // Asks through a message box, then deletes.
  void confirmDelete();
  void requeryCombos();
  void toggleCombos();
  void toggleUpgrades();

 signals:
  void stateChanged();
  // A load has ended.
  void loaded();
  void revealedChanged(bool revealed);

 private:
  using Child = std::function<void()>;
  void startChildren(app::LoadGeneration::Ticket ticket);
  void finishLoad();
  void loadEnrichment(Child done);
  void loadOwnedNames(Child done);
  void loadUpgrades(Child done);
  void loadCombos(Child done);
  void deleteDeck();
  void fetchArt();
  void refresh();

  QWidget* buildContent();
  QWidget* buildHeader();
  QWidget* buildTitleBlock();
  QWidget* buildCoverageMeter();
  QWidget* buildAddToLibraryRow();
  QWidget* buildCountsStrip();

  Deck deck_;
  app::AppEnvironment& env_;
  Actions actions_;
  std::shared_ptr<PageOpener> pageOpener_;
  DeckDetailState state_;
  QSet<QUuid> askedPrintings_;
  QSet<QString> expandedCombos_;
  std::vector<std::function<void(bool)>> waiters_;
  app::LoadGeneration coverageLoads_;
  app::LoadGeneration artLoads_;
  std::optional<QUuid> artId_;
  QPixmap art_;
  double lastRatio_ = 0;

  QScrollArea* scroll_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
};

}  // namespace qm::decks
