/*
 * Installs the program's Qt logging rules, replacing those set earlier by code.
 */
#include "platform/logging/QuietLogs.h"

#include <QLoggingCategory>

namespace qm::logging {

void quietByDefault() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

}  // namespace qm::logging
