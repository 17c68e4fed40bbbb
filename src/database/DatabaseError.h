#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// A failure of the database layer that carries an error domain and a numbered code with
// its user-facing text, e.g. domain "Database" code 2 for an unsafe database name.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(QString domain, int code, const QString& description)
      : std::runtime_error(description.toStdString()), domain_(std::move(domain)), code_(code) {}

  const QString& domain() const { return domain_; }
  int code() const { return code_; }
  QString description() const { return QString::fromUtf8(what()); }

 private:
  QString domain_;
  int code_;
};

}  // namespace qm
