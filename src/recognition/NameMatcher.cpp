#include "recognition/NameMatcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// A read weighed by the engine's outputs must hold this many letters, and the names weighed lie
// at most this many edits from it.
constexpr std::size_t kClearRead = 6;
constexpr int kWidestNear = 8;

// One moment of a line's outputs as names are folded: the likelihood of each folded character,
// and of a pause (the engine's pause between characters, a space or a name's punctuation, all
// of which a folded name drops). Outputs under the engine's own floor count as this.
constexpr float kUnseen = 1e-3f;
struct Outputs {
  std::array<float, 128> character{};
  float pause = 0;
};

std::vector<Outputs> foldedOutputs(const std::vector<OcrEngine::Moment>& moments) {
  static const QString kPunctuation = QStringLiteral("',-.:;!?\"\u2019");
  std::vector<Outputs> out(moments.size());
  for (std::size_t t = 0; t < moments.size(); ++t) {
    for (const auto& [text, likelihood] : moments[t]) {
      const QString bare = text.trimmed();
      if (bare.isEmpty() || (bare.size() == 1 && kPunctuation.contains(bare))) {
        out[t].pause += likelihood;
        continue;
      }
      const std::string f = NameMatcher::folded(bare);
      if (f.size() == 1 && static_cast<unsigned char>(f[0]) < 128)
        out[t].character[static_cast<std::size_t>(f[0])] += likelihood;
    }
  }
  return out;
}

double logOf(float likelihood) { return std::log(std::max(likelihood, kUnseen)); }

// The log-likelihood of the likeliest output at each moment: what the engine read, folded.
double bestPath(const std::vector<Outputs>& outputs) {
  double sum = 0;
  for (const Outputs& o : outputs)
    sum += logOf(std::max(o.pause, *std::max_element(o.character.begin(), o.character.end())));
  return sum;
}

// The likeliest way the outputs spell `key`: each character held for one moment or more, pauses
// between them, a pause needed between two characters alike (the engine's own way of reading a
// line). One way only, as the reading is one: summed over every way, a long line of pauses would
// make any name likely.
struct Spelling {
  double logLikelihood;
  // The mean, over the key's characters, of the log of each one's likelihood at its likeliest
  // moment on that way: how clearly the engine saw the key's own characters where they stand.
  double characterEvidence;
};

Spelling spelling(const std::vector<Outputs>& outputs, const std::string& key) {
  constexpr double kNever = -1e30;
  const std::size_t states = 2 * key.size() + 1;  // pause, key[0], pause, key[1], …, pause
  const std::size_t moments = outputs.size();
  auto likelihoodOf = [&](const Outputs& o, std::size_t s) {
    return s % 2 == 0 ? o.pause : o.character[static_cast<unsigned char>(key[s / 2]) & 127];
  };
  // The way's log-likelihood up to each moment in each state, and how far back the state before
  // it lies (0, 1 or 2 states).
  std::vector<double> now(states, kNever), next(states);
  std::vector<std::uint8_t> back(moments * states, 0);
  now[0] = logOf(likelihoodOf(outputs.front(), 0));
  if (states > 1) now[1] = logOf(likelihoodOf(outputs.front(), 1));
  for (std::size_t t = 1; t < moments; ++t) {
    for (std::size_t s = 0; s < states; ++s) {
      double v = now[s];
      std::uint8_t step = 0;
      if (s > 0 && now[s - 1] > v) {
        v = now[s - 1];
        step = 1;
      }
      if (s > 1 && s % 2 == 1 && key[s / 2] != key[s / 2 - 1] && now[s - 2] > v) {
        v = now[s - 2];
        step = 2;
      }
      next[s] = v <= kNever / 2 ? kNever : v + logOf(likelihoodOf(outputs[t], s));
      back[t * states + s] = step;
    }
    std::swap(now, next);
  }
  std::size_t s = states > 1 && now[states - 2] > now[states - 1] ? states - 2 : states - 1;
  const double total = now[s];
  std::vector<float> seen(key.size(), 0.0f);
  for (std::size_t t = moments; t-- > 0;) {
    if (s % 2 == 1) seen[s / 2] = std::max(seen[s / 2], likelihoodOf(outputs[t], s));
    s -= back[t * states + s];
  }
  double evidence = 0;
  for (const float likelihood : seen) evidence += logOf(likelihood);
  return {total, key.empty() ? 0.0 : evidence / static_cast<double>(key.size())};
}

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

