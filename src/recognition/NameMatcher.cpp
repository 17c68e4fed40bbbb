#include "recognition/NameMatcher.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace qm {

namespace {

constexpr int kFar = std::numeric_limits<int>::max() / 2;

// How much further the runner-up must lie: an exact reading needs only to be the one name,
// a reading with edits needs at least two more edits (more for a poorer reading) to any other.
int margin(int best) { return best == 0 ? 1 : std::max(2, best); }

int bin(char c) { return c >= 'a' && c <= 'z' ? c - 'a' : 26; }

// One row of the edit table for the letter `c` of the first word: columns from..to of `current`
// from `previous`; returns the row's least entry among them.
int editRow(char c, const std::string& b, int from, int to, const std::vector<int>& previous,
            std::vector<int>& current) {
  int rowBest = kFar;
  for (int j = from; j <= to; ++j) {
    const auto J = static_cast<std::size_t>(j);
    const int substitute = previous[J - 1] + (c == b[J - 1] ? 0 : 1);
    current[J] = std::min({substitute, previous[J] + 1, current[J - 1] + 1});
    rowBest = std::min(rowBest, current[J]);
  }
  return rowBest;
}

// Levenshtein distance, or cutoff + 1 once it must exceed the cutoff.
int boundedDistance(const std::string& a, const std::string& b, int cutoff) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  if (std::abs(n - m) > cutoff) return cutoff + 1;
  thread_local std::vector<int> previous, current;
  previous.assign(static_cast<std::size_t>(m) + 1, kFar);
  current.assign(previous.size(), kFar);
  for (int j = 0; j <= std::min(m, cutoff); ++j) previous[static_cast<std::size_t>(j)] = j;
  for (int i = 1; i <= n; ++i) {
    const int from = std::max(1, i - cutoff);
    const int to = std::min(m, i + cutoff);
    std::fill(current.begin(), current.end(), kFar);
    if (i <= cutoff) current[0] = i;
    const int rowBest =
        std::min(current[0], editRow(a[static_cast<std::size_t>(i - 1)], b, from, to, previous, current));
    if (rowBest > cutoff) return cutoff + 1;
    std::swap(previous, current);
  }
  return std::min(previous[static_cast<std::size_t>(m)], cutoff + 1);
}

// Levenshtein distance from `a` to the closest start of `b` (any length), or cutoff + 1 once it
// must exceed the cutoff.
int boundedStartDistance(const std::string& a, const std::string& b, int cutoff) {
  const int n = static_cast<int>(a.size());
  const int m = std::min(static_cast<int>(b.size()), n + cutoff);
  if (m < n - cutoff) return cutoff + 1;
  thread_local std::vector<int> previous, current;
  previous.resize(static_cast<std::size_t>(m) + 1);
  current.resize(previous.size());
  for (int j = 0; j <= m; ++j) previous[static_cast<std::size_t>(j)] = j;
  for (int i = 1; i <= n; ++i) {
    current[0] = i;
    const int rowBest = std::min(i, editRow(a[static_cast<std::size_t>(i - 1)], b, 1, m, previous, current));
    if (rowBest > cutoff) return cutoff + 1;
    std::swap(previous, current);
  }
  int best = cutoff + 1;
  for (int j = 0; j <= m; ++j) best = std::min(best, previous[static_cast<std::size_t>(j)]);
  return best;
}

// A read cut short must hold this many letters before it is taken for the start of a name.
constexpr std::size_t kShortestCut = 12;

}  // namespace

std::string NameMatcher::folded(const QString& text) {
  std::string out;
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  for (const QChar ch : decomposed) {
    if (ch.isMark()) continue;  // accents
    const QChar c = ch.toLower();
    const char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z') {
      out += static_cast<char>(u);
      continue;
    }
    switch (u) {
      case '0':
        out += 'o';
        break;
      case '1':
      case '|':
        out += 'l';
        break;
      case '5':
        out += 's';
        break;
      case '8':
        out += 'b';
        break;
      case u'æ':
        out += "ae";
        break;
      case u'œ':
        out += "oe";
        break;
      case u'ø':
        out += 'o';
        break;
      case u'ß':
        out += "ss";
        break;
      default:
        // Other digits and letters of other scripts stay, as one stand-in each; spaces and
        // punctuation, which the reader finds or loses at will, go.
        if (c.isDigit())
          out += static_cast<char>('0' + c.digitValue());
        else if (c.isLetter())
          out += '#';
    }
  }
  // The reader sees "rn" where type sets "m", and the other way round.
  std::string merged;
  merged.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == 'r' && i + 1 < out.size() && out[i + 1] == 'n') {
      merged += 'm';
      ++i;
    } else {
      merged += out[i];
    }
  }
  return merged;
}

int NameMatcher::allowedEdits(std::size_t length) {
  // Short reads are often a smudge that happens to spell something: they must match exactly.
  if (length < 6) return 0;
  if (length < 8) return 1;
  if (length < 14) return 2;
  if (length < 20) return 3;
  return 4;
}

