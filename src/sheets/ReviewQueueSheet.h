#pragma once

#include "env/Async.h"
#include "model/CardRow.h"
#include "model/RecognizedCard.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace qm::design {
class AccentSpinner;
}

namespace qm::sheets {

class RadioPrintingRow;
class SheetServices;

// Works off the rows scanning flagged for review, one at a time: the capture and what was
// read, candidate printings found by set and number or by name, then use, skip or delete.
// Each lookup and capture read carries the generation of what it was started for; a result
// arriving after a newer lookup started, or after another row became current, is dropped.
class ReviewQueueSheet : public QDialog {
  Q_OBJECT
 public:
  using Action = std::function<void()>;

  struct State {
    std::vector<CardRow> queue;
    std::int64_t index = 0;
    bool loading = true;
    QString searchText;
    std::vector<RecognizedCard> printings;
    std::optional<RecognizedCard> selectedPrinting;
    bool loadingPrintings = false;
    std::optional<QString> error;
    bool working = false;
    std::optional<QString> status;
    QString manualSet;
    QString manualNum;
  };

  static constexpr std::int64_t kQueueLimit = 500;
  static constexpr std::int64_t kSearchLimit = 30;

  ReviewQueueSheet(std::shared_ptr<SheetServices> services, Action onClose, QWidget* parent = nullptr);
  ~ReviewQueueSheet() override;

  const State& state() const { return state_; }
  const CardRow* current() const;

  void searchPrintings();
  void tryParsedSetNumber();
  void tryOCRName();
  void manualLookup();
  void selectPrinting(const RecognizedCard& printing);
  void advance();
  void usePrinting();
  void deleteCurrent();

  static QString parsedText(const CardRow& row);

 signals:
  void stateChanged();
  // The preparation of a row ended (also when it was overtaken).
  void rowPrepared();
  void lookupFinished();
  void writeFinished();
  void captureShown();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  using Done = std::function<void(bool applied)>;
  void load();
  void prepareRow(Done done);
  void lookupBySetNumber(const QString& set, const QString& number, bool manual, Done done);
  void searchByName(const QString& text, bool search, Done done);
  void rowChanged();
  void showPrintings();
  void showCapture();
  void render();
  void returnPressed();
  bool inTextField() const;
  bool lookupEnabled() const;

  std::shared_ptr<SheetServices> services_;
  Action onClose_;
  State state_;
  bool shown_ = false;
  app::LoadGeneration lookupGeneration_;
  app::LoadGeneration captureGeneration_;

  QLabel* counter_ = nullptr;
  QStackedWidget* main_ = nullptr;
  QLabel* captureBox_ = nullptr;
  design::AccentSpinner* captureSpinner_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* parsedLabel_ = nullptr;
  QLabel* rawLabel_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QPushButton* tryOcr_ = nullptr;
  QLineEdit* setField_ = nullptr;
  QLineEdit* numField_ = nullptr;
  QPushButton* lookup_ = nullptr;
  design::AccentSpinner* printingsSpinner_ = nullptr;
  QLabel* noPrintings_ = nullptr;
  QWidget* printingList_ = nullptr;
  std::vector<RadioPrintingRow*> printingRows_;
  QPushButton* delete_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* use_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace qm::sheets
