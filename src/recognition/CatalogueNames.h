#pragma once

#include "recognition/NameMatcher.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace qm {

class Database;

// The catalogue's distinct names, held in memory for tolerant matching of title reads. Built on
// first use and again whenever the catalogue's last import time changes, so an import is
// picked up by the next frame that needs it. Thread-safe.
class CatalogueNames {
 public:
  explicit CatalogueNames(std::shared_ptr<Database> database);

  // The matcher over the current catalogue's names. Throws the database's error.
  std::shared_ptr<const NameMatcher> current();

 private:
  std::shared_ptr<Database> database_;
  std::mutex mutex_;
  std::shared_ptr<const NameMatcher> matcher_;
  std::optional<QString> builtFor_;
};

}  // namespace qm
