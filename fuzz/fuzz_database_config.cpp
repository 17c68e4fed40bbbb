#include "FuzzInput.h"
#include "database/DatabaseConfig.h"

#include <string>

using namespace qm;

// The user's configuration file: read whole or refused with a reason; what is read writes
// back to a text that reads the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QString whyNot;
  const auto config = DatabaseConfig::fromJson(text, &whyNot);
  if (!config) {
    fuzz::check(!whyNot.isEmpty(), "a refused file has a reason");
    return 0;
  }
  const std::string written = config->toJson();
  const auto again = DatabaseConfig::fromJson(written);
  fuzz::check(again && *again == *config, "a configuration writes back to itself",
              QString::fromStdString(written));
  return 0;
}
