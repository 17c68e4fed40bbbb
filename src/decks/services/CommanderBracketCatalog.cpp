/*
 * Holds four fixed lists of card names and tells whether a name is in one of them.
 * makeLowercasedSet() lowercases the entries while a set is built and contains() lowercases the
 * name it looks up, so both must keep folding names the same way. Each set is built on first use
 * and then handed out by const reference. The sets overlap, and assess() in BracketAnalyzer counts
 * each one separately.
 */
#include "decks/services/CommanderBracketCatalog.h"

namespace qm::CommanderBracketCatalog {

// Function-local statics: C++ guarantees one thread builds each set while others wait.

const QSet<QString>& gameChangers() {
  // Apart from letter case a name must match in full: "Narset, Parter of Veils" is found, "Narset"
  // is not. Each entry weighs on the result, since one distinct match lifts a deck to at least
  // upgraded and four to at least optimized.
  static const QSet<QString> set = makeLowercasedSet({
      QStringLiteral("Rhystic Study"),
      QStringLiteral("Smothering Tithe"),
      QStringLiteral("Mystic Remora"),
      QStringLiteral("Necropotence"),
      QStringLiteral("Ad Nauseam"),
      QStringLiteral("Humility"),
      QStringLiteral("Notion Thief"),
      QStringLiteral("Opposition Agent"),
      QStringLiteral("Drannith Magistrate"),
      QStringLiteral("Grand Arbiter Augustin IV"),
      QStringLiteral("Narset, Parter of Veils"),
      QStringLiteral("Tergrid, God of Fright"),
      QStringLiteral("Orcish Bowmasters"),
      QStringLiteral("Trinisphere"),
      QStringLiteral("Sundering Titan"),
      QStringLiteral("Vorinclex, Voice of Hunger"),
      QStringLiteral("Winota, Joiner of Forces"),
      QStringLiteral("Yuriko, the Tiger's Shadow"),
      QStringLiteral("Kinnan, Bonder Prodigy"),
      QStringLiteral("Urza, Lord High Artificer"),
      QStringLiteral("Braids, Cabal Minion"),
      QStringLiteral("Mana Crypt"),
      QStringLiteral("Mana Vault"),
      QStringLiteral("Grim Monolith"),
      QStringLiteral("Mox Diamond"),
      QStringLiteral("Chrome Mox"),
      QStringLiteral("Jeweled Lotus"),
      QStringLiteral("Lion's Eye Diamond"),
      QStringLiteral("Ancient Tomb"),
      QStringLiteral("Gaea's Cradle"),
      QStringLiteral("Serra's Sanctum"),
      QStringLiteral("The Tabernacle at Pendrell Vale"),
      QStringLiteral("Demonic Tutor"),
      QStringLiteral("Vampiric Tutor"),
      QStringLiteral("Imperial Seal"),
      QStringLiteral("Mystical Tutor"),
      QStringLiteral("Enlightened Tutor"),
      QStringLiteral("Gifts Ungiven"),
      QStringLiteral("Natural Order"),
      QStringLiteral("Thassa's Oracle"),
      QStringLiteral("Food Chain"),
      QStringLiteral("Bolas's Citadel"),
      QStringLiteral("Tinker"),
      QStringLiteral("Underworld Breach"),
      QStringLiteral("Paradox Engine"),
      QStringLiteral("Cyclonic Rift"),
      QStringLiteral("Mana Drain"),
      QStringLiteral("Fierce Guardianship"),
      QStringLiteral("Jeska's Will"),
      QStringLiteral("Expropriate"),
      QStringLiteral("Panoptic Mirror"),
      QStringLiteral("Coalition Victory"),
      QStringLiteral("Field of the Dead"),
      QStringLiteral("Glacial Chasm"),
      QStringLiteral("Seedborn Muse"),
      QStringLiteral("Crop Rotation"),
  });
  return set;
}

const QSet<QString>& massLandDestruction() {
  // One match is enough for at least the optimized bracket. "Boom // Bust" is found only with both
  // halves and the slashes.
  static const QSet<QString> set = makeLowercasedSet({
      QStringLiteral("Armageddon"),
      QStringLiteral("Ravages of War"),
      QStringLiteral("Catastrophe"),
      QStringLiteral("Cataclysm"),
      QStringLiteral("Wildfire"),
      QStringLiteral("Burning of Xinye"),
      QStringLiteral("Jokulhaups"),
      QStringLiteral("Worldfire"),
      QStringLiteral("Decree of Annihilation"),
      QStringLiteral("Obliterate"),
      QStringLiteral("Boom // Bust"),
      QStringLiteral("Devastation"),
      QStringLiteral("Apocalypse"),
  });
  return set;
}

const QSet<QString>& unrestrictedTutors() {
  // The first five names are also in gameChangers() and raise both counts; the other five count as
  // tutors only. Diabolic Intent with Grim Tutor gives two tutors and no game changer, which leads
  // to upgraded.
  static const QSet<QString> set = makeLowercasedSet({
      QStringLiteral("Demonic Tutor"),
      QStringLiteral("Vampiric Tutor"),
      QStringLiteral("Imperial Seal"),
      QStringLiteral("Mystical Tutor"),
      QStringLiteral("Enlightened Tutor"),
      QStringLiteral("Worldly Tutor"),
      QStringLiteral("Sylvan Tutor"),
      QStringLiteral("Mastermind's Acquisition"),
      QStringLiteral("Diabolic Intent"),
      QStringLiteral("Grim Tutor"),
  });
  return set;
}

const QSet<QString>& twoCardComboPieces() {
  // Holds single pieces, not pairs, so one of them already gives a combo count of 1. Thassa's
  // Oracle is a game changer as well.
  static const QSet<QString> set = makeLowercasedSet({
      QStringLiteral("Thassa's Oracle"),
      QStringLiteral("Demonic Consultation"),
      QStringLiteral("Tainted Pact"),
      QStringLiteral("Dramatic Reversal"),
      QStringLiteral("Isochron Scepter"),
      QStringLiteral("Kiki-Jiki, Mirror Breaker"),
      QStringLiteral("Felidar Guardian"),
      QStringLiteral("Restoration Angel"),
      QStringLiteral("Heliod, Sun-Crowned"),
      QStringLiteral("Walking Ballista"),
      QStringLiteral("Devoted Druid"),
      QStringLiteral("Vizier of Remedies"),
  });
  return set;
}

QSet<QString> makeLowercasedSet(const QStringList& names) {
  QSet<QString> set;
  // Entries that differ only in letter case collapse into one. QString::toLower() does not depend
  // on the user's locale, so the keys are the same on every system.
  for (const QString& n : names) set.insert(n.toLower());
  return set;
}

// The set must hold lowercased names, as makeLowercasedSet() builds them: "MANA CRYPT" is looked
// up as "mana crypt", and an entry with capitals would never be found.
bool contains(const QSet<QString>& set, const QString& name) { return set.contains(name.toLower()); }

}  // namespace qm::CommanderBracketCatalog
