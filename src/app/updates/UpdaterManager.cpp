/*
 * Connects the updater's signals to a flag for the menu and to a prompt for the user.
 * checkForUpdates only hands the request on; the answer comes back as checkFinished and goes to
 * the prompt, which in the message box version blocks until the box is closed. Changes of the flag
 * arrive queued, so canCheckForUpdates() can lag behind the updater until the event loop has run.
 */
#include "app/updates/UpdaterManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

#include "app/BuildInfo.h"
#include "platform/http/HttpClient.h"

namespace qm::app {

void MessageBoxUpdatePrompt::present(const updater::CheckResult& result) {
  using Kind = updater::CheckResult::Kind;
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QStringLiteral("Check for Updates"));
  // The error text comes from the network or the server: plain text only.
  box.setTextFormat(Qt::PlainText);
  switch (result.kind) {
    case Kind::upToDate:
      box.setIcon(QMessageBox::Information);
      box.setText(QStringLiteral("Quiremark is up to date.\n\nVersion %1 is the newest version available.")
                      .arg(result.currentVersion));
      box.exec();
      return;
    case Kind::failed:
      box.setIcon(QMessageBox::Warning);
      box.setText(QStringLiteral("Couldn't check for updates.\n\n%1").arg(result.errorText));
      box.exec();
      return;
    case Kind::updateAvailable:
      break;
  }
  box.setIcon(QMessageBox::Information);
  // The two-argument arg() fills both places in one pass, so a percent sign in the first version
  // text can't be taken for the second place.
  box.setText(QStringLiteral("A new version of Quiremark is available.\n\nVersion %1 is out; you have %2. "
                             "Open its download page?")
                  .arg(result.latestVersion, result.currentVersion));
  // Kept to compare with the clicked button: Not Now or closing the box gives another result and
  // opens nothing.
  QPushButton* open = box.addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
  box.setDefaultButton(open);
  box.exec();
  // The feed only ever names an https page; the browser takes it from there.
  if (box.clickedButton() == open) QDesktopServices::openUrl(result.downloadPage);
}

UpdaterManager::UpdaterManager(QObject* parent)
    : UpdaterManager(std::make_unique<updater::Updater>(std::make_shared<const http::HttpClient>(),
                                                        updateFeedUrl(), buildVersion()),
                     std::make_unique<MessageBoxUpdatePrompt>(), parent) {}

UpdaterManager::UpdaterManager(std::unique_ptr<updater::Updater> updater,
                               std::unique_ptr<UpdatePrompt> prompt, QObject* parent)
    : QObject(parent), controller_(std::move(updater)), prompt_(std::move(prompt)) {
  // Every report of the updater, the first included, reaches the flag through the event loop.
  connect(controller_.get(), &updater::Updater::canCheckForUpdatesChanged, this,
          &UpdaterManager::setCanCheckForUpdates, Qt::QueuedConnection);
  connect(controller_.get(), &updater::Updater::checkFinished, this,
          [this](const updater::CheckResult& result) {
            if (prompt_) prompt_->present(result);
          });
  // Started only after both connections stand, so a signal sent during start() is not missed.
  controller_->start();
  // Reads the value when the event loop runs it, not now, and covers an updater that sent no
  // change signal.
  QMetaObject::invokeMethod(
      this, [this] { setCanCheckForUpdates(controller_->canCheckForUpdates()); }, Qt::QueuedConnection);
}

UpdaterManager::~UpdaterManager() = default;

void UpdaterManager::checkForUpdates() { controller_->checkForUpdates(); }

void UpdaterManager::setCanCheckForUpdates(bool value) {
  // Repeated values stop here: reports of false, true, true on a new object emit the signal once,
  // with true.
  if (value == canCheckForUpdates_) return;
  canCheckForUpdates_ = value;
  emit canCheckForUpdatesChanged(value);
}

}  // namespace qm::app
