/*
 * Maps bucket keys to the names, short labels and colours that the statistics screen shows. The
 * lookups for colour letters and rarities return nothing for a foreign key, so bucketName and
 * bucketColor can try them in turn and end in a general answer. No lookup keeps state.
 */
#include "stats/StatsNames.h"

#include <QStringList>

namespace qm::stats {

QColor StatsColor::resolve(const QWidget* widget) const {
  // A fixed colour wins; otherwise the role is looked up for the given widget at the moment of the
  // call.
  return fixed ? *fixed : design::editorialColor(role, widget);
}

std::optional<QString> colorName(const QString& key) {
  if (key == u"W") return QStringLiteral("White");
  if (key == u"U") return QStringLiteral("Blue");
  if (key == u"B") return QStringLiteral("Black");
  if (key == u"R") return QStringLiteral("Red");
  if (key == u"G") return QStringLiteral("Green");
  if (key == u"M") return QStringLiteral("Multicolor");
  if (key == u"C") return QStringLiteral("Colorless");
  return std::nullopt;
}

QString bucketName(const QString& key) {
  // Colour letters come first, because the word rule below would leave a key such as \"W\" as a
  // bare letter.
  if (auto name = colorName(key)) return *name;
  if (key.isEmpty()) return QStringLiteral("—");
  // Word by word: first letter upper case, the rest lower case; separators stay as they are.
  QString out = key.toLower();
  // Only white space starts a new word, so \"MYTHIC RARE\" becomes \"Mythic Rare\" but
  // \"non-foil\" becomes \"Non-foil\". A word that opens with punctuation has used up its start
  // and stays in lower case.
  bool wordStart = true;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if (c.isSpace()) {
      wordStart = true;
    } else if (wordStart) {
      if (c.isLetterOrNumber()) out[i] = c.toUpper();
      wordStart = false;
    }
  }
  return out;
}

QString axisLabel(const QString& key) {
  if (key == u"M") return QStringLiteral("Multi");
  // M is absent because it has its own short form above; the other letters stand for themselves on
  // the chart.
  static const QStringList letters = {"W", "U", "B", "R", "G", "C"};
  if (letters.contains(key)) return key;
  return bucketName(key);
}

std::optional<StatsColor> colorPalette(const QString& key) {
  if (key == u"W") return StatsColor::rgb(0.95, 0.92, 0.78);
  if (key == u"U") return StatsColor::rgb(0.30, 0.55, 0.85);
  if (key == u"B") return StatsColor::rgb(0.20, 0.20, 0.22);
  if (key == u"R") return StatsColor::rgb(0.85, 0.30, 0.20);
  if (key == u"G") return StatsColor::rgb(0.30, 0.62, 0.40);
  if (key == u"M") return StatsColor::rgb(0.92, 0.70, 0.18);
  if (key == u"C") return StatsColor::rgb(0.60, 0.58, 0.55);
  return std::nullopt;
}

std::optional<StatsColor> rarityPalette(const QString& key) {
  // Rarities match in any letter case, unlike the colour letters and type words, which must match
  // exactly.
  const QString k = key.toLower();
  if (k == u"common") return StatsColor::rgb(0.55, 0.55, 0.55);
  if (k == u"uncommon") return StatsColor::rgb(0.78, 0.84, 0.88);
  if (k == u"rare") return StatsColor::palette(design::EditorialColor::Accent);
  if (k == u"mythic") return StatsColor::rgb(1.0, 0.55, 0.20);
  if (k == u"special" || k == u"bonus") return StatsColor::rgb(0.78, 0.45, 0.95);
  return std::nullopt;
}

StatsColor typePalette(const QString& key) {
  if (key == u"Creature") return StatsColor::rgb(0.30, 0.62, 0.40);
  if (key == u"Land") return StatsColor::rgb(0.65, 0.50, 0.30);
  if (key == u"Instant") return StatsColor::rgb(0.30, 0.55, 0.85);
  if (key == u"Sorcery") return StatsColor::rgb(0.85, 0.30, 0.20);
  if (key == u"Enchantment") return StatsColor::rgb(0.92, 0.70, 0.18);
  if (key == u"Artifact") return StatsColor::rgb(0.60, 0.58, 0.55);
  if (key == u"Planeswalker") return StatsColor::rgb(0.78, 0.45, 0.95);
  if (key == u"Battle") return StatsColor::rgb(0.60, 0.30, 0.50);
  // Any key that no palette knows ends here, so each bucket gets some colour.
  return StatsColor::palette(design::EditorialColor::InkTertiary);
}

StatsColor bucketColor(const QString& key) {
  // The order runs from the optional palettes to typePalette, which has an answer for every key
  // and so must come last.
  if (auto c = colorPalette(key)) return *c;
  if (auto c = rarityPalette(key)) return *c;
  return typePalette(key);
}

}  // namespace qm::stats
