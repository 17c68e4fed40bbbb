/*
 * Switches the main window's content to follow the environment's phase. The loading and error
 * pages are built in the constructor, the onboarding page and the tabs when their phase first
 * arrives. Phase changes reach showPhase through a signal, and Retry only asks the environment to
 * start again, so the page shown is decided in one place. Requests for help are passed on to the
 * callback given by the owner.
 */
#include "app/RootView.h"

#include "design/ErrorTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::app {

namespace {

// Returns the page and hands its inner layout back through `column`; equal stretches above and
// below keep that layout in the vertical middle.
QWidget* centredColumn(QWidget* parent, QVBoxLayout*& column) {
  auto* page = new QWidget(parent);
  auto* outer = new QVBoxLayout(page);
  outer->addStretch(1);
  column = new QVBoxLayout;
  column->setSpacing(12);
  column->setAlignment(Qt::AlignHCenter);
  outer->addLayout(column);
  outer->addStretch(1);
  return page;
}

// A column at most `maxWidth` wide, centred both ways on `page`. Its children take the
// column's whole width unless added with an alignment, so wrapped text is laid out at the
// width it is shown at.
QVBoxLayout* centredBlock(QWidget* page, int maxWidth) {
  auto* block = new QWidget(page);
  block->setMaximumWidth(maxWidth);
  block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // The factor 100 against 1 on each side gives the block nearly the whole width until it reaches
  // its maximum; the rest is then shared equally. With a maximum of 560 in a row 1000 wide, about
  // 220 is left on each side, margins aside.
  row->addWidget(block, 100);
  row->addStretch(1);
  auto* outer = new QVBoxLayout(page);
  outer->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  return column;
}

}  // namespace

RootView::RootView(AppEnvironment& env, std::function<void(const QString&)> openHelpWindow,
                   PageFactory onboarding, MainTabsView::ScreenFactory screens, QWidget* parent)
    : QStackedWidget(parent),
      env_(env),
      onboardingFactory_(std::move(onboarding)),
      screens_(std::move(screens)) {
  QVBoxLayout* column = nullptr;

  loading_ = centredColumn(this, column);
  auto* spinner = new QProgressBar(loading_);
  // An empty range makes the bar a busy indicator, since connecting has no measurable progress.
  spinner->setRange(0, 0);
  spinner->setMaximumWidth(240);
  spinner->setTextVisible(false);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  auto* connecting = new QLabel(QStringLiteral("Connecting to Postgres…"), loading_);
  connecting->setObjectName("connectingLabel");
  column->addWidget(connecting, 0, Qt::AlignHCenter);
  addWidget(loading_);

  error_ = new QWidget(this);
  column = centredBlock(error_, 560);
  auto* title = new QLabel(QStringLiteral("Couldn't start the app"), error_);
  title->setObjectName("errorTitle");
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  titleFont.setBold(true);
  title->setFont(titleFont);
  column->addWidget(title, 0, Qt::AlignHCenter);
  errorText_ = new design::ErrorTextView(error_);
  errorText_->setObjectName("errorText");
  errorText_->setAlignment(Qt::AlignHCenter);
  errorText_->setColorRole(QPalette::PlaceholderText);
  column->addWidget(errorText_);
  retry_ = new QPushButton(QStringLiteral("Retry"), error_);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  // The error stays on screen until the new run sets a phase.
  connect(retry_, &QPushButton::clicked, this, [this] { env_.bootstrap(); });
  addWidget(error_);

  connect(&env_, &AppEnvironment::phaseChanged, this, &RootView::showPhase);
  connect(&env_.notifications(), &AppNotifications::openHelpWindow, this,
          [open = std::move(openHelpWindow)](const QString& topic) {
            if (open) open(topic);
          });
  // The signal reports later changes only, so the phase already reached is shown by hand. The
  // pages it may need are built by now.
  showPhase(env_.phase());
}

void RootView::showPhase(const AppEnvironment::Phase& phase) {
  using Kind = AppEnvironment::Phase::Kind;
  switch (phase.kind) {
    case Kind::loading:
      setCurrentWidget(loading_);
      break;
    case Kind::error:
      errorText_->setText(phase.text);
      setCurrentWidget(error_);
      break;
    case Kind::needsScryfallImport:
      // Still on screen (an import that wrote nothing): keep its state. Otherwise a fresh
      // screen each time it is shown again.
      if (onboarding_ && currentWidget() == onboarding_) break;
      // removeWidget takes the page out of the stack without deleting it. deleteLater waits until
      // control is back in the event loop, so a handler of the old page that is still running does
      // not lose its object.
      if (onboarding_) {
        removeWidget(onboarding_);
        onboarding_->deleteLater();
      }
      onboarding_ = onboardingFactory_ ? onboardingFactory_(env_) : new QWidget;
      addWidget(onboarding_);
      setCurrentWidget(onboarding_);
      break;
    case Kind::ready:
      // The tabs are built once, when start-up has first succeeded, and kept afterwards. A later
      // return to loading or error therefore hides the screens without losing their state.
      if (!tabs_) {
        tabs_ = new MainTabsView(env_, screens_, this);
        addWidget(tabs_);
      }
      setCurrentWidget(tabs_);
      break;
  }
}

}  // namespace qm::app
