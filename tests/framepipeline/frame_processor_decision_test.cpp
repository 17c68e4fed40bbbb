// The frame processor's decision from the lines read off a straightened card, against a real
// catalogue: every row of the decision table, the lookups by set and number, and their failure.

#include "FramePipelineTest.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using FP = FrameProcessor;

// Holds the catalogue that the decision tests below run against, and the records of those
// printings that some test expects to be recognised. The remaining rows are rivals: each is there
// to make a name, set code or number ambiguous, or to show that it is not. The rows depend on each
// other, so one more printing of a name, or a set code or number that ends like another's, can
// change the expected outcome of a case that never mentions it.
class FrameDecisionTest : public FramePipelineTest {
 protected:
  void SetUp() override {
    FramePipelineTest::SetUp();
    // A skip or fatal failure in the base class only returns from the base SetUp, so without this
    // check the rows would be added to a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    // Shock has one printing in each of three sets. The name alone therefore cannot settle the
    // printing, while the name with any one of these set codes can.
    shockM21 = addPrinting("Shock", "m21", "159");
    shockSta = addPrinting("Shock", "sta", "44", "uncommon");
    // The 5 in the code is there to be misread: the corner lines "BUS", and "US" with its first
    // glyph lost, both have to lead back to bu5, with 335 as the supporting number.
    shockBu5 = addPrinting("Shock", "bu5", "335");
    // Two printings share the set ice, so the set code settles nothing for this name: 0064 picks
    // this row, while 0099 fits neither 64 nor 65 and the frame goes to review.
    counterspell = addPrinting("Counterspell", "ice", "64", "uncommon");
    addPrinting("Counterspell", "ice", "65", "uncommon");
    // More printings than a name lookup returns; the one on the card is stored last, so the
    // lookup's ten rows do not hold it.
    for (int i = 1; i <= 24; ++i) addPrinting("Giant Growth", QString("g%1").arg(i, 2, 10, QChar('0')), "7");
    // The pair LEA and 195 has to bring this row in, because a lookup by name alone stops before
    // reaching it.
    giantGrowthLea = addPrinting("Giant Growth", "lea", "195");
    // Its zero is read as the letter O in the "BOX" case, so both the limit on name rows and the
    // misread glyph have to be overcome together.
    giantGrowthB0x = addPrinting("Giant Growth", "b0x", "12");
    // Printed once, so the name is enough even with no corner read. "Mechanical Ornithopters" must
    // not cast doubt on it, whereas "Midnight Banshee" does on Banshee, because there the shorter
    // name stands as a whole word.
    ornithopter = addPrinting("Ornithopter", "m5z", "413");
    // Names printed once that other cards' names hold as words of their own, and one that another
    // name holds only as letters of a longer word.
    addPrinting("Smelt", "bje", "355");
    addPrinting("Smelt // Herd // Saw", "qk6", "107");
    addPrinting("Banshee", "zd78", "158", "mythic");
    addPrinting("Midnight Banshee", "vz09", "120", "rare");
    addPrinting("Mechanical Ornithopters", "m5z", "414");
    // The read "Dlvr of Scrts" resembles only the first face, so likeness measured against the
    // whole joined name would count the unread second face against it.
    delver = addPrinting("Delver of Secrets // Insectile Aberration", "isd", "51");
    // Long enough to be read in part. A read ending in an ellipsis names the card by itself, the
    // same kind of start without the ellipsis does not, and "Asmorano" is accepted only together
    // with MH2 and 0186.
    asmor = addPrinting("Asmoranomardicadaistinaculdacar", "mh2", "186");
    addPrinting("Wizards of Thay", "afr", "302", "rare");
    // "Wizards of the" is first taken for Wizards of Thay, whose only printing is afr/302. The
    // corner UNF and 0057 points here instead, and the read is the start of this name, so this
    // printing wins. The full read "Wizards of Thay" is not overruled in the same way.
    wizardsBlank = addPrinting("Wizards of the _____", "unf", "57", "rare");
    addPrinting("Blightsteel Colossus", "som", "150", "mythic");
    // Both faces carry the name of the separate card som/150, so the title cannot tell the two
    // cards apart and only TOFS with 0008 can.
    blightsteelBoth = addPrinting("Blightsteel Colossus // Blightsteel Colossus", "tofs", "8");
    // In the corner "9/345 R" with "56", the 9 ends 269, the 56 ends ie56 and R agrees with rare.
    // The row m3c/119 also ends in 9 but has another code, and qen/345 has the number that stands
    // after the slash, which is the set's total and must not count as the card's number.
    faerieIe56 = addPrinting("Faerie Noble", "ie56", "269", "rare");
    addPrinting("Faerie Noble", "m3c", "119", "rare");
    addPrinting("Faerie Noble", "qen", "345", "rare");
    // Two printings whose set codes end alike.
    addPrinting("Llanowar Elves", "qa56", "19");
    // With "9 C" and "56" read, 19 and 29 both end in 9 and both codes end in 56. The rarity is
    // the same default for both rows, so nothing separates them and the frame goes to review.
    addPrinting("Llanowar Elves", "zb56", "29");
    // Set codes that end alike in one glyph only, or in three.
    addPrinting("Chorus of Woe", "wlc", "4");
    addPrinting("Chorus of Woe", "yhs", "119", "uncommon");
    // "21 U" beside "X" fits this row in three ways: 121 ends in 21, jix ends in x, and the rarity
    // is uncommon. The row yhs/119 shares only the rarity. With C read instead of U the same
    // endings are no longer enough.
    chorusJix = addPrinting("Chorus of Woe", "jix", "121", "uncommon");
    addPrinting("Serene Heart", "udx", "282");
    // "G97" is the end of this code and not of udx, and three glyphs are enough without a number.
    // A number that was read must still agree: 5 does not end 359, so that case goes to review.
    sereneWfg97 = addPrinting("Serene Heart", "wfg97", "359", "uncommon");
    addPrinting("Aegis of the Gods", "xg97", "361", "uncommon");
    // Here G97 is a whole code as well as the end of xg97. The read could be either one complete
    // or the other cut short, so it names neither.
    addPrinting("Aegis of the Gods", "g97", "69", "uncommon");
    // A name too short to be a candidate, and a card numbered next to it in its set.
    hex = addPrinting("Hex", "61k", "185");
    // The corner "0183" with "61K" matches this row exactly, yet with Hex as the title the
    // expected result is 61k/185, a glyph off. The title that was read outweighs an exact hit on a
    // card of another name.
    addPrinting("Hundred-Talon Strike", "61k", "183");
  }

