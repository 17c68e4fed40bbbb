/*
 * Generates made-up card records in the shape of Scryfall's bulk JSON, each paired with the card a
 * reader should get from it. The constructor seeds one random stream, shuffles the names and
 * builds the sets; next() then draws from that stream to write the raw fields and the expected
 * card side by side. Records can be kept in memory, edited and joined into an array, or streamed
 * to disk for large files. Since all draws share the stream, adding, removing or reordering one
 * changes what follows for the same seed.
 */
#include "bulkgen/BulkFileGenerator.h"

#include "model/UuidText.h"
#include "support/Fixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

namespace qm::test {

namespace {

// Used when the fixture gives no names. It keeps awkward cases on purpose useful to readers:
// quotes, commas, apostrophes, non-ASCII letters and " // " between two halves.
const char* const kBuiltInNames[] = {
    "Lightning Bolt",
    "Counterspell",
    "Llanowar Elves",
    "Dark Ritual",
    "Giant Growth",
    "Serra Angel",
    "Shivan Dragon",
    "Sol Ring",
    "Swords to Plowshares",
    "Brainstorm",
    "Birds of Paradise",
    "Wrath of God",
    "Mox Pearl",
    "Black Lotus",
    "Ancestral Recall",
    "Time Walk",
    "Timetwister",
    "Forest",
    "Island",
    "Swamp",
    "Mountain",
    "Plains",
    "Lightning Helix",
    "Path to Exile",
    "Thoughtseize",
    "Tarmogoyf",
    "Dark Confidant",
    "Snapcaster Mage",
    "Cultivate",
    "Rampant Growth",
    "Command Tower",
    "Arcane Signet",
    "Demonic Tutor",
    "Mana Drain",
    "Force of Will",
    "Wasteland",
    "Stifle",
    "Ponder",
    "Preordain",
    "Opt",
    "Shock",
    "Duress",
    "Doom Blade",
    "Murder",
    "Cancel",
    "Negate",
    "Naturalize",
    "Disenchant",
    "Pacifism",
    "Righteousness",
    "Faithful Squire // Kaiso, Memory of Loyalty",
    "Delver of Secrets // Insectile Aberration",
    "Fire // Ice",
    "Wear // Tear",
    "\"Ach! Hans, Run!\"",
    "Jötun Grunt",
    "Lim-Dûl's Vault",
    "Æther Vial",
    "Elspeth, Sun's Champion",
    "Jace, the Mind Sculptor",
    "Liliana of the Veil",
    "Chandra, Torch of Defiance",
    "Garruk Wildspeaker",
    "Nissa, Who Shakes the World",
    "Emrakul, the Aeons Torn",
    "Ulamog, the Ceaseless Hunger",
    "Kozilek, Butcher of Truth",
    "Griselbrand",
    "Sheoldred, the Apocalypse",
    "Atraxa, Praetors' Voice",
};

const char* const kSetWords[] = {"Dominaria", "Ravnica",    "Zendikar", "Theros",   "Innistrad",  "Kaladesh",
                                 "Amonkhet",  "Ixalan",     "Eldraine", "Kamigawa", "Mirrodin",   "Tarkir",
                                 "Lorwyn",    "Shadowmoor", "Alara",    "Kaldheim", "Strixhaven", "Ikoria",
                                 "Dominion",  "Urza",       "Tempest",  "Odyssey",  "Onslaught",  "Mercadia"};
const char* const kSetSuffixes[] = {"",          " Remastered", " Commander", " Promos",  " Tokens",
                                    " Horizons", " Rising",     " Unbound",   " Legends", " Reborn"};
const char* const kSetTypes[] = {"expansion", "core", "masters", "commander", "promo", "token", "funny"};

const char* const kTypeLines[] = {"Creature — Human Soldier",
                                  "Creature — Elf Druid",
                                  "Creature — Dragon",
                                  "Creature — Zombie",
                                  "Creature — Angel",
                                  "Instant",
                                  "Sorcery",
                                  "Artifact",
                                  "Enchantment",
                                  "Enchantment — Aura",
                                  "Legendary Creature — Human Wizard",
                                  "Basic Land — Forest",
                                  "Land",
                                  "Legendary Planeswalker — Jace",
                                  "Artifact Creature — Golem",
                                  "Tribal Instant — Elf",
                                  "Legendary Artifact — Equipment"};
const char* const kRarities[] = {"common", "uncommon", "rare", "mythic", "special", "bonus"};
// Runs parallel to kRarities and must add up to 100, because next() subtracts these weights from a
// draw of 0 to 99.
const int kRarityWeights[] = {45, 28, 20, 5, 1, 1};
const char* const kColors[] = {"W", "U", "B", "R", "G"};
const char* const kFormats[] = {"standard",  "future",   "historic",        "timeless",    "gladiator",
                                "pioneer",   "explorer", "modern",          "legacy",      "pauper",
                                "vintage",   "penny",    "commander",       "oathbreaker", "standardbrawl",
                                "brawl",     "alchemy",  "paupercommander", "duel",        "oldschool",
                                "premodern", "predh"};
const char* const kWords[] = {"target", "creature",    "player",    "draw",     "card",   "damage", "counter",
                              "spell",  "battlefield", "graveyard", "library",  "exile",  "until",  "end",
                              "of",     "turn",        "each",      "opponent", "gains",  "loses",  "life",
                              "flying", "trample",     "haste",     "whenever", "enters", "the",    "you",
                              "may",    "put",         "a",         "+1/+1",    "token",  "control"};
const char* const kArtists[] = {"Dan Frazier",    "Mark Zug",     "Rebecca Guay",  "Christopher Rush",
                                "Terese Nielsen", "Seb McKinnon", "Johannes Voss", "Magali Villeneuve",
                                "Chris Rahn",     "Jesper Ejsing"};

// Bytes that are neither alphanumeric nor a space are dropped, and a space adds a dash only after
// something other than a dash. "Fire // Ice" becomes "fire-ice": the slashes vanish and the second
// space finds a dash already there.
std::string slug(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c))
      out += static_cast<char>(std::tolower(c));
    else if (c == ' ' && !out.empty() && out.back() != '-')
      out += '-';
  }
  return out;
}

