/*
 * Decides which query a set of filters runs, which fetched rows pass them, and how colours, counts
 * and amounts are written. Filtering has two stages: query picks the store's query from the review
 * toggle, the search text and the presence of other filters, then passes tests each fetched row
 * against the rest. The order of colorLetters is shared by the ranking, the colour names and the
 * filter bar's menu.
 */
#include "library/LibraryFilters.h"

#include <QLocale>

#include <algorithm>

namespace qm::library {

const QStringList& LibraryFilters::cardTypes() {
  static const QStringList types = {"Creature", "Land",         "Instant", "Sorcery", "Enchantment",
                                    "Artifact", "Planeswalker", "Battle",  "Other"};
  return types;
}

const QStringList& LibraryFilters::rarities() {
  static const QStringList list = {"common", "uncommon", "rare", "mythic", "special", "bonus"};
  return list;
}

const QStringList& LibraryFilters::colorLetters() {
  static const QStringList letters = {"W", "U", "B", "R", "G"};
  return letters;
}

bool LibraryFilters::hasActiveFilter() const {
  // A mode other than match counts on its own, since it can reject rows even with no colour
  // selected.
  return locationFilter || rarityFilter || typeFilter || !colorSelection.isEmpty() ||
         colorMode != ColorMode::match;
}

bool LibraryFilters::hasAnyFilter() const {
  return hasActiveFilter() || showOnlyNeedsReview || !searchText.isEmpty();
}

bool LibraryFilters::showBackfillHint() const {
  return !colorSelection.isEmpty() || colorMode != ColorMode::match || typeFilter.has_value();
}

QString LibraryFilters::filterKey() const {
  const QString none = QStringLiteral("_");
  QStringList letters(colorSelection.begin(), colorSelection.end());
  // A set has no fixed order, so the letters are sorted to give equal selections equal keys: W and
  // R always become "RW".
  letters.sort();
  return QStringList{locationFilter ? QString::number(*locationFilter) : none,
                     rarityFilter.value_or(none),
                     typeFilter.value_or(none),
                     letters.isEmpty() ? none : letters.join(QString()),
                     colorMode.rawValue(),
                     showOnlyNeedsReview ? QStringLiteral("1") : QStringLiteral("0")}
      .join('|');
}

bool LibraryFilters::colorFilterMatches(const CardRow& row) const {
  return colorMode.matches(row.colorSet(), colorSelection);
}

bool LibraryFilters::passes(const CardRow& row) const {
  if (locationFilter && row.boxId != *locationFilter) return false;
  if (rarityFilter && row.rarity.toLower() != rarityFilter->toLower()) return false;
  if (typeFilter) {
    const auto type = row.primaryType();
    // A row without a primary type fails whichever type is chosen.
    if (!type || *type != *typeFilter) return false;
  }
  return colorFilterMatches(row);
}

LibraryFilters::Query LibraryFilters::query() const {
  // The review toggle comes before the search text, which is not used while the toggle is on.
  if (showOnlyNeedsReview) return {Query::Kind::reviewQueue, 200, {}};
  if (!searchText.isEmpty()) return {Query::Kind::search, 0, searchText};
  // The row filters run after the fetch, so the limit must be high when one is active: with 500, a
  // match at position 700 would never be seen.
  return {Query::Kind::recent, hasActiveFilter() ? 100000 : 500, {}};
}

namespace {
int wubrgRank(const QString& letter) {
  const auto i = LibraryFilters::colorLetters().indexOf(letter);
  return i < 0 ? 99 : int(i);
}
}  // namespace

bool wubrgBefore(const QString& a, const QString& b) { return wubrgRank(a) < wubrgRank(b); }

QString wubrgLetters(const QSet<QString>& letters) {
  QStringList sorted(letters.begin(), letters.end());
  // Text order first, so letters outside the five come out the same way every time.
  sorted.sort();
  // Being stable, this keeps the text order among letters of equal rank: G, W, X becomes W, G, X.
  std::stable_sort(sorted.begin(), sorted.end(), wubrgBefore);
  return sorted.join(QString());
}

QString colorMenuTitle(const QSet<QString>& selection, ColorMode mode) {
  const QString modePart = mode == ColorMode::match ? QString() : mode.title();
  const QString letters = wubrgLetters(selection);
  if (modePart.isEmpty()) return letters.isEmpty() ? QStringLiteral("Colors") : letters;
  if (letters.isEmpty()) return modePart;
  return modePart + QStringLiteral(" \u00B7 ") + letters;
}

QString colorName(const QString& letter) {
  static const QStringList names = {"White", "Blue", "Black", "Red", "Green"};
  const auto i = LibraryFilters::colorLetters().indexOf(letter);
  return i < 0 ? letter : names[i];
}

QString capitalized(const QString& text) {
  QString out = text.toLower();
  bool start = true;
  for (QChar& c : out) {
    if (start && c.isLetter()) c = c.toUpper();
    // Only a space starts a new word, so "two-part name" becomes "Two-part Name".
    start = c.isSpace();
  }
  return out;
}

QString formatCount(std::int64_t n) {
  const bool negative = n < 0;
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing; the unsigned 1 then
  // restores the magnitude.
  QString digits = QString::number(negative ? -(n + 1) + 1ULL : std::uint64_t(n));
  // Going from the right keeps the remaining positions valid: 1234567 gets a comma at 4, then at
  // 1. Stopping above 0 avoids a leading comma in "123".
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ',');
  return negative ? QStringLiteral("-") + digits : digits;
}

QString formatUSD(double value) {
  // The C locale knows no currency form; its users get the dollar's own.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  // The symbol is given explicitly, so a locale with another currency still shows dollars.
  const QString text = locale.toCurrencyString(value, QStringLiteral("$"), 2);
  return text.isEmpty() ? QString::asprintf("$%.2f", value) : text;
}

}  // namespace qm::library
