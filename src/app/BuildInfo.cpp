/*
 * Turns two build macros into Qt values; without a definition from the build each one is an empty
 * string.
 */
#include "app/BuildInfo.h"

#ifndef QUIREMARK_VERSION
#define QUIREMARK_VERSION ""
#endif
#ifndef QUIREMARK_UPDATE_FEED_URL
#define QUIREMARK_UPDATE_FEED_URL ""
#endif

namespace qm::app {

QString buildVersion() { return QStringLiteral(QUIREMARK_VERSION); }

QUrl updateFeedUrl() { return QUrl(QStringLiteral(QUIREMARK_UPDATE_FEED_URL), QUrl::StrictMode); }

}  // namespace qm::app
