/*
 * Runs the first-run import and shows its progress. A click or the Return key starts
 * downloadAndImport, which runs the import on a worker and posts each progress report to the GUI
 * thread, where setProgress derives the bar and the status text from one fraction. A successful
 * import leads into the environment's start-up, a failed one into the error label, and both end by
 * enabling the button and emitting flowFinished. The small setters keep each stored value and its
 * widget in step, so state should change through them.
 */
#include "app/OnboardingView.h"

#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"
#include "design/ErrorTextView.h"
#include "env/Async.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace qm::app {

namespace {

// QProgressBar counts in whole numbers, so the fraction is shown in thousandths.
constexpr int kBarSteps = 1000;

// The download owns the bar up to 0.6 and the writing the rest; writing never reaches 1.0
// by itself, so "Done." shows only once the import has returned.
double fractionOf(const CatalogueImporter::Progress& p) {
  // A missing or zero total counts as no progress, which also avoids dividing by zero. With 50 of
  // 200 done the share is 0.25: downloading gives 0.05 + 0.125 = 0.175, writing gives 0.6 + 0.0975
  // = 0.6975. A full download stops at 0.55 and full writing at 0.99.
  const double share =
      p.total && *p.total > 0 ? std::clamp(double(p.done) / double(*p.total), 0.0, 1.0) : 0.0;
  if (p.phase == CatalogueImporter::Progress::Phase::downloading) return 0.05 + 0.5 * share;
  return 0.6 + 0.39 * share;
}

}  // namespace

OnboardingView::OnboardingView(AppEnvironment& env, QWidget* parent)
    : OnboardingView(
          env,
          [&env](const CatalogueImporter::ProgressHandler& progress) {
            // The importer is created when the import runs, on the worker thread. The environment
            // is captured by reference, so it must outlive a running import, and its metadata
            // store must exist by then.
            return CatalogueImporter(env.bulkFetcher(), *env.appMetadata()).importCatalogue(progress);
          },
          parent) {}

OnboardingView::OnboardingView(AppEnvironment& env, Import import, QWidget* parent)
    : QWidget(parent), env_(env), import_(std::move(import)), status_(QString::fromUtf8(kReadyText)) {
  setObjectName(QStringLiteral("onboardingView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 20);
  outer->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(16);
  outer->addLayout(column);
  outer->addStretch(1);

  auto* title = new QLabel(tr("First-run setup"), this);
  title->setObjectName(QStringLiteral("onboardingTitle"));
  title->setFont(design::editorialFont(26, design::FontWeight::Bold));
  column->addWidget(title, 0, Qt::AlignHCenter);

  auto* explanation = new QLabel(
      tr("Quiremark needs Scryfall's bulk card data (~150 MB compressed) to recognize cards."), this);
  explanation->setObjectName(QStringLiteral("onboardingExplanation"));
  explanation->setWordWrap(true);
  explanation->setAlignment(Qt::AlignHCenter);
  explanation->setForegroundRole(QPalette::PlaceholderText);
  explanation->setContentsMargins(16, 0, 16, 0);
  column->addWidget(explanation);

  progressBar_ = new QProgressBar(this);
  progressBar_->setRange(0, kBarSteps);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  progressBar_->setMaximumWidth(400);
  progressBar_->setMinimumWidth(320);
  column->addWidget(progressBar_, 0, Qt::AlignHCenter);

  statusLabel_ = new QLabel(status_, this);
  statusLabel_->setObjectName(QStringLiteral("onboardingStatus"));
  statusLabel_->setTextFormat(Qt::PlainText);
  statusLabel_->setFont(design::editorialFont(11));
  column->addWidget(statusLabel_, 0, Qt::AlignHCenter);

  errorLabel_ = new design::ErrorTextView(this);
  errorLabel_->setObjectName(QStringLiteral("onboardingError"));
  errorLabel_->setAlignment(Qt::AlignHCenter);
  errorLabel_->setMaximumWidth(560);
  errorLabel_->setColor(QColor(0xe0, 0x31, 0x2b));
  errorLabel_->setVisible(false);
  // Centred by stretches, not by an alignment, so the text is laid out at the width it gets.
  auto* errorRow = new QHBoxLayout;
  errorRow->addStretch(1);
  errorRow->addWidget(errorLabel_, 100);
  errorRow->addStretch(1);
  column->addLayout(errorRow);

  button_ = new QPushButton(tr("Download and import"), this);
  button_->setObjectName(QStringLiteral("onboardingButton"));
  connect(button_, &QPushButton::clicked, this, &OnboardingView::downloadAndImport);
  column->addWidget(button_, 0, Qt::AlignHCenter);

  // Return without modifiers presses the button; a disabled button ignores it.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    // Qt has separate codes for the main Return key and the keypad's Enter, hence two shortcuts.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);  // only while this page is the one shown
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (button_->isEnabled()) button_->click();
    });
  }
}

