/*
 * Finds the fixtures folder, first through an environment variable and then beside the source
 * tree, and resolves files inside it.
 */
#include "support/Fixtures.h"

#include <cstdlib>
#include <filesystem>

namespace qm::test {

std::optional<std::string> fixturesDir() {
  namespace fs = std::filesystem;
  // An unset, empty or non-directory value is not an error; the search goes on with the default
  // folder.
  if (const char* env = std::getenv("QM_FIXTURES_DIR"); env && *env) {
    if (fs::is_directory(env)) return std::string(env);
  }
  fs::path beside = fs::path(QM_SOURCE_DIR).parent_path() / "shared" / "fixtures";
  if (fs::is_directory(beside)) return beside.string();
  return std::nullopt;
}

std::optional<std::string> fixturePath(const std::string& relative) {
  auto dir = fixturesDir();
  if (!dir) return std::nullopt;
  auto p = std::filesystem::path(*dir) / relative;
  if (!std::filesystem::exists(p)) return std::nullopt;
  return p.string();
}

}  // namespace qm::test
