#pragma once

#include "model/CardRow.h"
#include "model/ColorMode.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qm::library {

// What the library's filter bar holds. Only the location, rarity, type and colour filters
// are applied to rows on this side; the review toggle and the search text choose the query.
struct LibraryFilters {
  QString searchText;
  std::optional<std::int64_t> locationFilter;
  std::optional<QString> rarityFilter;
  std::optional<QString> typeFilter;
  QSet<QString> colorSelection;
  ColorMode colorMode = ColorMode::match;
  bool showOnlyNeedsReview = false;

  bool operator==(const LibraryFilters&) const = default;

  static const QStringList& cardTypes();
  static const QStringList& rarities();
  static const QStringList& colorLetters();  // W, U, B, R, G

  // Any filter at all, the search text as soon as it holds a character (blanks count).
  bool hasAnyFilter() const;
  // A filter applied to fetched rows: location, rarity, type or colour.
  bool hasActiveFilter() const;
  // Changes with every filter that needs a new query; the search text is not part of it.
  QString filterKey() const;
  bool showBackfillHint() const;

  // The four client filters, in order: location, rarity (case-blind), type, colour.
  bool passes(const CardRow& row) const;
  bool colorFilterMatches(const CardRow& row) const;

  // The query a reload runs.
  struct Query {
    enum class Kind { reviewQueue, search, recent };
    Kind kind = Kind::recent;
    std::int64_t limit = 0;  // unused by search
    QString text;            // search only, as typed
    bool operator==(const Query&) const = default;
  };
  Query query() const;
};

// W, U, B, R, G rank 0…4; any other letter after them, unordered among itself.
bool wubrgBefore(const QString& a, const QString& b);
// The selected letters in W, U, B, R, G order, joined.
QString wubrgLetters(const QSet<QString>& letters);
// "Colors", the letters, the mode's title, or "Mono · RG".
QString colorMenuTitle(const QSet<QString>& selection, ColorMode mode);
// "White", "Blue", … for the five letters; any other text unchanged.
QString colorName(const QString& letter);
// "Common" from "common"; every word's first letter upper case, the rest lower.
QString capitalized(const QString& text);

// 1234567 → "1,234,567", whatever the locale.
QString formatCount(std::int64_t n);
// The user's locale's currency form of a dollar amount, two decimals.
QString formatUSD(double value);

}  // namespace qm::library
