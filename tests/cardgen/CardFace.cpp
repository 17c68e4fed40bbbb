/*
 * Reads Scryfall card objects into CardFace values, derives the rarity letter and mana symbols
 * printed for them, and offers a fixed list of faces that needs no file. The loader walks the JSON
 * array once, fills a fresh face for each object, and only after the object's last key decides
 * whether to keep it. The built-in faces are filled from literals and do not pass through that
 * filter, so their set codes, numbers and colour order have to be right as typed.
 */
#include "cardgen/CardFace.h"

#include <QRegularExpression>

#include <simdjson.h>

#include <stdexcept>

namespace qm::cardgen {

namespace {

// Passes the length because a string_view need not end in a zero byte. The result is a copy, so it
// stays valid after the JSON parser's buffer is gone.
QString str(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

bool printableNumber(const QString& number) {
  // One optional star or asterisk, digits, then at most one lowercase letter: "123" and "★45a"
  // match, "45★" and "12ab" do not.
  static const QRegularExpression re(QStringLiteral("^[★*]?\\d+[a-z]?$"));
  return re.match(number).hasMatch();
}

// Digits may lead ("40k", "2xm"), as long as a letter follows somewhere.
bool printableSet(const QString& set) {
  // The lookahead demands a letter, so "2024" fails while "2xm" passes. Uppercase codes fail too,
  // as do codes shorter than three or longer than five characters.
  static const QRegularExpression re(QStringLiteral("^(?=.*[a-z])[a-z0-9]{3,5}$"));
  return re.match(set).hasMatch();
}

}  // namespace

QString rarityLetter(const CardFace& face) {
  // Tested before the rarity, because a basic land may carry the rarity "common", as the Forest in
  // sampleFaces does, and would otherwise get "C".
  if (face.typeLine.startsWith(QLatin1String("Basic Land"))) return QStringLiteral("L");
  if (face.rarity == QLatin1String("uncommon")) return QStringLiteral("U");
  if (face.rarity == QLatin1String("rare")) return QStringLiteral("R");
  if (face.rarity == QLatin1String("mythic")) return QStringLiteral("M");
  if (face.rarity == QLatin1String("special") || face.rarity == QLatin1String("bonus")) {
    return QStringLiteral("S");
  }
  // An empty or unknown rarity also ends here.
  return QStringLiteral("C");
}

QStringList manaSymbols(const QString& manaCost) {
  QStringList out;
  qsizetype i = 0;
  // Each round resumes behind the last closing brace. For "{2}{G}" the first pair gives "2" and
  // moves i to 3, the second gives "G" and moves it to 6, where no brace is left. An empty cost
  // gives an empty list.
  while ((i = manaCost.indexOf(QLatin1Char('{'), i)) >= 0) {
    const qsizetype end = manaCost.indexOf(QLatin1Char('}'), i);
    // An unclosed brace ends the scan; symbols found before it are kept.
    if (end < 0) break;
    out.append(manaCost.mid(i + 1, end - i - 1));
    i = end + 1;
  }
  return out;
}

std::vector<CardFace> loadScryfallFaces(const QString& path) {
  std::vector<CardFace> faces;
  try {
    // The on-demand parser reads from this buffer while the loop runs, so it must outlive the
    // document.
    simdjson::padded_string json = simdjson::padded_string::load(path.toStdString());
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc = parser.iterate(json);
    for (simdjson::ondemand::value element : doc.get_array()) {
      CardFace face;
      QString lang;
      QString layout;
      bool digital = false;
      bool hasFaces = false;
      for (simdjson::ondemand::field field : element.get_object()) {
        const std::string_view key = field.unescaped_key();
        simdjson::ondemand::value v = field.value();
        // A null counts as an absent key: the field keeps its default, where reading it as a
        // string would throw.
        if (v.is_null()) continue;
        if (key == "name") {
          face.name = str(v.get_string());
        } else if (key == "lang") {
          lang = str(v.get_string());
        } else if (key == "set") {
          face.setCode = str(v.get_string());
        } else if (key == "collector_number") {
          face.collectorNumber = str(v.get_string());
        } else if (key == "rarity") {
          face.rarity = str(v.get_string());
        } else if (key == "mana_cost") {
          face.manaCost = str(v.get_string());
        } else if (key == "type_line") {
          face.typeLine = str(v.get_string());
        } else if (key == "oracle_text") {
          face.oracleText = str(v.get_string());
        } else if (key == "power") {
          face.power = str(v.get_string());
        } else if (key == "toughness") {
          face.toughness = str(v.get_string());
        } else if (key == "artist") {
          face.artist = str(v.get_string());
        } else if (key == "layout") {
          layout = str(v.get_string());
        } else if (key == "digital") {
          digital = v.get_bool();
        } else if (key == "card_faces") {
          hasFaces = true;
        } else if (key == "released_at") {
          // "2021-06-18" gives 2021. Without this key the struct's default year stands.
          face.year = str(v.get_string()).left(4).toInt();
        } else if (key == "colors") {
          QString colors;
          for (std::string_view c : v.get_array()) colors += str(c);
          // Puts the letters into WUBRG order whatever the order in the file: ["B", "W"] becomes
          // "WB".
          for (const QChar c : QStringLiteral("WUBRG")) {
            if (colors.contains(c)) face.colors += c;
          }
        }
      }
      static const QStringList skipped{
          "token", "double_faced_token", "emblem", "art_series", "planar", "scheme", "vanguard"};
      // Keys may come in any order, so the filter waits until all are read. An object without
      // "lang" is dropped, one without "layout" is not.
      if (lang != QLatin1String("en") || digital || hasFaces || skipped.contains(layout)) continue;
      if (face.name.isEmpty() || !printableSet(face.setCode) || !printableNumber(face.collectorNumber)) {
        continue;
      }
      faces.push_back(face);
    }
  } catch (const simdjson::simdjson_error& e) {
    // One bad value anywhere lands here too, and the faces read so far are lost with it.
    throw std::runtime_error("cannot read card faces from " + path.toStdString() + ": " + e.what());
  }
  return faces;
}

std::vector<CardFace> sampleFaces() {
  auto face = [](const char* name, const char* set, const char* number, const char* rarity, const char* cost,
                 const char* type, const char* colors, const char* text, const char* pt = "") {
    CardFace f;
    f.name = QString::fromUtf8(name);
    f.setCode = QString::fromUtf8(set);
    f.collectorNumber = QString::fromUtf8(number);
    f.rarity = QString::fromUtf8(rarity);
    f.manaCost = QString::fromUtf8(cost);
    f.typeLine = QString::fromUtf8(type);
    f.colors = QString::fromUtf8(colors);
    f.oracleText = QString::fromUtf8(text);
    const QStringList p = QString::fromUtf8(pt).split(QLatin1Char('/'));
    if (p.size() == 2) {
      f.power = p[0];
      f.toughness = p[1];
    }
    f.artist = QStringLiteral("Anna Steinbauer");
    return f;
  };
  return {
      face("Llanowar Elves", "dom", "168", "common", "{G}", "Creature — Elf Druid", "G", "{T}: Add {G}.",
           "1/1"),
      face("Counterspell", "mh2", "267", "uncommon", "{U}{U}", "Instant", "U", "Counter target spell."),
      face("Lightning Bolt", "m11", "149", "common", "{R}", "Instant", "R",
           "Lightning Bolt deals 3 damage to any target."),
      face("Serra Angel", "dmu", "33", "uncommon", "{3}{W}{W}", "Creature — Angel", "W", "Flying, vigilance",
           "4/4"),
      face("Doom Blade", "m12", "90", "common", "{1}{B}", "Instant", "B",
           "Destroy target nonblack creature."),
      face("Shivan Dragon", "m20", "158", "rare", "{4}{R}{R}", "Creature — Dragon", "R",
           "Flying\n{R}: Shivan Dragon gets +1/+0 until end of turn.", "5/5"),
      face("Giant Growth", "m14", "177", "common", "{G}", "Instant", "G",
           "Target creature gets +3/+3 until end of turn."),
      face("Sol Ring", "c21", "263", "uncommon", "{1}", "Artifact", "", "{T}: Add {C}{C}."),
      face("Kaya's Guile", "mh2", "205", "rare", "{1}{W}{B}", "Instant", "WB",
           "Entwine {W}{B}\nEach opponent sacrifices a creature."),
      face("Forest", "khm", "285", "common", "", "Basic Land — Forest", "", "({T}: Add {G}.)"),
      face("Goldspan Dragon", "khm", "139", "mythic", "{3}{R}{R}", "Creature — Dragon", "R",
           "Flying, haste\nWhenever Goldspan Dragon attacks, create a Treasure token.", "4/4"),
      face("Tarmogoyf", "fut", "153", "rare", "{1}{G}", "Creature — Lhurgoyf", "G",
           "Tarmogoyf's power is equal to the number of card types among cards in all graveyards.", "*/1+*"),
  };
}

}  // namespace qm::cardgen
