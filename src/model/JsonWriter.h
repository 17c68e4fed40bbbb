#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace qm {

// Writes JSON values in the exact forms the system fixes: keys in ascending byte order in
// every object, "/" escaped as "\/", non-ASCII characters as UTF-8, doubles in their shortest
// round-trip form whatever the locale. A double that is not finite throws EncodingError.
class JsonWriter {
 public:
  // No line breaks and no spaces.
  static std::string compact(const nlohmann::json& value);
  // One member or element per line, two spaces per level, " : " between key and value;
  // empty arrays and objects as "[]" and "{}"; no final line break.
  static std::string pretty(const nlohmann::json& value);
};

}  // namespace qm
