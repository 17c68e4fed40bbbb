#pragma once

#include "database/Database.h"
#include "model/Box.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

// Reads and writes the locations (table boxes). Names are neither trimmed nor checked here;
// the screens do that.
class BoxStore {
 public:
  // The store's own failures; what() is the text the screens show.
  class Error : public std::runtime_error {
   public:
    enum class Kind { duplicateName, cannotDeleteUnassigned, boxNotEmpty, notFound };

    static Error duplicateName(const QString& name);
    static Error cannotDeleteUnassigned() { return Error(Kind::cannotDeleteUnassigned, {}); }
    static Error boxNotEmpty() { return Error(Kind::boxNotEmpty, {}); }
    static Error notFound() { return Error(Kind::notFound, {}); }

    Kind kind() const { return kind_; }
    // The name of a duplicateName, empty otherwise.
    const QString& name() const { return name_; }
    QString description() const { return QString::fromUtf8(what()); }
    bool operator==(const Error& o) const { return kind_ == o.kind_ && name_ == o.name_; }

   private:
    Error(Kind kind, QString name);
    Kind kind_;
    QString name_;
  };

  explicit BoxStore(std::shared_ptr<Database> database);

  // Read once from the table, then answered from memory for the life of the store.
  std::int64_t unassignedBoxId();
  // Ordered by name.
  std::vector<Box> listBoxes();
  // Throws Error::duplicateName for a name in use, DatabaseError ("BoxStore.create", 0) for
  // another server error.
  std::int64_t createBox(const QString& name);
  // Throws Error::notFound when no location has the id; a name in use fails with the
  // client's unique-violation error.
  void renameBox(std::int64_t id, const QString& name);
  // Refuses the Unassigned location and locations that still hold library rows.
  void deleteBox(std::int64_t id);

 private:
  std::int64_t unassignedBoxIdLocked(pg::Executor& client);

  std::shared_ptr<Database> database_;
  std::mutex mutex_;
  std::optional<std::int64_t> cachedUnassignedId_;
};

}  // namespace qm
