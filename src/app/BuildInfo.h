#pragma once

#include <QString>
#include <QUrl>

namespace qm::app {

// Facts fixed when the program is built (CMake sets them).
QString buildVersion();
// The update feed the updater reads; set with -DQUIREMARK_UPDATE_FEED_URL=...
QUrl updateFeedUrl();

}  // namespace qm::app
