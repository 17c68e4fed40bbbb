/*
 * Builds one page for each entry of a fixed table and keeps the tab bar and the environment's
 * selected tab equal in both directions. The constructor adds the pages, takes the starting index
 * from the environment and then connects the two signals. Icons and tab strip take their colours
 * from the palette, so a palette change runs the same refresh as construction.
 */
#include "app/MainTabsView.h"

#include "design/EditorialPalette.h"
#include "design/SymbolIcon.h"

#include <QEvent>
#include <QTabBar>

namespace qm::app {

// The order matters: a page's index is cast to and from the AppTab value, so row i must hold the
// tab whose raw value is i.
const std::array<MainTabsView::TabInfo, 6>& MainTabsView::tabs() {
  static const std::array<TabInfo, 6> all = {{
      {AppEnvironment::AppTab::scan, "Scan", "viewfinder"},
      {AppEnvironment::AppTab::library, "Library", "books.vertical"},
      {AppEnvironment::AppTab::locations, "Locations", "shippingbox"},
      {AppEnvironment::AppTab::decks, "Decks", "rectangle.stack"},
      {AppEnvironment::AppTab::stats, "Stats", "chart.bar.fill"},
      {AppEnvironment::AppTab::settings, "Settings", "gearshape"},
  }};
  return all;
}

MainTabsView::MainTabsView(AppEnvironment& env, ScreenFactory factory, QWidget* parent)
    : QTabWidget(parent), env_(env) {
  setDocumentMode(true);
  setObjectName("mainTabs");
  for (const auto& info : tabs()) {
    QWidget* screen = factory ? factory(info.tab, env) : nullptr;
    // A blank page fills the gap, because leaving a tab out would shift the index of those after
    // it.
    if (!screen) {
      screen = new QWidget;
      screen->setObjectName(QStringLiteral("emptyScreen"));
    }
    addTab(screen, QString::fromUtf8(info.title));
  }
  refreshIcons();
  // Done before the connections below, so building the tabs does not write a selection back to the
  // environment.
  setCurrentIndex(static_cast<int>(env_.selectedTab()));
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    if (auto tab = AppEnvironment::tabFromRaw(index)) env_.setSelectedTab(*tab);
  });
  // The two connections do not loop: setting the index that is already current emits no
  // currentChanged.
  connect(&env_, &AppEnvironment::selectedTabChanged, this,
          [this](AppEnvironment::AppTab tab) { setCurrentIndex(static_cast<int>(tab)); });
}

void MainTabsView::refreshIcons() {
  for (int i = 0; i < count() && i < int(tabs().size()); ++i)
    setTabIcon(i, design::symbolIcon(QString::fromUtf8(tabs()[i].symbol),
                                     design::editorialColor(design::EditorialColor::Ink, this)));
  // A printed-page tab strip: no boxes, the current tab underlined in the accent.
  auto hex = [this](design::EditorialColor c) { return design::editorialColor(c, this).name(); };
  // The colours go into the sheet as plain hex names, which do not follow the palette; the sheet
  // has to be built again for a new theme.
  tabBar()->setStyleSheet(QStringLiteral("QTabBar { border-bottom: 1px solid %1; }"
                                         "QTabBar::tab { background: transparent; border: none;"
                                         " border-bottom: 2px solid transparent; padding: 8px 16px 6px 16px;"
                                         " margin-right: 4px; color: %2; }"
                                         "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %4; }"
                                         "QTabBar::tab:hover:!selected { color: %3; }")
                              .arg(hex(design::EditorialColor::Rule),
                                   hex(design::EditorialColor::InkSecondary),
                                   hex(design::EditorialColor::Ink), hex(design::EditorialColor::Accent)));
}

void MainTabsView::changeEvent(QEvent* event) {
  // Icons are drawn in the palette's ink, so a theme switch redraws them.
  if (event->type() == QEvent::PaletteChange) refreshIcons();
  QTabWidget::changeEvent(event);
}

}  // namespace qm::app
