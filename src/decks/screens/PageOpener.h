#pragma once

#include <QUrl>

#include <memory>

namespace qm::decks {

// Opens a web page in the user's browser. Screens get one injected; tests replace it and
// record the addresses instead of starting a browser.
class PageOpener {
 public:
  virtual ~PageOpener() = default;
  virtual void open(const QUrl& url) = 0;
};

// QDesktopServices::openUrl.
std::shared_ptr<PageOpener> desktopPageOpener();

}  // namespace qm::decks
