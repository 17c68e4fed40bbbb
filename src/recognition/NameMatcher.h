#pragma once

#include "recognition/OcrEngine.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Finds the catalogue name a title read with a few wrong letters stands for: the closest
// distinct name, case, punctuation, spaces, accents and the reader's look-alike glyphs aside,
// within a number of edits that grows with the name's length, and only when no other name
// comes nearly as close. A card of several faces ("A // B") is found by each face's name too.
// Immutable once built, so any number of threads may match at once.
class NameMatcher {
 public:
  explicit NameMatcher(const QStringList& names);

  // The catalogue name (as given) the read stands for, or nothing. A read that ends in "…" was
  // cut short: when no whole name is near it, a long one may stand for the start of a name.
  std::optional<QString> match(const QString& read) const;

  // For a title whose reads named nothing: the name the engine's line, weighed with what else it
  // might have seen at each moment (`moments`, as `OcrEngine` keeps them), most likely stands
  // for. Names near `read` are weighed, however many letters it got wrong, by how likely the
  // engine's outputs make them; one is taken only when it is long, nearly as likely as what
  // the engine read, and far likelier than every other.
  std::optional<QString> matchMoments(const QString& read,
                                      const std::vector<OcrEngine::Moment>& moments) const;

  qsizetype size() const { return static_cast<qsizetype>(names_.size()); }

  // The read as it is compared: lower-case letters without accents, digits read as the
  // letters they look like, everything else dropped, "rn" as "m".
  static std::string folded(const QString& text);
  // Edits allowed for a name of this folded length; short names must match exactly.
  static int allowedEdits(std::size_t foldedLength);

 private:
  static constexpr int kBins = 27;
  struct Entry {
    std::string key;
    std::array<std::uint8_t, kBins> bag{};
    std::uint32_t letters = 0;  // which bins occur at all
    int name = 0;
  };

  // Every name with a key within `cutoff` edits of the folded query, with its nearest key.
  struct Near {
    int name;
    int distance;
    const Entry* entry;
  };
  std::vector<Near> scan(const std::string& query, int cutoff) const;
  std::optional<QString> matchWhole(const std::string& query) const;
  std::optional<QString> matchStart(const std::string& query) const;

  std::vector<QString> names_;
  std::vector<std::vector<Entry>> byLength_;  // entries by folded length
};

}  // namespace qm
