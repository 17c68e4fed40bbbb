#pragma once

#include "env/Async.h"
#include "model/Box.h"
#include "model/RecognizedCard.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

namespace qm::design {
class AccentSpinner;
}

namespace qm::sheets {

class RadioPrintingRow;
class SheetServices;

// The sheets' pauses; tests shorten them.
struct SheetTimings {
  std::chrono::milliseconds searchPause{200};
  std::chrono::milliseconds bannerLife{4000};
};

// Adds a card by hand: a name typed in part, a suggested name picked, one of its printings,
// quantity, foil and location, then "Add to library". Every catalogue and store call runs on
// a worker; a search or name pick overtaken by a newer one is dropped when it returns.
class ManualAddCardSheet : public QDialog {
  Q_OBJECT
 public:
  using Action = std::function<void()>;

  using Timings = SheetTimings;

  struct State {
    QString query;
    QStringList nameMatches;
    std::optional<QString> pickedName;
    std::vector<RecognizedCard> printings;
    std::optional<RecognizedCard> pickedPrinting;
    std::vector<Box> boxes;
    std::optional<std::int64_t> pickedBoxId;
    int quantity = 1;
    bool foil = false;
    bool loadingNames = false;
    bool loadingPrintings = false;
    bool working = false;
    std::optional<QString> error;
    std::optional<QString> status;
  };

  static constexpr std::int64_t kSuggestionLimit = 25;
  static constexpr std::int64_t kPrintingLimit = 50;

  ManualAddCardSheet(std::shared_ptr<SheetServices> services, Action onAdded, Action onClose,
                     QWidget* parent = nullptr, Timings timings = {});
  ~ManualAddCardSheet() override;

  const State& state() const { return state_; }

  void pickName(const QString& name);
  void pickPrinting(const RecognizedCard& printing);
  void changeCard();
  void pickBox(std::optional<std::int64_t> boxId);
  void addToLibrary();
  // What the presenter's onClose does: hides the sheet and frees it once no add is running,
  // so an add that ends later still reaches onAdded.
  void closeWhenIdle();
  // Whether the location load of the opening has ended.
  bool boxesLoaded() const { return boxesLoaded_; }

  // The banner text for an add of `quantity` copies to `boxId` (none: Unassigned).
  static QString bannerText(const RecognizedCard& printing, int quantity, std::optional<std::int64_t> boxId,
                            const std::vector<Box>& boxes);

 signals:
  void stateChanged();
  void searchFinished();
  void printingsFinished();
  void addFinished();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void queryChanged(const QString& text);
  void runSearch();
  void loadBoxes();
  void render();
  void rebuildSuggestions();
  void rebuildPrintings();
  void addEnded();

  std::shared_ptr<SheetServices> services_;
  Action onAdded_;
  Action onClose_;
  Timings timings_;
  State state_;

  app::LoadGeneration searchGeneration_;
  app::LoadGeneration pickGeneration_;
  QTimer searchTimer_;
  bool shown_ = false;
  bool boxesLoaded_ = false;
  bool boxChosenByUser_ = false;
  int pendingAdds_ = 0;
  bool deleteWhenIdle_ = false;

  QLineEdit* nameField_ = nullptr;
  design::AccentSpinner* namesSpinner_ = nullptr;
  QScrollArea* suggestionsArea_ = nullptr;
  QWidget* suggestions_ = nullptr;
  QWidget* printingBlock_ = nullptr;
  QLabel* pickedLabel_ = nullptr;
  design::AccentSpinner* printingsSpinner_ = nullptr;
  QScrollArea* printingArea_ = nullptr;
  QWidget* printingList_ = nullptr;
  std::vector<RadioPrintingRow*> printingRows_;
  QWidget* addBlock_ = nullptr;
  QSpinBox* quantity_ = nullptr;
  QCheckBox* foil_ = nullptr;
  QComboBox* boxPicker_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerLabel_ = nullptr;
  QPushButton* addButton_ = nullptr;
};

}  // namespace qm::sheets
