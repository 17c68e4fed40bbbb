#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// Reads the collector number and the set code from the small lines printed in a card's
// bottom-left corner ("0123 R" over "KHM • EN"). Pure functions over shared, compiled-once
// patterns; safe on any thread.
namespace BottomLeftParser {

struct Parsed {
  QString collectorNumber;  // as printed: leading "★"/"*" and letter suffix kept
  QString setCode;          // uppercased
  bool operator==(const Parsed&) const = default;
};

// Both values or nothing: a number without a set code is no result.
std::optional<Parsed> parseBottomLeft(const QStringList& lines);

std::optional<QString> extractCollectorNumber(const QString& line);
// The first token that can be a set code, as matched (not uppercased).
std::optional<QString> extractSetCodeToken(const QString& line);
bool looksLikeYear(const QString& candidate);

}  // namespace BottomLeftParser
}  // namespace qm