  // decide hands this back unchanged in its result, whatever the outcome, and the table checks
  // that for each row.
  const FP::Detection detection{QRectF(0.3, 0.2, 0.4, 0.6), 0.9f, true};
  // A plain picture, 84 rows high and 60 columns wide, is enough: the text reaches decide as
  // ready-made lines, and the picture is needed only so that there is something to write as a
  // thumbnail.
  const cv::Mat card = cv::Mat(84, 60, CV_8UC3, cv::Scalar(30, 60, 90));
  // Filled in SetUp and so rebuilt for each test. An expected Recognized compares with the whole
  // record, which is why the value returned by addPrinting is kept and not written out again in
  // the table.
  RecognizedCard shockM21, shockSta, shockBu5, counterspell, giantGrowthLea, giantGrowthB0x, ornithopter,
      delver, asmor, wizardsBlank, blightsteelBoth, faerieIe56, hex,
      chorusJix, sereneWfg97;
};

// The thumbnail's name when an Unknown reports no set and number: an x stands where the pair would
// be, as in "lowconf_m21_0300". The random end is checked separately.
constexpr const char* kRandomThumb = "lowconf_x";

// Runs each row on its own and checks four things: the outcome with all its fields, the detection
// passed through, the thumbnail on disk and the exact log. An Unknown must leave a thumbnail;
// Recognized and NoText must not.
TEST_F(FrameDecisionTest, DecisionTable) {
  struct Case {
    const char* what;
    QStringList title;
    QStringList bottom;
    // A Recognized also carries the set and number to report, which need not be spelled as in the
    // catalogue. The first row reports "0159" for the printing numbered 159, and "BUS" is reported
    // for bu5. With no corner lines at all, they come from the printing: "M5Z" and "413" for
    // Ornithopter.
    FP::Outcome outcome;  // an Unknown's path: its file name in the thumbnail folder without the random end
    // The second of the two messages expected for the row. A "%1" in it stands for the thumbnail's
    // path, which is known only after the run.
    QString logLine;
  };
  const QStringList m21{"0159 C", QString::fromUtf8("M21 • EN")};
  // The set agrees but 0300 is nowhere near 159. An exact title still takes the one Shock in m21,
  // while the misread "xShock" with the same corner is held for review at score 2.
  const QStringList m21OtherNumber{"0300 C", QString::fromUtf8("M21 • EN")};
  // No row added in SetUp belongs to this set, so the pair is well formed but supports no
  // printing.
  const QStringList znr{"0001 C", QString::fromUtf8("ZNR • EN")};
  // Matches the first Counterspell. It serves both as support for titles like that name and as a
  // contradiction of others, such as Shock or Homebrew Card.
  const QStringList ice{"0064 U", QString::fromUtf8("ICE • EN")};
  // The set is in the catalogue but has no such number, so the lookup by set and number succeeds
  // and finds nothing, which is different from the failing lookup tested further down.
  const QStringList iceMissing{"0999 U", QString::fromUtf8("ICE • EN")};
  const QStringList lea{"195 C", QString::fromUtf8("LEA • EN")};
  // The rows follow how much the title can be relied on. An exact name needs the least from the
  // corner, a tolerant one needs more, and with no usable name the set and number must stand
  // alone. When evidence is left but does not settle the printing, the outcome is Unknown; NoText
  // is for a frame with nothing worth reviewing. So "xShock" without a corner is dropped, while
  // "Counterspel", which a close catalogue name supports, is kept for review.
  const std::vector<Case> cases = {
      {"exact name, set and number (leading zeros ignored)",
       {"Shock"},
       m21,
       FP::Recognized{shockM21, "M21", "0159"},
       "RECOGNIZED Shock (name+exact(set,num))"},
      {"exact name and set only",
       {"Shock"},
       m21OtherNumber,
       FP::Recognized{shockM21, "M21", "0300"},
       "RECOGNIZED Shock (name+set)"},
      {"exact name, no pair",
       {" Shock ", "@@"},
       {},
       FP::Unknown{"Shock", "", "", "Shock", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"exact name, pair of another set",
       {"Shock", "Instant"},
       znr,
       FP::Unknown{"Shock", "ZNR", "0001", "Shock | Instant", "lowconf_znr_0001"},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"the pair names another card: the name pick stays low",
       {"Shock"},
       ice,
       FP::Unknown{"Shock", "ICE", "0064", "Shock", "lowconf_ice_0064"},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"a digit of the set code read as a letter",
       {"Shock"},
       {"0335 U", QString::fromUtf8("BUS • EN")},
       FP::Recognized{shockBu5, "BUS", "0335"},
       "RECOGNIZED Shock (name+exact(set,num))"},
      {"many printings, the set code read with a letter for a digit",
       {"Giant Growth"},
       {"12 C", QString::fromUtf8("BOX • EN")},
       FP::Recognized{giantGrowthB0x, "BOX", "12"},
       "RECOGNIZED Giant Growth (name+exact(set,num))"},
      {"a set code that reads alike, a number two glyphs off",
       {"Shock"},
       {"0346 U", QString::fromUtf8("BUS • EN")},
       FP::Unknown{"Shock", "BUS", "0346", "Shock", "lowconf_bus_0346"},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"a lost rarity letter: the number and set still single out the printing",
       {"Shock"},
       {"0159", QString::fromUtf8("M21 • EN")},
       FP::Recognized{shockM21, "M21", "159"},
       "RECOGNIZED Shock (name+exact(set,num))"},
      {"a set code with a glyph lost and a letter for a digit",
       {"Shock"},
       {"O335 U", QString::fromUtf8("US • EN")},
       FP::Recognized{shockBu5, "O335", "335"},
       "RECOGNIZED Shock (name+exact(set,num))"},
      {"a number one glyph off in the read set",
       {"Shock"},
       {"0158", QString::fromUtf8("M21 • EN")},
       FP::Recognized{shockM21, "M21", "159"},
       "RECOGNIZED Shock (name+exact(set,num))"},
      {"a number far from any printing of the name",
       {"Shock"},
       {"0258", QString::fromUtf8("M21 • EN")},
       FP::Unknown{"Shock", "", "", "Shock", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"the number lost, a set code the name has one printing in",
       {"Shock"},
       {"G2 VOG R", QString::fromUtf8("STA • EN")},
       FP::Recognized{shockSta, "STA", "44"},
       "RECOGNIZED Shock (name+set)"},
      {"a name printed once, no corner (an old frame)",
       {"Ornithopter"},
       {},
       FP::Recognized{ornithopter, "M5Z", "413"},
       "RECOGNIZED Ornithopter (name, its only printing)"},
      {"a name printed once that is a face of another card, no set or number read",
       {"Smelt"},
       {"EN MIRA VALTONEN"},
       FP::Unknown{"Smelt", "", "", "Smelt", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Smelt score=1 — needs review")},
      {"a name printed once that ends another card's name, no set or number read",
       {"Banshee"},
       {" M"},
       FP::Unknown{"Banshee", "", "", "Banshee", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Banshee score=1 — needs review")},
      {"a front face's name read poorly, the printing found by set and number",
       {"Dlvr of Scrts"},
       {"0051 U", QString::fromUtf8("ISD • EN")},
       FP::Recognized{delver, "ISD", "0051"},
       "RECOGNIZED Delver of Secrets // Insectile Aberration by (set,num) only"},
      {"a name printed twice in the read set: the set alone does not tell which",
       {"Counterspell"},
       {"0099 U", QString::fromUtf8("ICE • EN")},
       FP::Unknown{"Counterspell", "ICE", "0099", "Counterspell", "lowconf_ice_0099"},
       QString::fromUtf8("LOW CONFIDENCE Counterspell score=1 — needs review")},
      {"tolerant name, set and number",
       {"xShock"},
       m21,
       FP::Recognized{shockM21, "M21", "0159"},
       "RECOGNIZED Shock (name+exact(set,num) (fuzzy))"},
      {"tolerant name and set only",
       {"xShock"},
       m21OtherNumber,
       FP::Unknown{"Shock", "M21", "0300", "xShock", "lowconf_m21_0300"},
       QString::fromUtf8("LOW CONFIDENCE Shock score=2 — needs review")},
      {"tolerant name, pair of another set",
       {"Shockx"},
       znr,
       FP::Unknown{"Shock", "ZNR", "0001", "Shockx", "lowconf_znr_0001"},
       QString::fromUtf8("LOW CONFIDENCE Shock score=1 — needs review")},
      {"tolerant name, no pair",
       {"xShock"},
       {},
       FP::NoText{},
       QString::fromUtf8("DROP fuzzy-only with no parse — likely motion blur")},
      {"tolerant name the closest catalogue name vouches for, no pair",
       {"Counterspel"},
       {},
       FP::Unknown{"Counterspell", "", "", "Counterspel", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Counterspell score=1 — needs review")},
      {"a title cut short by the crop: the one name it starts, printed once",
       {QString::fromUtf8("Asmoranomardicadais…")},
       {},
       FP::Recognized{asmor, "MH2", "186"},
       "RECOGNIZED Asmoranomardicadaistinaculdacar (name, its only printing (tolerant))"},
      {"a title cut short by the crop, the printing by set and number",
       {QString::fromUtf8("Asmoranomardicadais…")},
       {"0186 U", QString::fromUtf8("MH2 • EN")},
       FP::Recognized{asmor, "MH2", "0186"},
       "RECOGNIZED Asmoranomardicadaistinaculdacar (name+exact(set,num) (tolerant))"},
      {"the start of a name not marked as cut short names nothing",
       {"Asmoranomardicadais"},
       {},
       FP::NoText{},
       QString::fromUtf8("nothing usable — drop frame")},
      {"many printings: the one on the card is looked up by its pair",
       {"Giant Growth"},
       lea,
       FP::Recognized{giantGrowthLea, "LEA", "195"},
       "RECOGNIZED Giant Growth (name+exact(set,num))"},
      {"no candidate, printing found by set and number",
       {"12", "(3)"},
       ice,
       FP::Recognized{counterspell, "ICE", "0064"},
       "RECOGNIZED Counterspell by (set,num) only"},
      {"a name read with two letters swapped: the closest catalogue name",
       {"Cuonterspell"},
       ice,
       FP::Recognized{counterspell, "ICE", "0064"},
       "RECOGNIZED Counterspell (name+exact(set,num) (tolerant))"},
      {"a name read that matches nothing, printing found by set and number under a name like it",
       {"Cuontrespel"},
       ice,
       FP::Recognized{counterspell, "ICE", "0064"},
       "RECOGNIZED Counterspell by (set,num) only"},
      {"a name read that matches nothing, the corner's pieces found under a look-alike set code",
       {"Shokc"},
       {"0335", QString::fromUtf8("BUS • EN")},
       FP::Recognized{shockBu5, "BU5", "0335"},
       "RECOGNIZED Shock by (set,num) only"},
      {"no name read: the corner's pieces are not tried without one to check",
       {},
       {"0335", QString::fromUtf8("BUS • EN")},
       FP::NoText{},
       QString::fromUtf8("nothing usable — drop frame")},
      {"a short name read that matches nothing does not overrule set and number",
       {"Cnvr"},
       ice,
       FP::Recognized{counterspell, "ICE", "0064"},
       "RECOGNIZED Counterspell by (set,num) only"},
      {"no name read like it: a number glued to a letter names no printing by set and number",
       {"Cnvr"},
       {"O64 U", QString::fromUtf8("ICE • EN")},
       FP::Unknown{"Cnvr", "ICE", "64", QString::fromUtf8("Cnvr | O64 U | ICE • EN"), "unknown_ice_64"},
       "lookup miss (needs review): name=Cnvr set=ICE num=64 thumb=%1"},
      {"a three-letter name read as it is, its printing a glyph off the number read",
       {"one", "Hex"},
       {"0183 C", QString::fromUtf8("61K • EN")},
       FP::Recognized{hex, "61K", "0183"},
       "RECOGNIZED Hex (name+exact(set,num))"},
      {"a three-letter name read as it is: set and number of another card go to review",
       {"Hex"},
       ice,
       FP::Unknown{"Unknown", "ICE", "0064", QString::fromUtf8("Hex | 0064 U | ICE • EN"), "unknown_ice_0064"},
       "lookup miss (needs review): name=Unknown set=ICE num=0064 thumb=%1"},
      {"only the start of a long name read (its end under a finger), printing found by set and number",
       {"Asmorano"},
       {"0186 U", QString::fromUtf8("MH2 • EN")},
       FP::Recognized{asmor, "MH2", "0186"},
       "RECOGNIZED Asmoranomardicadaistinaculdacar by (set,num) only"},
      {"a name taken whose printings do not explain the corner, set and number of a name the read starts",
       {"Wizards of the"},
       {"0057 R", QString::fromUtf8("UNF • EN")},
       FP::Recognized{wizardsBlank, "UNF", "0057"},
       "RECOGNIZED Wizards of the _____ by (set,num) over Wizards of Thay"},
      {"a name read whole is not overruled by set and number of a name starting alike",
       {"Wizards of Thay"},
       {"0057 R", QString::fromUtf8("UNF • EN")},
       FP::Unknown{"Wizards of Thay", "UNF", "0057", "Wizards of Thay", "lowconf_unf_0057"},
       QString::fromUtf8("LOW CONFIDENCE Wizards of Thay score=1 — needs review")},
      {"a name printed on its own and on both faces of one card: set and number name the two-faced one",
       {"Blightsteel Colossus"},
       {"0008 C", QString::fromUtf8("TOFS • EN")},
       FP::Recognized{blightsteelBoth, "TOFS", "0008"},
       "RECOGNIZED Blightsteel Colossus // Blightsteel Colossus by (set,num) over Blightsteel Colossus"},
      // A finger over the corner's start: only the ends of the number and the set code show.
      {"the ends of the number and the set code, and the rarity, single out a printing",
       {"Faerie Noble"},
       {"9/345 R", QString::fromUtf8("56 • EN")},
       FP::Recognized{faerieIe56, "IE56", "269"},
       "RECOGNIZED Faerie Noble (name+ends(set,num))"},
      {"the ends read, the rarity read another",
       {"Faerie Noble"},
       {"9/345 U", QString::fromUtf8("56 • EN")},
       FP::Unknown{"Faerie Noble", "", "", "Faerie Noble", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Faerie Noble score=1 — needs review")},
      {"the set code's end read, the number ending otherwise",
       {"Faerie Noble"},
       {"8/345 R", QString::fromUtf8("56 • EN")},
       FP::Unknown{"Faerie Noble", "", "", "Faerie Noble", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Faerie Noble score=1 — needs review")},
      {"the language before the artist's name is no end of a set code",
       {"Faerie Noble"},
       {"45 R", QString::fromUtf8("EN • MIRA VALTONEN")},
       FP::Unknown{"Faerie Noble", "", "", "Faerie Noble", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Faerie Noble score=1 — needs review")},
      {"two printings' set codes end as the code read",
       {"Llanowar Elves"},
       {"9 C", QString::fromUtf8("56 • EN")},
       FP::Unknown{"Llanowar Elves", "", "", "Llanowar Elves", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Llanowar Elves score=1 — needs review")},
      {"one glyph of the set code, the number's last two digits and the rarity single out a printing",
       {"Chorus of Woe"},
       {"21 U", QString::fromUtf8("X • EN")},
       FP::Recognized{chorusJix, "JIX", "121"},
       "RECOGNIZED Chorus of Woe (name+ends(set,num))"},
      {"one glyph of the set code and the number's end, the rarity read another",
       {"Chorus of Woe"},
       {"21 C", QString::fromUtf8("X • EN")},
       FP::Unknown{"Chorus of Woe", "", "", "Chorus of Woe", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Chorus of Woe score=1 — needs review")},
      {"one glyph before the bullet that the artist's name follows is no end of a set code",
       {"Chorus of Woe"},
       {"21 U", QString::fromUtf8("X • MIRA VALTONEN")},
       FP::Unknown{"Chorus of Woe", "", "", "Chorus of Woe", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Chorus of Woe score=1 — needs review")},
      {"three glyphs of the set code alone single out a printing",
       {"Serene Heart"},
       {QString::fromUtf8("G97 • EN")},
       FP::Recognized{sereneWfg97, "WFG97", "359"},
       "RECOGNIZED Serene Heart (name+ends(set,num))"},
      {"three glyphs of the set code, a number read that its number does not end as",
       {"Serene Heart"},
       {"5 U", QString::fromUtf8("G97 • EN")},
       FP::Unknown{"Serene Heart", "G97", "5", "Serene Heart", "lowconf_g97_5"},
       QString::fromUtf8("LOW CONFIDENCE Serene Heart score=1 — needs review")},
      {"three glyphs of the set code that are another printing's whole code",
       {"Aegis of the Gods"},
       {QString::fromUtf8("G97 • EN")},
       FP::Unknown{"Aegis of the Gods", "", "", "Aegis of the Gods", kRandomThumb},
       QString::fromUtf8("LOW CONFIDENCE Aegis of the Gods score=1 — needs review")},
      {"a read only loosely like a long name's start does not take its printing",
       {"Asmuranemo"},
       {"0186 U", QString::fromUtf8("MH2 • EN")},
       FP::Unknown{"Asmuranemo", "MH2", "0186", QString::fromUtf8("Asmuranemo | 0186 U | MH2 • EN"),
                   "unknown_mh2_0186"},
       "lookup miss (needs review): name=Asmuranemo set=MH2 num=0186 thumb=%1"},
      {"a name read that matches nothing, the printing of set and number is another card",
       {"Homebrew Card"},
       ice,
       FP::Unknown{"Homebrew Card", "ICE", "0064", QString::fromUtf8("Homebrew Card | 0064 U | ICE • EN"),
                   "unknown_ice_0064"},
       "lookup miss (needs review): name=Homebrew Card set=ICE num=0064 thumb=%1"},
      {"no candidate, no such printing",
       {},
       iceMissing,
       FP::Unknown{"Unknown", "ICE", "0999", QString::fromUtf8("0999 U | ICE • EN"), "unknown_ice_0999"},
       "lookup miss (needs review): name=Unknown set=ICE num=0999 thumb=%1"},
      {"unknown name, no such printing",
       {"Homebrew Card"},
       iceMissing,
       FP::Unknown{"Homebrew Card", "ICE", "0999", QString::fromUtf8("Homebrew Card | 0999 U | ICE • EN"),
                   "unknown_ice_0999"},
       "lookup miss (needs review): name=Homebrew Card set=ICE num=0999 thumb=%1"},
      {"unknown name, no pair",
       {"Homebrew Card"},
       {"C"},
       FP::NoText{},
       QString::fromUtf8("nothing usable — drop frame")},
      {"nothing read", {}, {}, FP::NoText{}, QString::fromUtf8("nothing usable — drop frame")},
  };

  for (const Case& c : cases) {
    // The assertions below are shared by all rows, so without this a failure would not say which
    // row it came from.
    SCOPED_TRACE(c.what);
    // Each row needs an empty log and an empty thumbnail folder: the log is compared with exactly
    // two messages, and a Recognized row that follows an Unknown one would otherwise find the
    // earlier picture.
    freshProcessor();
    // The last argument marks a debug frame, without which nothing would be logged and the
    // comparison at the end would fail.
    const FP::Result result = processor->decide(c.title, c.bottom, card, detection, true);
    EXPECT_EQ(result.detection, detection);

    // A copy, because the path in it is replaced below and the table is const.
    FP::Outcome expected = c.outcome;
    QString thumbPath;
    // The pointer refers into expected, so the assignment through it further down changes what the
    // final comparison uses.
    if (auto* unknown = std::get_if<FP::Unknown>(&expected)) {
      const auto* actual = std::get_if<FP::Unknown>(&result.outcome);
      // Both conditions guard the dereferences that follow: the outcome may be of another kind, or
      // an Unknown without a path. A failure here leaves the whole test, so the remaining rows do
      // not run.
      ASSERT_TRUE(actual && actual->capturedImagePath);
      const QString stem = QDir(thumbsFolder).absoluteFilePath(*unknown->capturedImagePath);
      // The folder's path is escaped because it can hold characters with a meaning in a pattern,
      // such as dots. With the anchors, "lowconf_m21_0300" accepts a name like
      // lowconf_m21_0300_0A1B2C.png and rejects lower-case digits or a longer end.
      EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(stem) + "_[0-9A-F]{6}\\.png$")
                      .match(*actual->capturedImagePath)
                      .hasMatch())
          << actual->capturedImagePath->toStdString();
      thumbPath = *actual->capturedImagePath;
      // The random part has been checked by now, so the actual path is put in and the outcomes can
      // be compared whole, with the other fields still taken from the table.
      unknown->capturedImagePath = thumbPath;
      EXPECT_TRUE(QFile::exists(thumbPath));
    } else {
      // A folder that was never created and one that is empty both pass, so the test does not
      // depend on when the folder is made.
      EXPECT_FALSE(QDir(thumbsFolder).exists() && !QDir(thumbsFolder).isEmpty()) << "no thumbnail expected";
    }
    EXPECT_EQ(result.outcome, expected);

    // The first message is worked out with the parser itself. The table therefore checks that the
    // parse is reported faithfully, not that the parser reads the corner correctly.
    const auto parsed = BottomLeftParser::parseBottomLeft(c.bottom);
    const QString parseLine =
        parsed ? QString("parsed set=%1 num=%2").arg(parsed->setCode, parsed->collectorNumber)
               : "parse failed";
    // Qt warns when arg finds no place marker, so the path is filled in only for the lines that
    // have one.
    const QString decisionLine = c.logLine.contains("%1") ? c.logLine.arg(thumbPath) : c.logLine;
    // Comparing the full list fixes the order, parse before decision, and fails on any additional
    // message.
    EXPECT_EQ(logMessages(), (QStringList{parseLine, decisionLine}));
  }
}

TEST_F(FrameDecisionTest, OtherFramesWriteNoDebugLines) {
  // Shock has several printings and no corner is given, so the frame becomes an Unknown, the kind
  // of outcome that writes a thumbnail.
  const FP::Result result = processor->decide({"Shock"}, {}, card, detection, false);
  // Must stop the test on failure, since std::get below throws when the variant holds another
  // kind.
  ASSERT_TRUE(std::holds_alternative<FP::Unknown>(result.outcome));
  // The thumbnail is written on every frame; the log only on debug frames.
  EXPECT_TRUE(std::get<FP::Unknown>(result.outcome).capturedImagePath.has_value());
  EXPECT_EQ(logMessages(), QStringList());
}

// A plain file stands where the thumbnail folder's parent would have to be, so the folder cannot
// be created. The decision must still come out as usual, only without a path.
TEST_F(FrameDecisionTest, AThumbnailThatCannotBeWrittenLeavesNoPath) {
  QFile blocker(QDir(folder.path()).filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The processor is rebuilt after the debug object because it is given that object when
  // constructed; the one made earlier would go on using the working folder.
  debug = std::make_shared<RecognitionDebug>(folder.path(), blocker.fileName() + "/thumbs");
  processor = std::make_unique<FrameProcessor>(index, debug);
  const FP::Result result = processor->decide({}, {"0999 U", "ICE * EN"}, card, detection, true);
  // The other fields are the same as for any lookup miss, so a failed write costs the picture and
  // nothing of what was read.
  EXPECT_EQ(result.outcome,
            FP::Outcome(FP::Unknown{"Unknown", "ICE", "0999", "0999 U | ICE * EN", std::nullopt}));
  // The log says nil in place of the path, so the line keeps its form and the lost picture can be
  // seen there.
  EXPECT_TRUE(logMessages().last().endsWith(" thumb=nil"));
}

TEST_F(FrameDecisionTest, AFailingLookupBySetAndNumberFailsTheFrame) {
  // With the table gone, later queries on it raise errors instead of returning no rows, and these
  // two cases must be told apart.
  db().exec("DROP TABLE scryfall_cards");
  // The name lookups fail too, and count as finding nothing.
  EXPECT_THROW(processor->decide({"Shock"}, {"0159 C", "M21 * EN"}, card, detection, true), std::exception);
  // Without a pair that lookup is not needed, so the same title ends as NoText. It runs on the
  // processor that has just thrown, which shows that one failed frame does not stop the next from
  // being decided.
  EXPECT_EQ(processor->decide({"Shock"}, {}, card, detection, true).outcome, FP::Outcome(FP::NoText{}));
}

}  // namespace
}  // namespace qm::test