std::string queryEscape(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char is not a valid argument to isalnum, and shifting it
  // would give a negative index into hex.
  for (unsigned char c : name) {
    if (std::isalnum(c))
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else {
      // Works byte by byte, so a UTF-8 letter takes one escape per byte: "Jötun Grunt" becomes
      // "J%C3%B6tun+Grunt".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string qstr(const QString& s) { return BulkFileGenerator::quote(s.toStdString()); }

}  // namespace

// Returns a copy, so a generator can shuffle its names without disturbing the shared list. Whether
// the fixture is present changes the names, and with them the records a seed gives, unless the
// options name their own.
std::vector<std::string> realCardNames() {
  // Read once per process: tests build many generators.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    if (auto path = fixturePath("scryfall/card-names.json")) {
      std::ifstream in(*path);
      // With exceptions turned off, broken JSON yields a discarded value, and the built-in names
      // take over below.
      auto doc = nlohmann::json::parse(in, nullptr, false);
      if (!doc.is_discarded() && doc.contains("data") && doc["data"].is_array()) {
        for (const auto& n : doc["data"])
          if (n.is_string()) out.push_back(n.get<std::string>());
      }
    }
    if (out.empty()) out.assign(std::begin(kBuiltInNames), std::end(kBuiltInNames));
    return out;
  }();
  return names;
}

