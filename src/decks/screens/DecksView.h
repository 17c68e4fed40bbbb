#pragma once

#include "decks/screens/DeckDetailSheet.h"
#include "decks/screens/DeckImportSheet.h"
#include "decks/screens/PageOpener.h"
#include "env/Async.h"
#include "model/Deck.h"
#include "model/DeckCoverage.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSplitter;
class QVBoxLayout;
class QGraphicsOpacityEffect;

namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class EditorialLabel;
}

namespace qm::decks {

class DeckRow;

// The Decks tab: every imported deck with its coverage by the library, the two counters,
// the import sheet and the inspector of one deck in a trailing pane. Loads when shown and
// whenever a sheet reports a change; a load overtaken by a newer one is dropped.
class DecksView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::shared_ptr<PageOpener> pageOpener;  // the desktop's by default
  };

  explicit DecksView(app::AppEnvironment& env, QWidget* parent = nullptr);
  DecksView(app::AppEnvironment& env, Options options, QWidget* parent = nullptr);
  ~DecksView() override;

  void reload();

  const std::vector<Deck>& decks() const { return decks_; }
  const std::map<std::int64_t, DeckCoverage>& coverages() const { return coverages_; }
  // Decks whose coverage ratio reaches the full-coverage threshold.
  int fullyCoveredDecks() const;
  bool revealed() const { return revealed_; }

  void openImportSheet();
  DeckImportSheet* importSheet() const { return importSheet_; }
  void openDeck(const Deck& deck);
  void closeInspector();
  DeckDetailSheet* detailSheet() const { return detailSheet_; }
  std::optional<std::int64_t> detailDeckId() const;
  QSplitter* splitter() const { return splitter_; }
  QList<DeckRow*> rows() const;

 signals:
  // A load has listed its decks; their coverage follows.
  void listed();
  // A load has stored its coverage map (or its empty list).
  void reloaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void applyDecks(std::vector<Deck> decks);
  void applyCoverages(std::map<std::int64_t, DeckCoverage> coverages);
  void reveal();
  void updateCounters();
  // What the sheets call when they changed the decks; safe after this view is gone.
  std::function<void()> reloadAction();

  app::AppEnvironment& env_;
  Options options_;
  std::vector<Deck> decks_;
  std::map<std::int64_t, DeckCoverage> coverages_;
  std::optional<Deck> detailDeck_;
  bool revealed_ = false;
  app::LoadGeneration loads_;

  QSplitter* splitter_ = nullptr;
  QWidget* headline_ = nullptr;
  QGraphicsOpacityEffect* headlineOpacity_ = nullptr;
  design::EditorialLabel* decksCount_ = nullptr;
  design::EditorialLabel* coveredCount_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* inspector_ = nullptr;
  QPointer<DeckImportSheet> importSheet_;
  QPointer<DeckDetailSheet> detailSheet_;
};

}  // namespace qm::decks