void OnboardingView::setStatus(const QString& text) {
  status_ = text;
  statusLabel_->setText(text);
}

// No value clears and hides the label; an empty string would still show it.
void OnboardingView::setError(const std::optional<QString>& text) {
  error_ = text;
  errorLabel_->setText(text.value_or(QString()));
  errorLabel_->setVisible(text.has_value());
}

void OnboardingView::setWorking(bool working) {
  working_ = working;
  button_->setEnabled(!working);
  button_->setText(working ? tr("Working…") : tr("Download and import"));
}

// The stored fraction stays as given, while the bar gets it clamped and rounded: 0.175 becomes
// step 175. The text limits fit fractionOf: downloading stays below 0.6 and writing starts exactly
// there, so the wording follows the phase.
void OnboardingView::setProgress(double p) {
  progress_ = p;
  progressBar_->setValue(int(std::clamp(p, 0.0, 1.0) * kBarSteps + 0.5));
  if (p < 0.6)
    setStatus(QStringLiteral("Downloading…"));
  else if (p < 1.0)
    setStatus(QStringLiteral("Importing into Postgres…"));
  else
    setStatus(QStringLiteral("Done."));
}

void OnboardingView::downloadAndImport() {
  // The flag is read and written on the GUI thread, so a plain bool is enough to refuse a second
  // run.
  if (working_) return;
  setWorking(true);
  setError(std::nullopt);
  setStatus(QStringLiteral("Downloading bulk catalog…"));

  QPointer<OnboardingView> self(this);
  // The worker gets its own copy of the import function and a guarded pointer, so it need not
  // reach into the widget, which may be gone before the import ends.
  runAsync(
      this,
      [import = import_, self] {
        // Progress arrives on the worker; the screen is only touched on the GUI thread, in
        // the order the updates were posted (the result is posted after all of them).
        CatalogueImporter::Outcome outcome = import([self](const CatalogueImporter::Progress& p) {
          // Posted to the application object, which outlives this screen; the guarded pointer is
          // then tested on the GUI thread, where widgets are destroyed. The fraction is computed
          // beforehand, so the progress reference is not kept after the callback.
          QMetaObject::invokeMethod(
              qApp,
              [self, fraction = fractionOf(p)] {
                if (self) self->setProgress(fraction);
              },
              Qt::QueuedConnection);
        });
        // Thrown so that an import without records does not reach the success handler, which would
        // run start-up again.
        if (outcome.records == 0) throw std::runtime_error(kEmptyCatalogueText);
        return outcome;
      },
      [this](const CatalogueImporter::Outcome&) {
        setProgress(1.0);
        // The button stays disabled until start-up has finished too, so no second import can begin
        // in between.
        whenFinished(this, env_.bootstrap(), [this](QFuture<void>) {
          setWorking(false);
          emit flowFinished();
        });
      },
      [this](const Failure& failure) {
        setError(failure.text);
        setStatus(QStringLiteral("Failed."));
        // Cleared before the signal, so a slot connected to flowFinished can start a new run at
        // once.
        setWorking(false);
        emit flowFinished();
      });
}

}  // namespace qm::app
