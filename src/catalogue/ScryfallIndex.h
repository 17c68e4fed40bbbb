#pragma once

#include "database/Database.h"
#include "model/RecognizedCard.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

// Identity lookups in the local catalogue (scryfall_cards): by printing, by name exactly,
// by a name read with one stray or lost character at either end, and names for a partly
// typed query. Read-only and without state, so any number of callers may use it at once;
// nothing is cached. Character counts are user-perceived characters.
class ScryfallIndex {
 public:
  explicit ScryfallIndex(std::shared_ptr<Database> database);

  // The printing with this set code (lowercased) and collector number (as given).
  std::optional<RecognizedCard> lookupPrinting(const QString& setCode, const QString& collectorNumber) const;
  // exactName, else ocrTolerantName; never fails (a failure gives an empty list).
  std::vector<RecognizedCard> searchByName(const QString& name, std::int64_t limit) const noexcept;
  // Printings whose name equals the trimmed name, ignoring case.
  std::vector<RecognizedCard> exactName(const QString& name, std::int64_t limit) const;
  // For an OCR read with one wrong character at an end: the name without its first, then
  // without its last character, then a search by its middle. Only the last stage's failure
  // is passed on.
  std::vector<RecognizedCard> ocrTolerantName(const QString& name, std::int64_t limit) const;
  // Distinct names containing the query, those beginning with it first, each group by name.
  QStringList suggestNames(const QString& query, std::int64_t limit) const;
  // Printings whose name equals `name` (untrimmed), ignoring case.
  std::vector<RecognizedCard> findByExactName(const QString& name, std::int64_t limit) const;
  // Printings whose lowercased name contains `middle` (a LIKE pattern part) and whose length
  // lies within three characters of `inputLength`.
  std::vector<RecognizedCard> findByFuzzyName(const QString& middle, std::int64_t inputLength,
                                              std::int64_t limit) const;

  // The database the lookups run on.
  const std::shared_ptr<Database>& database() const { return database_; }

  // Trimmed of Unicode whitespace and newlines at both ends.
  static QString trimmed(const QString& text);
  // The number of user-perceived characters (extended grapheme clusters).
  static qsizetype characterCount(const QString& text);
  // The text without its first, or without its last, user-perceived character.
  static QString dropFirstCharacter(const QString& text);
  static QString dropLastCharacter(const QString& text);

 private:
  std::shared_ptr<Database> database_;
};

}  // namespace qm