// Gives one rate to seven kinds of gap. The rates for an empty color identity and for null prices
// keep their defaults, since those are values that are present but empty rather than missing
// fields.
BulkFileOptions BulkFileOptions::withGaps(std::uint64_t seed, double rate) {
  BulkFileOptions o;
  o.seed = seed;
  o.noImageUrisRate = o.noNormalImageRate = o.noPricesRate = o.noSetNameRate = o.noColorIdentityRate =
      o.noTypeLineRate = o.upperCaseSetRate = rate;
  return o;
}

std::string BulkFileGenerator::quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Must be unsigned: where char is signed, the bytes of a UTF-8 letter would be negative and fall
  // into the control character branch.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Writes the fields in vector order. Values are raw JSON and keys are not escaped, so callers
// quote string values and use plain keys. A record without fields gives {}.
void GeneratedRecord::appendTo(std::string& out) const {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    out += value;
  }
  out += '}';
}

std::string GeneratedRecord::json() const {
  std::string out;
  appendTo(out);
  return out;
}

// Replaces the first field of that name where it stands, or appends a new one. Only the raw JSON
// changes; a test that compares against expected has to adjust that as well. The same holds for
// erase().
void GeneratedRecord::set(const std::string& key, const std::string& rawJson) {
  for (auto& [k, v] : fields) {
    if (k == key) {
      v = rawJson;
      return;
    }
  }
  fields.emplace_back(key, rawJson);
}

void GeneratedRecord::erase(const std::string& key) {
  // Removes every field with this key and does nothing if there is none.
  std::erase_if(fields, [&](const auto& f) { return f.first == key; });
}

// The parameter has been moved from by the time rng_ is seeded, so the seed is read from options_,
// which must be declared before rng_.
BulkFileGenerator::BulkFileGenerator(BulkFileOptions options)
    : options_(std::move(options)), rng_(options_.seed) {
  names_ = options_.names.empty() ? realCardNames() : options_.names;
  // Popular cards get more printings: shuffle once per seed, then draw with a skew.
  std::shuffle(names_.begin(), names_.end(), rng_);

  // 24 words times 10 suffixes give 240 sets. A code that was already used is drawn again, so no
  // two sets share one.
  std::set<std::string> codes;
  for (const char* word : kSetWords) {
    for (const char* suffix : kSetSuffixes) {
      SetInfo s;
      s.name = std::string(word) + suffix;
      std::string code;
      do {
        code = setCode();
      } while (!codes.insert(code).second);
      s.code = code;
      s.type = kSetTypes[below(std::size(kSetTypes))];
      char date[40];
      // Years run from 1993 to 2024. Days stop at 28 so that the date exists in any month.
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1993 + below(32), 1 + below(12), 1 + below(28));
      s.releasedAt = date;
      s.id = uuid();
      sets_.push_back(std::move(s));
    }
  }
}

// Draws a lower-case code of three to five characters. The first draw picks the shape by share: 40
// in 100 are three letters, 12 are a letter and two digits, and so on down the branches.
std::string BulkFileGenerator::setCode() {
  // One draw a statement, so the same seed gives the same codes with any compiler.
  std::string code;
  auto letters = [&](int n) {
    for (int i = 0; i < n; ++i) code += char('a' + below(26));
  };
  auto digits = [&](int n) {
    for (int i = 0; i < n; ++i) code += char('0' + below(10));
  };
  const int shape = below(100);
  if (shape < 40) {
    letters(3);  // "dmu"
  } else if (shape < 52) {
    letters(1);  // "m21", "j22"
    digits(2);
  } else if (shape < 57) {
    // One or two digits come first and letters fill up to three characters: after "40" the size is
    // 2, so one letter follows.
    digits(below(2) + 1);  // "40k", "2xm", "10e"
    letters(3 - static_cast<int>(code.size()));
  } else if (shape < 67) {
    letters(1);  // "h1r", "mb1"
    if (below(2)) {
      digits(1);
      letters(1);
    } else {
      letters(1);
      digits(1);
    }
  } else if (shape < 82) {
    // The index picks one character of the literal, so the code gains a single prefix letter.
    code += "pyt"[below(3)];  // a promo, digital or token code over a set's: "pdmu", "ymid", "plst"
    letters(3);
  } else if (shape < 92) {
    letters(2);  // "pm21", "oc21"
    digits(2);
  } else {
    letters(3);  // "plg21", "pal99"
    digits(2);
  }
  return code;
}

