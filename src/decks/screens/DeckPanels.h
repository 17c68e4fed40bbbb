#pragma once

#include "decks/screens/DeckKit.h"
#include "decks/screens/PageOpener.h"
#include "decks/services/BracketAnalyzer.h"
#include "decks/services/CommanderSpellbookAPI.h"
#include "decks/services/DeckAnalysis.h"
#include "decks/services/EDHRECAPI.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The analysis panels of the deck inspector, each drawn from the sheet's data. They hold no
// data of their own; folding and the steps of a combo call back into the sheet.
namespace qm::decks {

QWidget* bracketPanel(const BracketAssessment& assessment, std::optional<qint64> includedCombos);

// One column of the mana curve; `barHeight` is the accent bar's height once laid out.
class CurveBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int barHeight READ barHeight)
 public:
  CurveBar(int index, std::int64_t count, std::int64_t max, QWidget* parent = nullptr);
  int barHeight() const { return barHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t count_;
  int barHeight_;
};

QWidget* curvePanel(const ManaCurve& curve, bool loadingMark);
QWidget* rolePanel(const DeckRoleBreakdown& breakdown, const std::optional<QString>& format);
QColor roleColor(DeckRole role, const QWidget* widget = nullptr);

struct UpgradesData {
  bool expanded = false;
  bool loading = false;
  std::optional<QString> error;
  std::optional<EDHRECAPI::CommanderPage> page;
  QSet<QString> deckNames;
  QSet<QString> ownedNames;
};
QWidget* upgradesPanel(const UpgradesData& data, std::function<void()> toggle);

struct CombosData {
  bool expanded = false;
  bool loading = false;
  std::optional<QString> error;
  std::optional<CommanderSpellbookAPI::FindResult> result;
  QString siteBaseURL;
};
struct CombosActions {
  std::function<void()> toggle;
  std::function<void()> refresh;
  // Whether a combo's steps are shown, and showing or hiding them.
  std::function<bool(const QString& comboId)> isExpanded;
  std::function<void(const QString& comboId)> toggleSteps;
  std::shared_ptr<PageOpener> pageOpener;
};
QWidget* combosPanel(const CombosData& data, const CombosActions& actions);

// One combo: features, pieces, steps, popularity and the link to its page.
class ComboRow : public QWidget {
  Q_OBJECT
 public:
  ComboRow(const CommanderSpellbookAPI::Combo& combo, bool expanded, const QString& siteBaseURL,
           std::shared_ptr<PageOpener> opener, std::function<void()> toggleSteps, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qm::decks
