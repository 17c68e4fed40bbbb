/*
 * Lays out the settings page as one scrolling column of four numbered sections and reloads their
 * data whenever the page is shown. The load is a chain of callbacks, with each asynchronous stage
 * started by the one before it. A ticket taken at the start goes through the whole chain, and
 * hiding the page invalidates it, so a late reply cannot carry on the load of a page that has
 * gone. The environment is held by reference and must outlive the view.
 */
#include "settings/SettingsView.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "design/EditorialSectionHeader.h"
#include "env/AppEnvironment.h"
#include "recognition/CameraSession.h"
#include "settings/AccountSection.h"
#include "settings/CatalogueSection.h"
#include "settings/SettingsParts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm::settings {

using design::EditorialColor;
using design::EditorialLabel;
using design::FontWeight;

SettingsView::SettingsView(app::AppEnvironment& env, Options options, QWidget* parent)
    : QWidget(parent), env_(env) {
  setObjectName(QStringLiteral("settingsView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The paper widget follows the size of the viewport, which lets the column widen and narrow with
  // the window.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);

  // Created without a parent because setWidget() below hands it to the scroll area.
  auto* paper = new PaperBackground;
  auto* centre = new QHBoxLayout(paper);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget(paper);
  page->setObjectName(QStringLiteral("settingsColumn"));
  page->setMaximumWidth(1300);
  centre->addStretch(0);
  // The page takes the width first, up to its maximum of 1300. In a viewport 1600 wide the
  // remaining 300 goes to the stretches on either side, which centres the page.
  centre->addWidget(page, 1);
  centre->addStretch(0);
  scroll->setWidget(paper);

  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(56, 40, 56, 40);
  column->setSpacing(0);
  column->addWidget(new design::EditorialMasthead(QStringLiteral("Settings"),
                                                  design::EditorialMasthead::todayText(), page));
  column->addSpacing(28);
  column->addWidget(new EditorialLabel(
      QStringLiteral("Preferences"), design::editorialFont(56, FontWeight::Heavy, design::FontDesign::Serif),
      EditorialColor::Ink, page));
  auto* configuration = new QHBoxLayout;
  configuration->setContentsMargins(0, 10, 0, 0);
  configuration->setSpacing(10);
  auto* mark =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent, page);
  mark->setFixedSize(28, 2);
  configuration->addWidget(mark, 0, Qt::AlignVCenter);
  configuration->addWidget(new EditorialLabel(QStringLiteral("APP CONFIGURATION"),
                                              design::editorialFont(10, FontWeight::Bold, {}, 3),
                                              EditorialColor::InkSecondary, page));
  configuration->addStretch(1);
  column->addLayout(configuration);

  // Appends a gap, a numbered header and the body to the column, so the order of the calls below
  // is the order on the page.
  auto section = [&](int gapBefore, const char* number, const char* title, QWidget* body) {
    column->addSpacing(gapBefore);
    column->addWidget(
        new design::EditorialSectionHeader(QString::fromLatin1(number), QString::fromLatin1(title), page));
    column->addSpacing(16);
    column->addWidget(body);
  };
  appearance_ = new AppearanceSection(env.preferences(), page);
  // A camera source given in the options replaces the system's device list. The announce callback
  // tells the rest of the app about a new choice through the environment's notifications.
  camera_ = new CameraSection(
      env.preferences(), options.cameras ? std::move(options.cameras) : &CameraSession::availableDevices,
      [&env] { emit env.notifications().preferredCameraChanged(); }, page);
  catalogue_ = new CatalogueSection(env, page);
  account_ = new AccountSection(env, page);
  section(48, "01", "Appearance", appearance_);
  section(56, "02", "Camera", camera_);
  section(56, "03", "Scryfall card data", catalogue_);
  section(56, "04", "Server sync", account_);
  column->addSpacing(60);
  column->addStretch(1);

  // The request can come from anywhere in the app and reaches the catalogue section even while
  // this page is hidden.
  connect(&env.notifications(), &app::AppNotifications::runMetadataBackfill, catalogue_,
          &CatalogueSection::runColorTypeBackfill);
}

// Runs at every show, not just the first, so coming back to the page starts a new load.
void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  onAppearLoad();
}

void SettingsView::hideEvent(QHideEvent* event) {
  // Callbacks still waiting will find their ticket out of date and stop there.
  appearing_.invalidate();
  QWidget::hideEvent(event);
}

// Each callback tests the ticket before it goes on. If the page is hidden while the metadata
// loads, the first test fails, so the cameras are not listed, the token is not loaded and appeared
// is not emitted.
void SettingsView::onAppearLoad() {
  const app::LoadGeneration::Ticket ticket = appearing_.next();
  catalogue_->loadMetadata([this, ticket] {
    if (!ticket.isCurrent()) return;
    // This is the first time the camera section gets a real list, since its constructor asks for
    // none.
    camera_->refreshCameraList();
    // The account refresh waits inside this callback until the token load has reported back.
    account_->loadToken([this, ticket] {
      if (!ticket.isCurrent()) return;
      account_->refreshMe([this, ticket] {
        // Emitted only at the end of the chain, so a listener can take it as the sign that every
        // stage has reported back.
        if (ticket.isCurrent()) emit appeared();
      });
    });
  });
}

}  // namespace qm::settings
