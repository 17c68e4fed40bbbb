/*
 * Gives screens a shared opener that passes each address to the desktop and drops openUrl's
 * success result.
 */
#include "decks/screens/PageOpener.h"

#include <QDesktopServices>

namespace qm::decks {

namespace {
class DesktopPageOpener : public PageOpener {
 public:
  void open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};
}  // namespace

std::shared_ptr<PageOpener> desktopPageOpener() { return std::make_shared<DesktopPageOpener>(); }

}  // namespace qm::decks
