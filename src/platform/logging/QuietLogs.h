#pragma once

namespace qm::logging {

// Turns every category's debug lines off (the statement log of the database layer among
// them), so a normal run prints only what a user should read. QT_LOGGING_RULES and
// QT_LOGGING_CONF still override it: Qt weighs them above rules set by the program.
void quietByDefault();

}  // namespace qm::logging
