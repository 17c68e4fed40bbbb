#pragma once

#include <optional>
#include <string>

namespace qm::test {

// The shared fixtures folder (real Scryfall records, deck replies, card photos), or nothing
// when it is not beside the checkout. Tests that need it skip with a message.
std::optional<std::string> fixturesDir();

// A file under the fixtures folder, or nothing when the folder or the file is absent.
std::optional<std::string> fixturePath(const std::string& relative);

}  // namespace qm::test

// Skips the current test when a fixture is missing; yields its path otherwise.
#define QM_REQUIRE_FIXTURE(var, relative)                                                  \
  auto var##_opt = ::qm::test::fixturePath(relative);                                      \
  if (!var##_opt) GTEST_SKIP() << "fixture " << (relative) << " absent (shared/fixtures)"; \
  const std::string var = *var##_opt
