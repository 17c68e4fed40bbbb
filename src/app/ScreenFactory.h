#pragma once

#include "app/MainTabsView.h"
#include "env/AppEnvironment.h"

class QWidget;

namespace qm::app {

// The screen of each tab, or null for a tab whose screen is not built yet (an empty page).
QWidget* makeScreen(AppEnvironment::AppTab tab, AppEnvironment& env);

}  // namespace qm::app
