/*
 * Turns a caught exception into display text, with a fixed phrase for null or non-standard
 * exceptions.
 */
#include "app/Async.h"

#include <stdexcept>

namespace qm::app {

QString describeError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

}  // namespace qm::app