// Spreads two draws over 32 hex digits, four bits each: the first 16 digits come from a, the rest
// from b. The dashes are already in the string, and their positions are skipped without using up
// bits.
std::string BulkFileGenerator::uuid() {
  static const char* hex = "0123456789abcdef";
  std::uint64_t a = rng_(), b = rng_();
  std::string out(36, '-');
  int bit = 0;
  for (int i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    std::uint64_t& src = bit < 64 ? a : b;
    out[i] = hex[(src >> (bit % 64)) & 15];
    bit += 4;
  }
  // Overwrites two digits so that the id is a well-formed version 4 UUID: the version digit is 4
  // and the variant digit is one of 8, 9, a or b.
  out[14] = '4';
  out[19] = hex[8 + (b & 3)];
  return out;
}

// A rate of zero returns before drawing, so raising a rate from zero also shifts the later draws
// of the same seed. A rate of 1 always hits, as the draw stays below 1.
bool BulkFileGenerator::chance(double p) {
  return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p;
}

// Gives 0 to n - 1. n must be positive, as zero would divide by zero.
int BulkFileGenerator::below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

const std::string& BulkFileGenerator::pickName() {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
  // Squaring u favors the front of the shuffled list: with 100 names, u = 0.5 gives index 25, so
  // half the draws land in the first quarter. The remainder keeps the index in range should
  // rounding reach the size. The list is never empty, because the constructor falls back to
  // realCardNames().
  return names_[static_cast<size_t>(u * u * static_cast<double>(names_.size())) % names_.size()];
}

// Returns a reference because collectorNumber() advances the counter inside the set.
BulkFileGenerator::SetInfo& BulkFileGenerator::pickSet() {
  return sets_[below(static_cast<int>(sets_.size()))];
}

// The counter moves on with each card, so numbers stay unique within a set whatever is added to
// them. Of 100 draws, 91 leave the number plain; for 12 the others give forms such as "12b",
// "12★", "12p" or "A-12". Readers therefore have to treat it as text.
std::string BulkFileGenerator::collectorNumber(SetInfo& set) {
  std::string n = std::to_string(set.nextNumber++);
  const int r = below(100);
  if (r < 4)
    n += char('a' + below(4));
  else if (r < 6)
    n += "★";
  else if (r < 8)
    n += below(2) ? "p" : "s";
  else if (r < 9)
    n = "A-" + n;
  return n;
}

std::string BulkFileGenerator::price() {
  const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
  // The fourth power makes most prices small: u = 0.5 gives 0.02 + 0.0625 * 400 = 25.02, and the
  // top is about 400.
  const double dollars = 0.02 + u * u * u * u * 400.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", dollars);
  return buf;
}

