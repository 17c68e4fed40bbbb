// The pure rules of the frame processor: name candidates, printing choice, hot zone and
// collector-number equality.

#include "recognition/FrameProcessor.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

TEST(FrameProcessorRules, TitleCandidates) {
  const QString fifty(50, QLatin1Char('a'));
  const QString fiftyOne(51, QLatin1Char('a'));
  struct Case {
    const char* what;
    QStringList lines;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"trimmed, in line order", {"  Lightning Bolt\n", "Shock"}, {"Lightning Bolt", "Shock"}},
      {"3 characters, digits only, 51 characters are dropped",
       {"Elf", "12345", fiftyOne, "Opt!", fifty},
       {"Opt!", fifty}},
      {"a letter among digits is enough", {"4x 22"}, {"4x 22"}},
      {"repeated line once; case matters",
       {"Giant Growth", "Giant Growth", "giant growth"},
       {"Giant Growth", "giant growth"}},
      {"only the first 8 lines", {"1", "2", "3", "4", "5", "6", "7", "8", "Ninth Line"}, {}},
      {"at most 5",
       {"Aaaa", "Bbbb", "Cccc", "Dddd", "Eeee", "Ffff"},
       {"Aaaa", "Bbbb", "Cccc", "Dddd", "Eeee"}},
      // Four user-perceived characters, eight code units.
      {"length counts graphemes",
       {QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301"), QString::fromUtf8("A\u0301bc")},
       {QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301")}},
      {"no lines", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameProcessor::titleCandidates(c.lines), c.expected) << c.what;
}

TEST(FrameProcessorRules, NameStarts) {
  struct Case {
    const char* what;
    QString line;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"the frame's texture after a name", "Fireball ee .", {"Fireball ee .", "Fireball ee", "Fireball"}},
      {"as many stray letters as the name's", "Opt ab c", {"Opt ab c", "Opt ab", "Opt"}},
      {"more letters after than before are the rest of a longer name",
       "Wee Bear Semecharg a2 Wace",
       {"Wee Bear Semecharg a2 Wace", "Wee Bear Semecharg a2", "Wee Bear Semecharg"}},
      {"no words", "  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameProcessor::nameStarts(c.line), c.expected) << c.what;
}

RecognizedCard printing(const char* set, const char* number, const char* name = "Shock",
                        const char* rarity = "common") {
  return {QUuid::createUuid(), name, set, number, rarity, false};
}

TEST(FrameProcessorRules, ChoosePrinting) {
  const RecognizedCard m21 = printing("m21", "159");
  const RecognizedCard khmA = printing("khm", "45");
  const RecognizedCard khmB = printing("khm", "123");
  const RecognizedCard star = printing("war", "★45a");
  const std::vector<RecognizedCard> rows{m21, khmA, khmB, star};
  using P = BottomLeftParser::Parsed;
  struct Case {
    const char* what;
    std::optional<P> parsed;
    RecognizedCard card;
    int score;
    QString source;
  };
  const std::vector<Case> cases = {
      {"no pair: the first row", std::nullopt, m21, 1, "name only"},
      {"set and number, set case ignored", P{"123", "KHM"}, khmB, 3, "name+exact(set,num)"},
      {"number printed with leading zeros", P{"0123", "KHM"}, khmB, 3, "name+exact(set,num)"},
      {"star and suffix kept, zeros ignored", P{"★045a", "WAR"}, star, 3, "name+exact(set,num)"},
      {"suffix differs: set only", P{"★45b", "WAR"}, star, 2, "name+set"},
      {"set only: the first of the set", P{"999", "KHM"}, khmA, 2, "name+set"},
      {"neither: the first row", P{"1", "ZNR"}, m21, 1, "name only"},
  };
  for (const Case& c : cases) {
    const FrameProcessor::Pick pick = FrameProcessor::choosePrinting(rows, c.parsed);
    EXPECT_EQ(pick.card, c.card) << c.what;
    EXPECT_EQ(pick.score, c.score) << c.what;
    EXPECT_EQ(pick.source, c.source) << c.what;
  }
}

TEST(FrameProcessorRules, PrintingThatBestExplainsTheCorner) {
  const RecognizedCard gios87 = printing("gios", "87");
  const RecognizedCard m21a = printing("m21", "87");
  const RecognizedCard m21b = printing("m21", "159");
  const RecognizedCard khmA = printing("khm", "311");
  const RecognizedCard khmB = printing("khm", "123");
  const RecognizedCard dmu = printing("dmu", "107");
  const RecognizedCard l32 = printing("32l", "560");
  const std::vector<RecognizedCard> rows{m21a, m21b, gios87, khmA, khmB, dmu, l32};
  struct Case {
    const char* what;
    QStringList corner;
    RecognizedCard card;
    int score;
  };
  const std::vector<Case> cases = {
      {"set and number", {"0159 C", QString::fromUtf8("M21 • EN")}, m21b, 3},
      {"a glyph off in each, every other printing further",
       {"0067 C", QString::fromUtf8("GOS • EN")},
       gios87,
       3},
      {"a glyph off in each, but another rarity read", {"0067 R", QString::fromUtf8("GOS • EN")}, gios87, 1},
      {"the set's total after the number", {"123/281 M", QString::fromUtf8("KHM • EN")}, khmB, 3},
      {"new frame, zeros and star", {"0107/0281 M", QString::fromUtf8("DMU ★ EN")}, dmu, 3},
      {"lost rarity letter, look-alike set glyph", {"0311", "KHN EN"}, khmA, 3},
      {"number alone fits two printings", {"87 C"}, m21a, 1},
      {"a number of three digits read whole, no set", {"0311 M"}, khmA, 3},
      {"a number read whole, set two glyphs off", {"0159 C", QString::fromUtf8("WZT • EN")}, m21b, 3},
      {"a number of two digits read whole, no set", {"87/120 C", "tt"}, m21a, 1},
      {"set printed twice for the name, number unlike both",
       {"0200 R", QString::fromUtf8("KHM • EN")},
       khmA,
       1},
      {"the set's only printing, number unlike it", {"0999 U", QString::fromUtf8("DMU • EN")}, dmu, 2},
      {"a one-glyph number misread is no evidence", {"9 C", QString::fromUtf8("DMU • EN")}, dmu, 2},
      {"the set's total run on after a lost slash", {"311281 R", QString::fromUtf8("KHM • EN")}, khmA, 3},
      {"digits alone before the language are the set code", {"0560 R", QString::fromUtf8("32 • EN")}, l32, 3},
      {"a set code read whole, the number lost, the set's only printing",
       {"9VUMER", QString::fromUtf8("GI0S • EN")},
       gios87,
       2},
      {"a set code read whole, but another printing's number read whole", {"107", "GIOS EN"}, gios87, 1},
      {"a set code read whole in a set the name has twice", {"TI", QString::fromUtf8("KHM • EN")}, khmA, 1},
      {"nothing read", {}, m21a, 1},
  };
  for (const Case& c : cases) {
    const auto pick =
        FrameProcessor::bestExplained(rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
    EXPECT_EQ(pick.card, c.card) << c.what;
    EXPECT_EQ(pick.score, c.score) << c.what;
  }
  // One token read both as a set code and as a number ("O31": QEL one glyph off, and 31)
  // explains one part of a printing, not both.
  {
    const RecognizedCard qel = printing("qel", "31");
    const auto pick = FrameProcessor::bestExplained({qel, khmA}, {"O31 R"}, std::nullopt);
    EXPECT_EQ(pick.score, 1);
    EXPECT_EQ(FrameProcessor::bestExplained({qel, khmA}, {"O31 R", "QEL EN"}, std::nullopt).card, qel);
  }
  // A glyph off in the set and one in the number is no printing when another printing's number
  // is read whole but for its lost letter.
  {
    const RecognizedCard p2o = printing("p2o", "240");
    const RecognizedCard phfd = printing("phfd", "248c");
    for (const QStringList& corner : {QStringList{"O248 VU", QString::fromUtf8("PPO • EN MERA VAL")},
                                      QStringList{"02480 U", QString::fromUtf8("PO • EN MERA VAL")}}) {
      const auto pick =
          FrameProcessor::bestExplained({p2o, phfd, khmA}, corner, BottomLeftParser::parseBottomLeft(corner));
      EXPECT_EQ(pick.score, 1) << corner.join(" | ").toStdString();
    }
  }
  // Without its own rarity read, a glyph off in each takes a code of three glyphs and a number of
  // three digits: short pieces a glyph off turn up by chance on a soft corner.
  {
    const RecognizedCard vkl = printing("vkl", "268");
    const RecognizedCard pmt = printing("pmt", "42");
    const std::vector<RecognizedCard> rows{vkl, pmt, khmA, dmu};
    struct Glyphs {
      QStringList corner;
      RecognizedCard card;
      int score;
    };
    for (const Glyphs& c : std::vector<Glyphs>{
             {{QString::fromUtf8("• 68 •"), "MIRA VAL"}, vkl, 1},
             {{"J 4", QString::fromUtf8("• 1 44 1"), QString::fromUtf8("• PMN")}, pmt, 1},
             {{"0263", QString::fromUtf8("VKX • EN")}, vkl, 3},
             {{"43 C", QString::fromUtf8("PMN • EN")}, pmt, 3},
         }) {
      const auto pick = FrameProcessor::bestExplained(rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
      EXPECT_EQ(pick.score, c.score) << c.corner.join(" | ").toStdString();
      if (pick.score == 3) EXPECT_EQ(pick.card, c.card) << c.corner.join(" | ").toStdString();
    }
  }
  // A code read only as round and upright marks, which blur makes of any glyph, names no set by
  // itself; a code with another glyph does.
  {
    const RecognizedCard q01 = printing("q01", "44");
    const RecognizedCard oax = printing("oax", "95");
    for (const auto& [code, score] : std::vector<std::pair<QString, int>>{{"OO1", 1}, {"Q0I", 1}, {"OAX", 2}}) {
      const QStringList corner{"A", code + " EN MM VALIONEN"};
      const auto pick = FrameProcessor::bestExplained({q01, oax}, corner, BottomLeftParser::parseBottomLeft(corner));
      EXPECT_EQ(pick.score, score) << code.toStdString();
      if (score == 2) EXPECT_EQ(pick.card, oax);
    }
  }
  // Evidence a soft corner leaves by chance names no printing: a lone digit a glyph off a number
  // beside any code (or as its last digit beside two glyphs of its code's end before a
  // bullet with no language after it), a number of two digits read whole beside a code of two
  // glyphs read a glyph off away from the bullet (small letters before it are a smudge). With a
  // longer number or code, the language after the bullet, the code before the bullet or the
  // printing's own rarity, the same pieces still name it.
  {
    const RecognizedCard ioz = printing("ioz", "51");
    const RecognizedCard gh72 = printing("gh72", "302");
    const RecognizedCard npn = printing("npn", "14");
    const RecognizedCard zrp = printing("zrp", "124");
    const RecognizedCard eew32 = printing("eew", "32", "Shock", "uncommon");
    const RecognizedCard xar = printing("xar", "44c");
    const RecognizedCard ywyu = printing("ywyu", "174");
    const RecognizedCard eew113 = printing("eew", "113", "Shock", "uncommon");
    struct Thin {
      std::vector<RecognizedCard> rows;
      QStringList corner;
      RecognizedCard card;
      int score;
    };
    for (const Thin& c : std::vector<Thin>{
             {{ioz, gh72}, {"1 C", QString::fromUtf8("O2 • O6 OWA V")}, ioz, 1},
             {{ioz, gh72}, {"51 C", QString::fromUtf8("O2 • EN")}, ioz, 3},
             {{ioz, gh72}, {"1 C", QString::fromUtf8("O2 • EN")}, ioz, 3},
             {{npn, zrp}, {"O14 4", "PN VARA"}, npn, 1},
             {{npn, zrp}, {"O14 C", "PN VARA"}, npn, 3},
             {{npn, zrp}, {"O14 4", QString::fromUtf8("NPX • EN")}, npn, 3},
             {{npn, zrp}, {"O14 4", "ePN VARA"}, npn, 1},
             {{npn, zrp}, {"O14 4", QString::fromUtf8("PN • EN MIRA")}, npn, 3},
             // A lone digit a glyph off, even beside the set code read whole.
             {{eew32, eew113}, {"O3 U", QString::fromUtf8("EEW • EN  MIRAVALTON")}, eew32, 1},
             {{eew32, eew113}, {"O33 U", QString::fromUtf8("EEW • EN  MIRAVALTON")}, eew32, 3},
             // Two digits apart are no number read whole.
             {{xar, ywyu}, {"** 4 4", " 4 SS A", "4"}, xar, 1},
         }) {
      const auto pick = FrameProcessor::bestExplained(c.rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
      EXPECT_EQ(pick.score, c.score) << c.corner.join(" | ").toStdString();
      if (pick.score > 1) {
        EXPECT_EQ(pick.card, c.card) << c.corner.join(" | ").toStdString();
      }
    }
  }
  // The artist's name after a misread language is no set code: "VAL" a glyph off VAX and 77 a
  // glyph off 74 are no evidence of vax/74.
  {
    const RecognizedCard vax = printing("vax", "74");
    const RecognizedCard ybp = printing("ybp", "260");
    const QStringList corner{"00077", "YOP WA VAL TOR"};
    EXPECT_EQ(FrameProcessor::bestExplained({vax, ybp}, corner, BottomLeftParser::parseBottomLeft(corner)).score,
              1);
  }
  // A number of one digit read a glyph off is no evidence of it, yet it stays a rival: "00" is as
  // near 8 as it is 40.
  {
    const RecognizedCard kbm8 = printing("kbm", "8");
    const RecognizedCard kbm40 = printing("kbm", "40");
    const QStringList corner{"00 C", QString::fromUtf8("KBM • EN")};
    for (const auto& rows : {std::vector{kbm40, kbm8}, std::vector{kbm8, kbm40}})
      EXPECT_EQ(FrameProcessor::bestExplained(rows, corner, BottomLeftParser::parseBottomLeft(corner)).score,
                1);
  }
  // A number read in the four digits of a padded print has as many digits as it shows: a
  // printing's shorter number is no near rival, and a short number read so is read whole.
  // Without the padding a number one glyph longer or a two-digit number stays in doubt.
  {
    const RecognizedCard p99r = printing("99r", "325");
    const RecognizedCard tvr = printing("tvr", "32");
    const RecognizedCard dja = printing("dja", "39");
    const RecognizedCard tlk = printing("tlk22", "68");
    struct Padded {
      std::vector<RecognizedCard> rows;
      QStringList corner;
      RecognizedCard card;
      int score;
    };
    for (const Padded& c : {Padded{{tvr, p99r}, {"0325 U", "SOR * EN"}, p99r, 3},
                            Padded{{tvr, p99r}, {"325 U", "SOR * EN"}, p99r, 1},
                            Padded{{dja, tlk}, {"0039 U"}, dja, 3},
                            Padded{{dja, tlk}, {"39 U"}, dja, 1}}) {
      const auto pick = FrameProcessor::bestExplained(c.rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
      EXPECT_EQ(pick.card, c.card) << c.corner.join(" | ").toStdString();
      EXPECT_EQ(pick.score, c.score) << c.corner.join(" | ").toStdString();
    }
  }
  // The rarity letter read after the number sets apart a rival of another rarity that is a glyph
  // off in its number, but never breaks a tie.
  {
    const RecognizedCard e45 = printing("e45", "320", "Bad Deal", "uncommon");
    const RecognizedCard k15 = printing("k15", "120", "Bad Deal", "rare");
    const RecognizedCard k15u = printing("k15", "120", "Bad Deal", "uncommon");
    const RecognizedCard v82 = printing("v82", "320", "Bad Deal", "rare");
    struct Rarity {
      std::vector<RecognizedCard> rows;
      QStringList corner;
      int score;
    };
    for (const Rarity& c : {Rarity{{k15, e45}, {"320/327 U"}, 3}, Rarity{{k15, e45}, {"320/327"}, 1},
                            Rarity{{k15u, e45}, {"320/327 U"}, 1}, Rarity{{k15, e45}, {"320/327 R"}, 1},
                            Rarity{{e45, v82}, {"320/327 U"}, 1}}) {
      const auto pick = FrameProcessor::bestExplained(c.rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
      EXPECT_EQ(pick.score, c.score) << c.corner.join(" | ").toStdString();
      if (c.score == 3) {
        EXPECT_EQ(pick.card, e45);
      }
    }
  }
  // A number of two digits read whole with no set code (a finger over it: "23/301 R"): the
  // printing's own rarity read after it names it, as long as no rival of that rarity is a glyph
  // off, a leading digit the finger may have hidden among them.
  {
    const RecognizedCard xxd = printing("xxd", "23", "Bad Deal", "rare");
    const RecognizedCard px82 = printing("px82", "73", "Bad Deal", "uncommon");
    const RecognizedCard px82r = printing("px82", "73", "Bad Deal", "rare");
    const RecognizedCard g12 = printing("g12", "123", "Bad Deal", "rare");
    struct Two {
      std::vector<RecognizedCard> rows;
      QStringList corner;
      int score;
    };
    for (const Two& c : {Two{{xxd, px82}, {"23/301 R", "N MIRA VAL"}, 3}, Two{{px82, xxd}, {"23 R"}, 3},
                         Two{{xxd, px82}, {"23/301", "N MIRA VAL"}, 1}, Two{{xxd, px82}, {"23/301 U"}, 1},
                         Two{{xxd, px82r}, {"23/301 R"}, 1}, Two{{xxd, g12, px82}, {"23/301 R"}, 1}}) {
      const auto pick = FrameProcessor::bestExplained(c.rows, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
      EXPECT_EQ(pick.score, c.score) << c.corner.join(" | ").toStdString();
      if (c.score == 3) {
        EXPECT_EQ(pick.card, xxd) << c.corner.join(" | ").toStdString();
      }
    }
  }
  // A finger over the corner's start: the number's padding hidden, run on into its padded total
  // ("72" of 0172/0256), ends the number of the printing alone whose code ends as the glyph read
  // before the language, of the rarity read.
  {
    const RecognizedCard ldw = printing("ldw", "172", "Ancient Brass Dragon", "common");
    const std::vector<RecognizedCard> rows{printing("qoi19", "89", "Ancient Brass Dragon", "mythic"),
                                           printing("ohp", "177", "Ancient Brass Dragon", "rare"), ldw,
                                           printing("jag", "319", "Ancient Brass Dragon", "rare")};
    const QStringList corner{"720256 C", QString::fromUtf8("W • EN eMIRA VALT")};
    const auto pick = FrameProcessor::bestExplained(rows, corner, BottomLeftParser::parseBottomLeft(corner));
    EXPECT_EQ(pick.card, ldw);
    EXPECT_EQ(pick.score, 3);
  }
  // The ways of reading one corner read other glyphs of it: no one reading names the printing, the
  // readings weighed together do (the number whole in some, two glyphs of the code in another),
  // while the rival a glyph off the number stays further.
  {
    const RecognizedCard fw31 = printing("fw31", "120", "Norn's Inquisitor", "common");
    const std::vector<RecognizedCard> rows{printing("w01", "17", "Norn's Inquisitor", "common"), fw31,
                                           printing("tz77", "190", "Norn's Inquisitor", "common"),
                                           printing("jbu", "318", "Norn's Inquisitor", "uncommon")};
    const std::vector<QStringList> readings{{"OIC", QString::fromUtf8("FO • EN MIRA VALTONEN")},
                                            {"0120 C", QString::fromUtf8("Pa • EN MRA VALTONEN")},
                                            {"O120 C", QString::fromUtf8("FA • EN MIRA VALTONEN")},
                                            {"820 C", QString::fromUtf8("FW • EN MIRA VALTONEN")}};
    QStringList together;
    for (const QStringList& reading : readings) {
      EXPECT_EQ(FrameProcessor::bestExplained(rows, reading, BottomLeftParser::parseBottomLeft(reading)).score, 1)
          << reading.join(" | ").toStdString();
      together += reading;
    }
    const auto pick = FrameProcessor::bestExplained(rows, together, BottomLeftParser::parseBottomLeft(together));
    EXPECT_EQ(pick.card, fw31);
    EXPECT_EQ(pick.score, 3);
  }
  // Readings weighed together keep only the lines two ways read alike: a piece one way alone
  // gave, beside others' pieces, names a printing by chance ("91 U" of 291 with "DO" of others).
  {
    const RecognizedCard rdo = printing("rdo", "91", "Ironroot Warlord", "uncommon");
    const std::vector<RecognizedCard> rows{rdo, printing("jdd", "291", "Ironroot Warlord", "uncommon")};
    const QList<QStringList> readings{{"Q U", QString::fromUtf8("00 • EN OURA VALTONEN")},
                                      {"e U", QString::fromUtf8("DO • EN OURA VALTONEN")},
                                      {"91 U", QString::fromUtf8("300 • EN MIRA VALTONEN")},
                                      {"a U", QString::fromUtf8("DO • EN OURA VALTONEN")}};
    QStringList all;
    for (const QStringList& reading : readings) all += reading;
    const auto chance = FrameProcessor::bestExplained(rows, all, BottomLeftParser::parseBottomLeft(all));
    ASSERT_EQ(chance.card, rdo);
    ASSERT_EQ(chance.score, 3);
    const QStringList pooled = FrameProcessor::pooledCornerLines(readings);
    EXPECT_EQ(pooled, QStringList{QString::fromUtf8("DO • EN OURA VALTONEN")});
    EXPECT_EQ(FrameProcessor::bestExplained(rows, pooled, BottomLeftParser::parseBottomLeft(pooled)).score, 1);
    EXPECT_EQ(FrameProcessor::pooledCornerLines({{"0120 C", "FW"}, {"0120 C", "FA"}, {"FW"}}),
              (QStringList{"0120 C", "FW"}));
    EXPECT_EQ(FrameProcessor::pooledCornerLines({{"0120 C"}}), QStringList{});
  }
  // A name printed once needs no corner, unless the corner says something against it.
  struct Only {
    const char* what;
    QStringList corner;
    int score;
  };
  for (const Only& c :
       {Only{"nothing read", {}, 2}, Only{"a smudge without a code or number", {"ee", "."}, 2},
        Only{"another set and number read", {"0311 R", QString::fromUtf8("KHM • EN")}, 1}}) {
    const auto pick =
        FrameProcessor::bestExplained({dmu}, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
    EXPECT_EQ(pick.card, dmu) << c.what;
    EXPECT_EQ(pick.score, c.score) << c.what;
  }
  // A finger over the number's start leaves the set's total: a number read against a name printed
  // once tells nothing where its own rarity was read after it and its own code, or the code's
  // end, before the language.
  const RecognizedCard ii03 = printing("ii03", "125", "Marath, Will of the Wild", "uncommon");
  for (const Only& c : {Only{"the total, its rarity, its code's end", {"288 U", QString::fromUtf8("3 • EN MIRA")}, 2},
                        Only{"the total, its rarity, its code", {"288 U", QString::fromUtf8("II03 • EN")}, 2},
                        Only{"another rarity", {"288 C", QString::fromUtf8("3 • EN MIRA")}, 1},
                        Only{"no rarity", {"288", QString::fromUtf8("3 • EN MIRA")}, 1},
                        Only{"another code's end", {"288 U", QString::fromUtf8("4 • EN MIRA")}, 1},
                        Only{"the code's end away from the language", {"288 U", "3 MIRA"}, 1}}) {
    const auto pick =
        FrameProcessor::bestExplained({ii03}, c.corner, BottomLeftParser::parseBottomLeft(c.corner));
    EXPECT_EQ(pick.card, ii03) << c.what;
    EXPECT_EQ(pick.score, c.score) << c.what;
  }
}

TEST(FrameProcessorRules, SameCollectorNumber) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"0123", "123", true},  {"★045a", "★45a", true}, {"0", "000", true}, {"100", "10", false},
      {"123a", "123", false}, {"*7", "★7", false},     {"0a", "a", false}, {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameCollectorNumber(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
        << c.a << " vs " << c.b;
}

TEST(FrameProcessorRules, CornerFragments) {
  struct Case {
    QStringList lines;
    QStringList numbers;
    QStringList setCodes;
  };
  const std::vector<Case> cases = {
      {{"0164", QString::fromUtf8("MJ2 • EN")}, {"0164"}, {"MJ2"}},
      {{"O335 U", "US * EN"}, {"0335"}, {"O335", "US"}},
      {{"424/431 U"}, {"424"}, {}},
      {{"0410P U", "RKI*EN MIRA VAL"}, {"0410p"}, {"0410P", "RKI"}},
      {{"234 U", QString::fromUtf8("2 • EN • VAL TON")}, {"234"}, {}},
      {{QString::fromUtf8("★45 M"), "2X2 EN"}, {QString::fromUtf8("★45")}, {"2X2"}},
      {{"O4aa C", "ee 3 R"}, {"3"}, {"O4AA"}},
      {{"1 75/267 C", QString::fromUtf8("IIB • EN")}, {"175", "75"}, {"IIB"}},
      {{"2 15/267 C", QString::fromUtf8("IIB • EN")}, {"215", "15"}, {"IIB"}},
      // Digits apart with no 1 between them are no number split in two.
      {{"** 4 4", " 4 SS A", "4"}, {}, {"SS"}},
      {{"027SC", QString::fromUtf8("ATX • EN")}, {"0275c"}, {"027SC", "ATX"}},
      {{"03400347 R", "XFFN EN"}, {"03400347", "0340"}, {"XFFN"}},
      {{"328336 C", "TOHO EN"}, {"328336", "328"}, {"TOHO"}},
      {{"O35S7 L", QString::fromUtf8("NMN • EN")}, {"03557", "0355"}, {"O35S7", "NMN"}},
      {{"0316 R", QString::fromUtf8("32 • EN")}, {"0316", "32"}, {"32"}},
      {{"00077", "YOP WA VAL TOR"}, {"00077", "0007"}, {"YOP"}},
      // A number whose padding a finger hid runs on into a padded total: what stands before the
      // total's four digits is a number too (a number ending in a zero before a total of three
      // keeps its own reading).
      {{"720256 C", QString::fromUtf8("2W • EN")}, {"720256", "720", "72"}, {"2W"}},
      {{"2300077", QString::fromUtf8("YEP • EN")}, {"2300077", "2300", "230"}, {"YEP"}},
      {{"120281 R"}, {"120281", "120", "12"}, {}},
      // A set code read with its letters as digits: its front part holds one digit read as such.
      {{"P41 VU", "OOS42  N  WAA VA TOM"}, {"00542"}, {"P41", "OOS42", "WAA"}},
      {{"0335 U", "US MIRA"}, {"0335"}, {"US", "MIRA"}},
      // The set's total read apart from the number's slash is no number of its own.
      {{"144/ 39", "ON GT V"}, {"144"}, {"ON"}},
      {{"107/ 281 M", "OMU *EN"}, {"107"}, {"OMU"}},
      {{"11/ 0 C"}, {"11"}, {}},
  };
  for (const Case& c : cases) {
    const CornerFragments f = cornerFragments(c.lines);
    EXPECT_EQ(f.numbers, c.numbers) << c.lines.join(" | ").toStdString();
    EXPECT_EQ(f.setCodes, c.setCodes) << c.lines.join(" | ").toStdString();
  }
  // The rarity: a catalogued rarity's letter right after a number, and only one.
  const std::vector<std::pair<QStringList, QString>> rarities = {
      {{"0156 M", "MIRA VALTONEN"}, "M"},
      {{"320/327 U"}, "U"},
      {{"0107 C", QString::fromUtf8("LHO7 • EN")}, "C"},
      {{"0154 NW"}, ""},
      {{"0560 L"}, ""},
      {{"MIRA C"}, ""},
      {{"0311 R", "12 C"}, ""},
  };
  for (const auto& [lines, rarity] : rarities)
    EXPECT_EQ(cornerFragments(lines).rarity, rarity) << lines.join(" | ").toStdString();
}

TEST(FrameProcessorRules, DistancesOfCornerPieces) {
  struct Case {
    const char* catalogue;
    const char* read;
    int distance;
  };
  const std::vector<Case> sets = {
      {"jco", "CO", 1},  {"bu5", "US", 1},    {"c11", "C1", 1},
      {"khm", "KHM", 0}, {"odq7", "O0Q7", 1}, {"bu5", "BS", 1},
      {"jco", "OJ", 3},  {"lxej", "UXE", 2},  {"khm", "K", std::numeric_limits<int>::max()},
  };
  for (const Case& c : sets)
    EXPECT_EQ(setCodeDistance(c.catalogue, c.read), c.distance) << c.catalogue << " vs " << c.read;
  const std::vector<Case> numbers = {
      {"410p", "0410P", 0}, {"410", "400", 1}, {"25p", "0025", 0}, {"25p", "0026", 2},
      {"25", "025p", 1},    {"175", "75", 1},  {"7", "0007", 0},   {"12", "21", 2},
      {"32", "0325", 2},    {"325", "0325", 0}, {"5", "0050", 2},  {"25", "0035", 1},
      {"248c", "0248", 0},  {"3250", "0325", 2},
  };
  for (const Case& c : numbers)
    EXPECT_EQ(collectorNumberDistance(c.catalogue, c.read), c.distance) << c.catalogue << " vs " << c.read;
}

TEST(FrameProcessorRules, LookAlikeReadings) {
  auto sorted = [](QStringList l) {
    l.sort();
    return l;
  };
  EXPECT_EQ(sorted(lookAlikeReadings("bus")), (QStringList{"8U5", "8US", "BU5"}));
  EXPECT_EQ(sorted(lookAlikeReadings("O1")), (QStringList{"01", "0I", "0L", "OI", "OL", "Q1", "QI", "QL"}));
  EXPECT_EQ(lookAlikeReadings("KHM"), QStringList());
  // Four doubtful glyphs give 54 readings: too many to look up.
  EXPECT_EQ(lookAlikeReadings("OSIB"), QStringList());
}

TEST(FrameProcessorRules, HotZoneShare) {
  // The zone runs x 0.12–0.88, y 0.10–0.90. A box of width 0.2 starting `left` of the zone's
  // left edge has (0.2 - left) / 0.2 of its area inside.
  struct Case {
    const char* what;
    QRectF box;
    bool inZone;
  };
  const std::vector<Case> cases = {
      {"well inside", {0.3, 0.2, 0.3, 0.5}, true},
      {"65% inside", {0.05, 0.3, 0.2, 0.5}, true},
      {"64% inside", {0.048, 0.3, 0.2, 0.5}, false},
      {"covers the whole frame", {0, 0, 1, 1}, false},
      {"outside", {0.9, 0.3, 0.05, 0.1}, false},
      {"only touching", {0.88, 0.3, 0.1, 0.1}, false},
      // No area: the divisor is 0.0001, and a line has no intersection area either.
      {"zero area", {0.5, 0.5, 0, 0}, false},
      {"tiny box uses the smallest divisor", {0.5, 0.5, 0.005, 0.005}, false},
      {"0.01 square inside", {0.5, 0.5, 0.01, 0.01}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameProcessor::isInZone(c.box), c.inZone) << c.what;
}

}  // namespace
}  // namespace qm