NameMatcher::NameMatcher(const QStringList& names) {
  names_.assign(names.begin(), names.end());
  auto add = [&](const QString& text, int name) {
    Entry e;
    e.key = folded(text);
    if (e.key.empty()) return;
    for (const char c : e.key) {
      ++e.bag[static_cast<std::size_t>(bin(c))];
      e.letters |= 1u << bin(c);
    }
    e.name = name;
    if (byLength_.size() <= e.key.size()) byLength_.resize(e.key.size() + 1);
    byLength_[e.key.size()].push_back(std::move(e));
  };
  for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
    const QString& name = names_[static_cast<std::size_t>(i)];
    add(name, i);
    const QStringList faces = name.split(QStringLiteral("//"), Qt::SkipEmptyParts);
    if (faces.size() > 1) {
      for (const QString& face : faces) add(face, i);
    }
  }
}

std::optional<QString> NameMatcher::match(const QString& read) const {
  const std::string query = folded(read);
  if (query.empty()) return std::nullopt;
  // A read cut short holds the start of its name, and the letters after a shorter name's end
  // too: the one name it clearly starts comes before a name it is whole-like ("…Witch Av…" is
  // "…Witch Avatar", not "…Witch"); a read that starts several names alike is taken whole.
  if (read.trimmed().endsWith(QChar(0x2026)) && query.size() >= kShortestCut) {
    if (auto start = matchStart(query)) return start;
  }
  return matchWhole(query);
}

std::optional<QString> NameMatcher::matchStart(const std::string& query) const {
  std::array<std::uint8_t, kBins> bag{};
  std::uint32_t letters = 0;
  for (const char c : query) {
    ++bag[static_cast<std::size_t>(bin(c))];
    letters |= 1u << bin(c);
  }
  const int cutoff = allowedEdits(query.size());
  const int widest = cutoff + margin(cutoff) - 1;  // far enough to see a close runner-up
  std::vector<std::pair<int, int>> near;           // (distance, name)
  for (std::size_t length = query.size() > static_cast<std::size_t>(widest) ? query.size() - widest : 0;
       length < byLength_.size(); ++length) {
    for (const Entry& e : byLength_[length]) {
      // Letters the read has beyond the name's each take an edit; the name's rest was cut off.
      if (std::popcount(letters & ~e.letters) > widest) continue;
      int more = 0;
      for (std::size_t k = 0; k < kBins; ++k) more += std::max(int(bag[k]) - int(e.bag[k]), 0);
      if (more > widest) continue;
      const int d = boundedStartDistance(query, e.key, widest);
      if (d > widest) continue;
      const auto same =
          std::find_if(near.begin(), near.end(), [&](const auto& n) { return n.second == e.name; });
      if (same == near.end())
        near.emplace_back(d, e.name);
      else
        same->first = std::min(same->first, d);
    }
  }
  if (near.empty()) return std::nullopt;
  std::sort(near.begin(), near.end());
  const auto [best, name] = near.front();
  if (best > cutoff) return std::nullopt;
  if (near.size() > 1 && near[1].first < best + margin(best)) return std::nullopt;
  return names_[static_cast<std::size_t>(name)];
}

std::optional<QString> NameMatcher::matchWhole(const std::string& query) const {
  std::array<std::uint8_t, kBins> bag{};
  std::uint32_t letters = 0;
  for (const char c : query) {
    ++bag[static_cast<std::size_t>(bin(c))];
    letters |= 1u << bin(c);
  }

  // Every name within `cutoff` edits, each with its nearest key and that key's length.
  struct Near {
    int distance;
    std::size_t keyLength;
  };
  auto scan = [&](int cutoff) {
    std::vector<std::pair<int, Near>> near;
    const std::size_t from = query.size() > static_cast<std::size_t>(cutoff) ? query.size() - cutoff : 0;
    const std::size_t to = std::min(byLength_.size(), query.size() + static_cast<std::size_t>(cutoff) + 1);
    for (std::size_t length = from; length < to; ++length) {
      for (const Entry& e : byLength_[length]) {
        // Letters one has and the other lacks each take an edit: cheap bounds first, by which
        // letters occur, then by how often.
        if (std::max(std::popcount(letters & ~e.letters), std::popcount(e.letters & ~letters)) > cutoff)
          continue;
        int more = 0, fewer = 0;
        for (std::size_t k = 0; k < kBins; ++k) {
          const int d = int(bag[k]) - int(e.bag[k]);
          more += std::max(d, 0);
          fewer += std::max(-d, 0);
        }
        if (std::max(more, fewer) > cutoff) continue;
        const int d = boundedDistance(query, e.key, cutoff);
        if (d > cutoff) continue;
        const auto same =
            std::find_if(near.begin(), near.end(), [&](const auto& n) { return n.first == e.name; });
        if (same == near.end())
          near.emplace_back(e.name, Near{d, e.key.size()});
        else if (d < same->second.distance)
          same->second = Near{d, e.key.size()};
      }
    }
    return near;
  };
  auto ranked = [](std::vector<std::pair<int, Near>> list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.second.distance != b.second.distance ? a.second.distance < b.second.distance
                                                    : a.first < b.first;
    });
    return list;
  };

  const int widest = allowedEdits(query.size() + 4);
  auto list = ranked(scan(widest));
  if (list.empty()) return std::nullopt;
  const auto [name, best] = list.front();
  if (best.distance > allowedEdits(std::min(query.size(), best.keyLength))) return std::nullopt;
  const int needed = best.distance + margin(best.distance);
  if (needed - 1 > widest) list = ranked(scan(needed - 1));
  if (list.size() > 1 && list[1].second.distance < needed) return std::nullopt;
  return names_[static_cast<std::size_t>(name)];
}

}  // namespace qm