// Builds the raw fields and r.expected from the same local values. Where a field is left out, its
// expected member stays unset, so a change to one side needs the same change under the same
// condition on the other.
GeneratedRecord BulkFileGenerator::next() {
  GeneratedRecord r;
  auto& f = r.fields;
  f.reserve(72);
  ScryfallBulkCard& card = r.expected;

  const std::string id = uuid();
  const std::string oracleId = uuid();
  const std::string name = pickName();
  SetInfo& set = pickSet();
  const std::string number = collectorNumber(set);
  std::string setCode = set.code;
  // Only the "set" field and the expected card get the upper-case form; the links below keep using
  // set.code.
  if (chance(options_.upperCaseSetRate))
    std::transform(setCode.begin(), setCode.end(), setCode.begin(), ::toupper);
  // Walks the weights: a draw of 75 leaves 30 after 45, then 2 after 28, which is below 20, so the
  // card is rare.
  int rw = below(100), ri = 0;
  while (rw >= kRarityWeights[ri]) rw -= kRarityWeights[ri++];
  const std::string rarity = kRarities[ri];
  // Half the cards with a two-part name stay single-faced and carry the whole name, so the
  // separator alone does not tell the layout.
  const bool doubleFaced = name.find(" // ") != std::string::npos && below(2) == 0;
  const std::string typeLine = kTypeLines[below(std::size(kTypeLines))];
  const std::string base = "https://api.scryfall.com";
  const std::string imgPath = std::string("front/") + id[0] + "/" + id[1] + "/" + id;
  const std::string stamp = std::to_string(1559591290 + below(100000000));

  // Dereferenced without a check, which relies on uuid() producing text that parseUuid accepts.
  card.id = *parseUuid(QString::fromStdString(id));
  card.name = QString::fromStdString(name);
  card.set = QString::fromStdString(setCode);
  card.collector_number = QString::fromStdString(number);
  card.rarity = QString::fromStdString(rarity);

  f.emplace_back("object", "\"card\"");
  f.emplace_back("id", quote(id));
  f.emplace_back("oracle_id", quote(oracleId));
  f.emplace_back("multiverse_ids", "[" + std::to_string(1 + below(600000)) + "]");
  if (below(3)) f.emplace_back("mtgo_id", std::to_string(below(100000)));
  f.emplace_back("tcgplayer_id", std::to_string(below(500000)));
  f.emplace_back("cardmarket_id", std::to_string(below(700000)));
  f.emplace_back("name", quote(name));
  f.emplace_back("lang", "\"en\"");
  f.emplace_back("released_at", quote(set.releasedAt));
  f.emplace_back("uri", quote(base + "/cards/" + id));
  f.emplace_back("scryfall_uri", quote("https://scryfall.com/card/" + set.code + "/" + number + "/" +
                                       slug(name) + "?utm_source=api"));
  f.emplace_back("layout", doubleFaced ? "\"transform\"" : "\"normal\"");
  f.emplace_back("highres_image", below(5) ? "true" : "false");
  f.emplace_back("image_status", "\"highres_scan\"");

  // A double-faced card has its images inside card_faces only, so image_uris is missing at the top
  // level and stays unset in the expected card.
  if (!doubleFaced && !chance(options_.noImageUrisRate)) {
    std::string img = "{";
    const char* kinds[] = {"small", "normal", "large", "png", "art_crop", "border_crop"};
    const bool dropNormal = chance(options_.noNormalImageRate);
    bool first = true;
    for (const char* kind : kinds) {
      if (dropNormal && std::string(kind) == "normal") continue;
      const bool png = std::string(kind) == "png";
      if (!first) img += ',';
      first = false;
      img += "\"" + std::string(kind) + "\":" +
             quote("https://cards.scryfall.io/" + std::string(kind) + "/" + imgPath +
                   (png ? ".png?" : ".jpg?") + stamp);
    }
    img += "}";
    f.emplace_back("image_uris", img);
    // An image_uris object without "normal" is a different case from no object: here the outer
    // value is set and only normal stays empty.
    card.image_uris = ScryfallBulkCard::ImageURIs{};
    if (!dropNormal)
      card.image_uris->normal =
          QString::fromStdString("https://cards.scryfall.io/normal/" + imgPath + ".jpg?" + stamp);
  }

  const int cmc = below(8);
  std::string mana = cmc > 1 ? "{" + std::to_string(cmc - 1) + "}" : "";
  std::vector<QString> identity;
  if (!chance(options_.emptyColorIdentityRate)) {
    // The mask is 1 to 31, so at least one color is set. The first set bit is always taken and
    // each later one a third of the time: 22 has the bits for U, B and G, giving U for certain and
    // B or G by chance. The order of kColors is kept.
    const int mask = 1 + below(31);
    for (int c = 0; c < 5; ++c)
      if (mask & (1 << c) && (identity.empty() || below(3) == 0)) identity.push_back(kColors[c]);
  }
  for (const auto& c : identity) mana += "{" + c.toStdString() + "}";
  std::string colors = "[";
  for (size_t i = 0; i < identity.size(); ++i) colors += (i ? "," : "") + qstr(identity[i]);
  colors += "]";

  std::string oracle;
  const int words = 12 + below(40);
  for (int i = 0; i < words; ++i) {
    // Now and then a line break replaces the space, so quote() has a character to escape.
    if (i) oracle += below(12) == 0 ? "\n" : " ";
    oracle += kWords[below(std::size(kWords))];
  }
  oracle += ".";

  if (doubleFaced) {
    const auto cut = name.find(" // ");
    std::string faces = "[";
    for (int face = 0; face < 2; ++face) {
      // The separator is four characters long. For "Fire // Ice" it starts at 4, so the halves are
      // the first four characters and what starts at 8.
      const std::string faceName = face == 0 ? name.substr(0, cut) : name.substr(cut + 4);
      const std::string faceImg =
          std::string(face == 0 ? "front/" : "back/") + id[0] + "/" + id[1] + "/" + id;
      if (face) faces += ",";
      // Each face repeats keys of the card itself, such as name, type_line and image_uris. A
      // reader that ignores nesting depth would take these for the card's own values and differ
      // from the expected card.
      faces += "{\"object\":\"card_face\",\"name\":" + quote(faceName) +
               ",\"mana_cost\":" + quote(face ? "" : mana) + ",\"type_line\":" + quote(typeLine) +
               ",\"oracle_text\":" + quote(oracle) + ",\"colors\":" + colors +
               ",\"artist\":" + quote(kArtists[below(std::size(kArtists))]) +
               ",\"artist_id\":" + quote(uuid()) + ",\"illustration_id\":" + quote(uuid()) +
               ",\"image_uris\":{\"small\":" +
               quote("https://cards.scryfall.io/small/" + faceImg + ".jpg?" + stamp) +
               ",\"normal\":" + quote("https://cards.scryfall.io/normal/" + faceImg + ".jpg?" + stamp) +
               ",\"large\":" + quote("https://cards.scryfall.io/large/" + faceImg + ".jpg?" + stamp) + "}}";
    }
    faces += "]";
    f.emplace_back("card_faces", faces);
  } else {
    f.emplace_back("mana_cost", quote(mana));
  }
  f.emplace_back("cmc", std::to_string(cmc) + ".0");
  // When this is left out, the faces of a double-faced card still have their type lines, yet the
  // expected value stays unset.
  if (!chance(options_.noTypeLineRate)) {
    const std::string fullType = doubleFaced ? typeLine + " // " + typeLine : typeLine;
    f.emplace_back("type_line", quote(fullType));
    card.type_line = QString::fromStdString(fullType);
  }
  if (!doubleFaced) f.emplace_back("oracle_text", quote(oracle));
  // The leading space finds the word inside a type line, as in "Artifact Creature — Golem"; the
  // first test covers lines that begin with it.
  if (typeLine.starts_with("Creature") || typeLine.find(" Creature") != std::string::npos) {
    f.emplace_back("power", quote(std::to_string(below(8))));
    f.emplace_back("toughness", quote(std::to_string(1 + below(8))));
  }
  f.emplace_back("colors", colors);
  // A missing color_identity leaves the expected value unset, while a colorless card writes [] and
  // expects an empty list.
  if (!chance(options_.noColorIdentityRate)) {
    f.emplace_back("color_identity", colors);
    card.color_identity = identity;
  }
  f.emplace_back("keywords", below(3) ? "[]" : "[\"Flying\"]");
  std::string legal = "{";
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    legal +=
        (i ? ",\"" : "\"") + std::string(kFormats[i]) + "\":" + (below(3) ? "\"not_legal\"" : "\"legal\"");
  }
  legal += "}";
  f.emplace_back("legalities", legal);
  f.emplace_back("games", "[\"paper\",\"mtgo\"]");
  f.emplace_back("reserved", below(50) ? "false" : "true");
  const bool foil = below(2);
  f.emplace_back("foil", foil ? "true" : "false");
  f.emplace_back("nonfoil", "true");
  f.emplace_back("finishes", foil ? "[\"nonfoil\",\"foil\"]" : "[\"nonfoil\"]");
  f.emplace_back("oversized", "false");
  f.emplace_back("promo", below(20) ? "false" : "true");
  f.emplace_back("reprint", below(2) ? "false" : "true");
  f.emplace_back("variation", "false");
  f.emplace_back("set_id", quote(set.id));
  f.emplace_back("set", quote(setCode));
  if (!chance(options_.noSetNameRate)) {
    f.emplace_back("set_name", quote(set.name));
    card.set_name = QString::fromStdString(set.name);
  }
  f.emplace_back("set_type", quote(set.type));
  f.emplace_back("set_uri", quote(base + "/sets/" + set.id));
  f.emplace_back("set_search_uri",
                 quote(base + "/cards/search?order=set&q=e%3A" + set.code + "&unique=prints"));
  f.emplace_back("scryfall_set_uri", quote("https://scryfall.com/sets/" + set.code + "?utm_source=api"));
  f.emplace_back("rulings_uri", quote(base + "/cards/" + id + "/rulings"));
  f.emplace_back("prints_search_uri",
                 quote(base + "/cards/search?order=released&q=oracleid%3A" + oracleId + "&unique=prints"));
  f.emplace_back("collector_number", quote(number));
  f.emplace_back("digital", "false");
  f.emplace_back("rarity", quote(rarity));
  // The oracle text is made of ASCII words, so cutting it in the middle by bytes cannot split a
  // character. The added quotes are part of the text and come out escaped.
  if (below(3) == 0) f.emplace_back("flavor_text", quote("\"" + oracle.substr(0, oracle.size() / 2) + "\""));
  f.emplace_back("card_back_id", "\"0aeebaf5-8c7d-4636-9e82-8c27447861f7\"");
  const std::string artist = kArtists[below(std::size(kArtists))];
  f.emplace_back("artist", quote(artist));
  f.emplace_back("artist_ids", "[" + quote(uuid()) + "]");
  f.emplace_back("illustration_id", quote(uuid()));
  f.emplace_back("border_color", "\"black\"");
  f.emplace_back("frame", below(2) ? "\"2015\"" : "\"1997\"");
  f.emplace_back("full_art", "false");
  f.emplace_back("textless", "false");
  f.emplace_back("booster", "true");
  f.emplace_back("story_spotlight", "false");
  if (below(4)) f.emplace_back("edhrec_rank", std::to_string(1 + below(25000)));

  if (!chance(options_.noPricesRate)) {
    // Prices have three states a reader must tell apart: no prices object, a price that is null,
    // and a price given as a string. The first leaves card.prices unset, the second only the
    // single price.
    std::optional<std::string> usd, usdFoil;
    if (!chance(options_.nullUsdRate)) usd = price();
    if (!chance(options_.nullUsdFoilRate)) usdFoil = price();
    f.emplace_back("prices", "{\"usd\":" + (usd ? quote(*usd) : "null") +
                                 ",\"usd_foil\":" + (usdFoil ? quote(*usdFoil) : "null") +
                                 ",\"usd_etched\":null,\"eur\":" + quote(price()) +
                                 ",\"eur_foil\":null,\"tix\":" + (below(2) ? quote(price()) : "null") + "}");
    card.prices = ScryfallBulkCard::Prices{};
    if (usd) card.prices->usd = QString::fromStdString(*usd);
    if (usdFoil) card.prices->usd_foil = QString::fromStdString(*usdFoil);
  }
  const std::string q = queryEscape(name);
  f.emplace_back(
      "related_uris",
      "{\"gatherer\":" +
          quote("https://gatherer.wizards.com/Pages/Card/Details.aspx?multiverseid=" +
                std::to_string(below(600000))) +
          ",\"tcgplayer_infinite_articles\":" +
          quote("https://infinite.tcgplayer.com/search?contentMode=article&game=magic&partner=scryfall&q=" +
                q + "&utm_campaign=affiliate&utm_medium=api&utm_source=scryfall") +
          ",\"tcgplayer_infinite_decks\":" +
          quote("https://infinite.tcgplayer.com/search?contentMode=deck&game=magic&partner=scryfall&q=" + q +
                "&utm_campaign=affiliate&utm_medium=api&utm_source=scryfall") +
          ",\"edhrec\":" + quote("https://edhrec.com/route/?cc=" + q) + "}");
  // The ids in these links are fresh draws and are not tied to the id fields written above.
  f.emplace_back(
      "purchase_uris",
      "{\"tcgplayer\":" +
          quote("https://www.tcgplayer.com/product/" + std::to_string(below(500000)) +
                "?page=1&utm_campaign=affiliate&utm_medium=api&utm_source=scryfall") +
          ",\"cardmarket\":" +
          quote("https://www.cardmarket.com/en/Magic/Products/Search?referrer=scryfall&searchString=" + q +
                "&utm_campaign=card_prices&utm_medium=text&utm_source=scryfall") +
          ",\"cardhoarder\":" +
          quote("https://www.cardhoarder.com/cards/" + std::to_string(below(100000)) +
                "?affiliate_id=scryfall&ref=card-profile&utm_campaign=affiliate&utm_medium=card&utm_source="
                "scryfall") +
          "}");
  return r;
}

