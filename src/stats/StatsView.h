#pragma once

#include "database/CardStore.h"
#include "env/Async.h"
#include "model/CardRow.h"
#include "stats/StatsSource.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QVBoxLayout;

namespace qm {
class ManaSymbolCache;
}
namespace qm::app {
class AppEnvironment;
}
namespace qm::design {
class EditorialLabel;
class EditorialShape;
class FitTextLabel;
}  // namespace qm::design

namespace qm::stats {

class DistributionCard;
class RevealBox;
class RollingFigure;

// What the screen shows, as the nine reads deliver it.
struct StatsState {
  CardStore::LibrarySummary summary;
  std::vector<CardStore::Bucket> byRarity;
  std::vector<CardStore::Bucket> bySet;
  std::vector<CardStore::Bucket> byLocation;
  std::vector<CardStore::Bucket> byColor;
  std::vector<CardStore::Bucket> byType;
  bool colorsNeedReimport = false;
  bool typesNeedReimport = false;
  std::vector<CardRow> topValuable;
};

// The statistics screen: the library's value, totals, distributions, sets, locations and
// most valuable cards. Every load runs the nine reads at once on the I/O pool and applies
// them in a fixed order; the page comes in with a staggered entrance after the first load
// and is updated in place afterwards. A load whose summary fails shows the failure instead
// of an empty library.
class StatsView : public QWidget {
  Q_OBJECT
 public:
  // The reads in the order their results are applied.
  enum class Read { summary, rarity, sets, locations, colors, types, colorsProbe, typesProbe, topValuable };
  static constexpr int kReads = 9;

  explicit StatsView(app::AppEnvironment& env, QWidget* parent = nullptr);
  StatsView(std::shared_ptr<StatsSource> source, ManaSymbolCache* symbols, QWidget* parent = nullptr);
  ~StatsView() override;

  // Starts a load; one still running is superseded and its results dropped.
  void load();

  const StatsState& state() const { return state_; }
  bool isLoading() const { return loading_; }
  bool isRevealed() const { return revealed_; }
  int entranceRuns() const { return entranceRuns_; }
  bool isEntranceRunning() const;
  // Results that came early and wait for an earlier one; results of superseded loads dropped.
  int resultsWaiting() const;
  int droppedResults() const { return dropped_; }
  bool showsError() const;
  QString errorText() const;
  // The line under the masthead naming the first failed read; empty when none shows.
  QString errorLineText() const;

  QPushButton* refreshButton() const { return refresh_; }
  DistributionCard* distribution() const { return distribution_; }
  QString valueText() const;
  QString countText() const;
  QString tileValue(int index) const;
  QString tileCaption(int index) const;  // empty when the tile has none
  QString footerText() const;
  QString badgeText() const;
  // The element boxes of the entrance, top to bottom.
  std::vector<const RevealBox*> revealBoxes() const;

 signals:
  void resultApplied(qm::stats::StatsView::Read read);
  void loadFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Arrival {
    std::function<void()> apply;
    std::optional<QString> failure;
  };
  template <typename T>
  void start(Read read, const app::LoadGeneration::Ticket& ticket, std::function<T()> work, T fallback,
             std::function<void(T)> apply);
  void arrive(Read read, Arrival arrival);
  void finish();
  void build();
  void showSummary();
  void showTiles();
  void showSets();
  void showLocations();
  void showDistribution();
  void showTopValuable();
  void showBadge();
  void reveal();

  std::shared_ptr<StatsSource> source_;
  ManaSymbolCache* symbols_ = nullptr;
  StatsState state_;
  app::LoadGeneration generation_;
  std::array<std::optional<Arrival>, kReads> arrivals_;
  int nextToApply_ = 0;
  std::optional<QString> firstFailure_;
  bool summaryFailed_ = false;
  bool loading_ = false;
  bool revealed_ = false;
  int entranceRuns_ = 0;
  int dropped_ = 0;
  bool incomplete_ = false;

  QPushButton* refresh_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* errorPanel_ = nullptr;
  QLabel* errorPanelText_ = nullptr;
  design::EditorialLabel* errorLine_ = nullptr;
  RollingFigure* value_ = nullptr;
  RollingFigure* count_ = nullptr;
  std::array<design::FitTextLabel*, 4> tileValues_{};
  design::EditorialLabel* topSetCaption_ = nullptr;
  design::EditorialLabel* footer_ = nullptr;
  design::EditorialLabel* badge_ = nullptr;
  QWidget* badgeDot_ = nullptr;
  DistributionCard* distribution_ = nullptr;
  QVBoxLayout* setList_ = nullptr;
  QVBoxLayout* locationList_ = nullptr;
  QVBoxLayout* valuableList_ = nullptr;
  std::vector<RevealBox*> boxes_;
  QPointer<QParallelAnimationGroup> entrance_;
};

}  // namespace qm::stats
