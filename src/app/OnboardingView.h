#pragma once

#include "catalogue/CatalogueImporter.h"
#include "env/AppEnvironment.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm::design {
class ErrorTextView;
}

namespace qm::app {

// The first-run screen, shown while the catalogue table is empty: explains why the catalogue
// is needed and, on request, downloads and imports Scryfall's bulk file, then runs start-up
// again, which brings up the tabs. Its state lives as long as the screen.
class OnboardingView : public QWidget {
  Q_OBJECT
 public:
  // The import the button runs, on a worker thread. Reports progress from that thread.
  using Import = std::function<CatalogueImporter::Outcome(const CatalogueImporter::ProgressHandler&)>;

  static constexpr const char* kReadyText = "Ready to download Scryfall card data.";
  static constexpr const char* kEmptyCatalogueText = CatalogueImporter::kEmptyCatalogueText;

  // Imports through the environment's bulk-data fetcher and metadata store.
  explicit OnboardingView(AppEnvironment& env, QWidget* parent = nullptr);
  OnboardingView(AppEnvironment& env, Import import, QWidget* parent = nullptr);

  // Runs the whole flow; returns at once. Ignored while an import runs.
  void downloadAndImport();
  // Sets the fraction and the status text that goes with it.
  void setProgress(double p);

  double progress() const { return progress_; }
  const QString& status() const { return status_; }
  bool working() const { return working_; }
  const std::optional<QString>& error() const { return error_; }

  QPushButton* button() const { return button_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QLabel* statusLabel() const { return statusLabel_; }
  design::ErrorTextView* errorLabel() const { return errorLabel_; }

 signals:
  // The flow has ended, after start-up when the import succeeded.
  void flowFinished();

 private:
  void setStatus(const QString& text);
  void setError(const std::optional<QString>& text);
  void setWorking(bool working);

  AppEnvironment& env_;
  Import import_;
  double progress_ = 0;
  QString status_;
  bool working_ = false;
  std::optional<QString> error_;

  QProgressBar* progressBar_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  design::ErrorTextView* errorLabel_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace qm::app