// Continues the stream where the last call stopped, so a second call gives further records, not
// the same ones.
std::vector<GeneratedRecord> BulkFileGenerator::records(size_t count) {
  std::vector<GeneratedRecord> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(next());
  return out;
}

std::string BulkFileGenerator::arrayOf(const std::vector<GeneratedRecord>& records) {
  // Scryfall's file has one record per line.
  std::string out = "[\n";
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].appendTo(out);
    // Commas go between records only, and an empty list gives "[" and "]" on two lines. Line
    // breaks inside strings are escaped, so a record never spans lines.
    out += i + 1 < records.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

void BulkFileGenerator::writeArray(const std::string& path, const std::vector<GeneratedRecord>& records) {
  // Binary mode keeps the line ends as written on platforms that would translate them.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << arrayOf(records);
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Produces the layout of arrayOf() without holding all records, so memory for the JSON stays near
// one chunk. The expected cards, if asked for, are appended to what the vector already has.
// Returns the number of bytes written.
std::uint64_t BulkFileGenerator::writeFile(const std::string& path, size_t count,
                                           std::vector<ScryfallBulkCard>* expected) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::uint64_t written = 0;
  std::string chunk = "[\n";
  // Closes the file before throwing, because a FILE pointer does not close itself when the
  // function is left.
  auto flush = [&] {
    if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
      std::fclose(file);
      throw std::runtime_error("cannot write " + path);
    }
    written += chunk.size();
    chunk.clear();
  };
  for (size_t i = 0; i < count; ++i) {
    GeneratedRecord r = next();
    r.appendTo(chunk);
    chunk += i + 1 < count ? ",\n" : "\n";
    // Moving the card out is fine here, as appendTo() reads only the fields and r is not used
    // again.
    if (expected) expected->push_back(std::move(r.expected));
    if (chunk.size() > (1u << 20)) flush();
  }
  chunk += "]\n";
  flush();
  // Buffered data may reach the disk only at this point, so a full disk can first show up as a
  // failed close.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
  return written;
}

}  // namespace qm::test
