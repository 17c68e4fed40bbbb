#pragma once

#include "model/CardRow.h"
#include "model/Timestamp.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

// The four export files of the library: simple CSV, detailed CSV, deck list and JSON backup.
// Pure functions of the rows; the caller writes the text as UTF-8.
namespace qm::CardExport {

class Format {
 public:
  enum Value { simpleCSV, detailedCSV, deckList, json };

  constexpr Format(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }
  constexpr Value value() const { return value_; }

  // In menu order.
  static const std::array<Format, 4>& allCases();
  static std::optional<Format> fromRawValue(QStringView raw);

  QString rawValue() const;
  QString id() const { return rawValue(); }
  QString title() const;
  QString fileExtension() const;
  QString blurb() const;

 private:
  Value value_;
};

// The backup could not be encoded; no file should be written. text() is shown to the user.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromUtf8(what()); }
};

// The whole file text in `format`. Only the JSON backup can fail (throws Error).
QString exportRows(const std::vector<CardRow>& rows, Format format);

QString simpleCSV(const std::vector<CardRow>& rows);
QString detailedCSV(const std::vector<CardRow>& rows);
QString deckList(const std::vector<CardRow>& rows);
// Pretty-printed, keys sorted, dates in whole seconds. A price that is not a finite number is
// written as no price. Throws Error when the backup cannot be encoded.
QString jsonBackup(const std::vector<CardRow>& rows);
QString jsonBackup(const std::vector<CardRow>& rows, Timestamp exportedAt);

// Quotes a CSV field that holds a comma, a double quote or a line feed.
QString csvField(const QString& text);

}  // namespace qm::CardExport
