// The one place where the shell meets the screens.
//
// Adding a screen: its code lives in its own folder, src/<screen>/, built by one line in that
// folder's CMakeLists.txt, e.g.
//   quiremark_library(NAME qm_stats DEPS qm_env qm_design qm_database Qt6::Widgets)
// A screen library links the environment (qm_env), the design library (qm_design) and the
// services it calls, never qm_app. Then add the target to qm_app's links in
// src/app/CMakeLists.txt and one case below that builds the screen from the environment.
// The shell never includes a screen anywhere else.

#include "app/ScreenFactory.h"

#include "decks/screens/DecksView.h"
#include "library/LibraryView.h"
#include "locations/BoxesView.h"
#include "recognition/ui/ScanView.h"
#include "settings/SettingsView.h"
#include "stats/StatsView.h"

namespace qm::app {

QWidget* makeScreen(AppEnvironment::AppTab tab, AppEnvironment& env) {
  using Tab = AppEnvironment::AppTab;
  switch (tab) {
    case Tab::scan:
      return new scan::ScanView(env);
    case Tab::library: {
      library::LibraryView::Options options;
      options.symbols = &env.manaSymbols();
      return new library::LibraryView(env, options);
    }
    case Tab::locations:
      return new locations::BoxesView(env);
    case Tab::decks:
      return new decks::DecksView(env);
    case Tab::stats:
      return new stats::StatsView(env);
    case Tab::settings:
      return new settings::SettingsView(env);
  }
  return nullptr;
}

}  // namespace qm::app