std::vector<NameMatcher::Near> NameMatcher::scan(const std::string& query, int cutoff) const {
  std::array<std::uint8_t, kBins> bag{};
  std::uint32_t letters = 0;
  for (const char c : query) {
    ++bag[static_cast<std::size_t>(bin(c))];
    letters |= 1u << bin(c);
  }
  std::vector<Near> near;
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
          std::find_if(near.begin(), near.end(), [&](const Near& n) { return n.name == e.name; });
      if (same == near.end())
        near.push_back(Near{e.name, d, &e});
      else if (d < same->distance)
        *same = Near{e.name, d, &e};
    }
  }
  return near;
}

std::optional<QString> NameMatcher::matchWhole(const std::string& query) const {
  auto ranked = [](std::vector<Near> list) {
    std::sort(list.begin(), list.end(), [](const Near& a, const Near& b) {
      return a.distance != b.distance ? a.distance < b.distance : a.name < b.name;
    });
    return list;
  };

  const int widest = allowedEdits(query.size() + 4);
  auto list = ranked(scan(query, widest));
  if (list.empty()) return std::nullopt;
  const Near best = list.front();
  if (best.distance > allowedEdits(std::min(query.size(), best.entry->key.size()))) return std::nullopt;
  const int needed = best.distance + margin(best.distance);
  if (needed - 1 > widest) list = ranked(scan(query, needed - 1));
  if (list.size() > 1 && list[1].distance < needed) return std::nullopt;
  return names_[static_cast<std::size_t>(best.name)];
}

std::optional<QString> NameMatcher::matchMoments(const QString& read,
                                                 const std::vector<OcrEngine::Moment>& moments) const {
  // A name must be this long to be taken: a short one fits the outputs of a line of noise too.
  constexpr std::size_t kLongName = 8;
  // The name's log-likelihood may lie this far under the engine's own reading's for each of its
  // letters; its letters must each have been seen, on average (geometric), at least this likely
  // where they stand (e^-1.5, about 0.22); and the runner-up's log-likelihood must lie this far
  // under the name's. Names fitted to a line of noise come near the first bar, not the others.
  constexpr double kMostBelowRead = 1;
  constexpr double kLeastEvidence = -1.5;
  constexpr double kMargin = 8;
  const std::string query = folded(read);
  if (query.size() < kClearRead || moments.empty()) return std::nullopt;
  const std::vector<Outputs> outputs = foldedOutputs(moments);
  // Names near enough to be what the read got wrong, however many letters: the engine's
  // outputs, not the edits, tell them apart.
  const int cutoff = std::clamp(static_cast<int>(query.size() / 2), 3, kWidestNear);
  const double reading = bestPath(outputs);
  struct Weighed {
    double below;  // how much less likely than the reading
    double evidence;
    int name;
    std::size_t length;
  };
  std::vector<Weighed> weighed;
  for (const Near& n : scan(query, cutoff)) {
    const Spelling spelt = spelling(outputs, n.entry->key);
    weighed.push_back(
        Weighed{reading - spelt.logLikelihood, spelt.characterEvidence, n.name, n.entry->key.size()});
  }
  if (weighed.empty()) return std::nullopt;
  std::sort(weighed.begin(), weighed.end(),
            [](const Weighed& a, const Weighed& b) { return a.below < b.below; });
  const Weighed& best = weighed.front();
  if (best.length < kLongName || best.below > kMostBelowRead * static_cast<double>(best.length) ||
      best.evidence < kLeastEvidence)
    return std::nullopt;
  if (weighed.size() > 1 && weighed[1].below < best.below + kMargin) return std::nullopt;
  return names_[static_cast<std::size_t>(best.name)];
}

}  // namespace qm
