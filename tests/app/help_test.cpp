/*
 * Checks the help window from its topic list to the text it finally shows. Some tests read the
 * page data directly, others build a page into widgets and search its labels, and the window tests
 * drive the sidebar and look at the detail side. Because expectations quote wording, element
 * counts and label order, an edit to a help page usually needs a matching edit here. The last
 * tests cover the step number format and the inline Markdown converter by themselves.
 */
#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include "app/help/HelpComponents.h"
#include "app/help/HelpPageBuilder.h"
#include "app/help/HelpPages.h"
#include "app/help/HelpTopic.h"
#include "app/help/HelpView.h"
#include "design/InlineMarkdown.h"

namespace qm::app {
namespace {

// Collects labels at any depth, in the order findChildren reports them. Callers index into the
// result, so a label added in front of others shifts what they compare.
QStringList labelTexts(const QWidget* root) {
  QStringList texts;
  for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST(HelpTopics, TenTopicsInSidebarOrderNamedByTheirRawValues) {
  QStringList titles;
  for (const HelpTopic t : kAllHelpTopics) {
    titles << helpTopicTitle(t);
    EXPECT_FALSE(helpTopicSubtitle(t).isEmpty());
    // The round trip fails if two topics share a raw value or if one is missing from the look-up.
    EXPECT_EQ(helpTopicFromRawValue(helpTopicRawValue(t)), t);
  }
  EXPECT_EQ(titles,
            (QStringList{"Getting Started", "Scanning Cards", "The Library", "Filters & Search", "Locations",
                         "Decks", "Stats", "Settings & Theme", "Keyboard Shortcuts", "Troubleshooting"}));
  EXPECT_EQ(helpTopicFromRawValue("shortcuts"), HelpTopic::shortcuts);
  // The look-up is exact: a capital letter, an empty text, an unknown word and a trailing space
  // each give no topic.
  for (const char* raw : {"Shortcuts", "", "help", "shortcuts "})
    EXPECT_FALSE(helpTopicFromRawValue(raw)) << raw;
}

TEST(HelpView, SidebarSelectsThePageUnderItsHeader) {
  HelpView view;
  EXPECT_EQ(view.windowTitle(), "Quiremark Help");
  EXPECT_EQ(view.minimumSize(), QSize(760, 540));
  // The page shown when the constructor is given no topic.
  EXPECT_EQ(view.topic(), HelpTopic::gettingStarted);
  ASSERT_EQ(view.sidebar()->count(), 10);
  for (int row = 0; row < 10; ++row) {
    // Rows must follow kAllHelpTopics index for index, because selecting by row number depends on
    // it.
    EXPECT_EQ(view.sidebar()->item(row)->text(), helpTopicTitle(kAllHelpTopics[row]));
    EXPECT_FALSE(view.sidebar()->item(row)->icon().isNull());
  }

  // Rows count from 0, so 9 is the last of the ten. Going through the sidebar tests the link from
  // selection to topic and page.
  view.sidebar()->setCurrentRow(9);
  EXPECT_EQ(view.topic(), HelpTopic::troubleshooting);
  const QStringList texts = labelTexts(view.detail());
  ASSERT_GE(texts.size(), 3);
  // The header's labels come ahead of the page body: the title in capitals, the title as written,
  // then the subtitle.
  EXPECT_EQ(texts.mid(0, 3),
            (QStringList{"TROUBLESHOOTING", "Troubleshooting", "Common issues and the fastest fixes."}));
  EXPECT_TRUE(texts.contains("Camera not detected"));

  // One row is always selected.
  view.sidebar()->clearSelection();
  // The attempt to clear must leave both the selection and the topic as they were, without a
  // return to the first page.
  EXPECT_EQ(view.sidebar()->selectedItems().size(), 1);
  EXPECT_EQ(view.topic(), HelpTopic::troubleshooting);
}

TEST(HelpView, DetailColumnStaysAtMost760WideOnTheLeadingSide) {
  HelpView view(HelpTopic::decks);
  // Far wider than the 760 limit, so a column that simply stretched with the window would fail.
  view.resize(1600, 700);
  view.show();
  // Showing and resizing post events that settle the layout; the geometry is read after they have
  // run.
  QApplication::processEvents();
  EXPECT_LE(view.detail()->width(), 760);
  EXPECT_EQ(view.detail()->x(), 0);
}

// The shape of each page: what opens it, whether it has a tip, how many sections.
TEST(HelpPages, EachPageHasItsElementsInOrder) {
  // The two flags are about position: intro says whether the first element is a HelpIntro, tip
  // whether the last is a HelpTipData. False is checked as strictly as true, but an intro or tip
  // in the middle of a page would go unnoticed.
  struct Shape {
    HelpTopic topic;
    bool intro;
    bool tip;
    int sections;
  };
  const std::vector<Shape> shapes = {
      {HelpTopic::gettingStarted, true, true, 1}, {HelpTopic::scanning, false, true, 4},
      {HelpTopic::library, true, true, 3},        {HelpTopic::filters, false, true, 3},
      {HelpTopic::locations, true, false, 3},     {HelpTopic::decks, true, true, 8},
      {HelpTopic::stats, false, false, 4},        {HelpTopic::settings, false, false, 4},
      {HelpTopic::shortcuts, false, false, 3},    {HelpTopic::troubleshooting, false, false, 7},
  };
  for (const Shape& s : shapes) {
    const HelpPage& page = helpPage(s.topic);
    // Guards front() and back() below, which are undefined on an empty page.
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(std::holds_alternative<HelpIntro>(page.front()), s.intro)
        << helpTopicRawValue(s.topic).toStdString();
    EXPECT_EQ(std::holds_alternative<HelpTipData>(page.back()), s.tip)
        << helpTopicRawValue(s.topic).toStdString();
    // Counts sections wherever they stand and passes over the other element kinds.
    const auto sections = std::count_if(
        page.begin(), page.end(), [](const auto& e) { return std::holds_alternative<HelpSectionData>(e); });
    EXPECT_EQ(sections, s.sections) << helpTopicRawValue(s.topic).toStdString();
  }
}

// Searches the Markdown source, not the displayed text, so a needle may include markers such as
// "**Match**". Gives the first match or null, hence the assertion before each result is
// dereferenced. Labels of other types, such as section titles, are never found.
const HelpParagraphLabel* paragraphContaining(const QWidget* page, const QString& needle) {
  for (const auto* p : page->findChildren<HelpParagraphLabel*>()) {
    if (p->markdown().contains(needle)) return p;
  }
  return nullptr;
}

TEST(HelpPages, ParagraphsRenderInlineMarkdownOtherTextsStayVerbatim) {
  // The unique_ptr owns the page, and the labels found in it are borrowed pointers that die with
  // it.
  std::unique_ptr<QWidget> locations(buildHelpPage(helpPage(HelpTopic::locations)));
  const auto* exports = paragraphContaining(locations.get(), "Three formats");
  ASSERT_TRUE(exports);
  // displayedText() is what the reader sees, with the markers gone, while text() holds the HTML
  // and shows which parts became bold or code.
  EXPECT_EQ(
      exports->displayedText(),
      "Three formats: CSV (name + qty) for spreadsheets, CSV (detailed) with set/foil/IDs, and Deck list in "
      "the universal 4 Lightning Bolt (M11) 149 format that Moxfield and Archidekt accept.");
  // The match starts inside the style attribute, so it pins the font name and the sample without
  // fixing the markup before them.
  EXPECT_TRUE(exports->text().contains("JetBrains Mono'\">4 Lightning Bolt (M11) 149</span>"));
  EXPECT_TRUE(exports->text().contains("<b>CSV (name + qty)</b>"));

  // Step bodies render their samples as code too.
  std::unique_ptr<QWidget> start(buildHelpPage(helpPage(HelpTopic::gettingStarted)));
  const auto* install = paragraphContaining(start.get(), "uses a local Postgres database");
  ASSERT_TRUE(install);
  EXPECT_EQ(install->displayedText(),
            "Quiremark uses a local Postgres database (defaults to a brenvik DB on localhost:5432). Debian's "
            "PostgreSQL packages are the easiest way: sudo apt install postgresql.");
  EXPECT_TRUE(install->text().contains("JetBrains Mono'\">localhost:5432</span>"));

  std::unique_ptr<QWidget> filters(buildHelpPage(helpPage(HelpTopic::filters)));
  for (const char* mode : {"Match", "Exactly", "Mono", "Multi", "Colorless"}) {
    // Searching with the asterisks finds the paragraph that marks the mode in bold instead of one
    // that merely mentions the word.
    const auto* p = paragraphContaining(filters.get(), QString("**%1**").arg(mode));
    ASSERT_TRUE(p) << mode;
    EXPECT_TRUE(p->text().startsWith(QString("<b>%1</b>").arg(mode))) << mode;
  }

  // Section titles keep their case and symbols.
  std::unique_ptr<QWidget> scanning(buildHelpPage(helpPage(HelpTopic::scanning)));
  EXPECT_TRUE(labelTexts(scanning.get()).contains("Confidence, REVIEW flag, and the review queue"));
  const auto* tip = paragraphContaining(scanning.get(), "Tap Pause");
  ASSERT_TRUE(tip);
  EXPECT_EQ(
      tip->displayedText(),
      "Tap Pause (Ctrl+P) when you're shuffling cards into position — the recogniser stops eating frames "
      "so you don't accumulate misreads.");
}

// The pages speak of this platform, and no Markdown marker shows as typed anywhere.
TEST(HelpPages, NoPageSpeaksOfAnotherPlatformOrShowsAMarker) {
  for (const HelpTopic topic : kAllHelpTopics) {
    std::unique_ptr<QWidget> page(buildHelpPage(helpPage(topic)));
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      // Gives null for a plain label, whose text() is already what is shown. A paragraph's text()
      // is HTML, so its displayed form is checked instead.
      const auto* paragraph = qobject_cast<const HelpParagraphLabel*>(label);
      const QString shown = paragraph ? paragraph->displayedText() : label->text();
      for (const char* word : {"⌘", "⇧", "macOS", "~/Library", "iPhone", "Continuity", "`", "**"})
        EXPECT_FALSE(shown.contains(QString::fromUtf8(word)))
            << helpTopicRawValue(topic).toStdString() << ": " << shown.toStdString();
    }
  }
}

TEST(HelpPages, QuotedAndCodeSamplesOfTheLaterPages) {
  std::unique_ptr<QWidget> decks(buildHelpPage(helpPage(HelpTopic::decks)));
  const auto* combos = paragraphContaining(decks.get(), "find-my-combos");
  ASSERT_TRUE(combos);
  EXPECT_TRUE(combos->displayedText().contains(
      "Each combo shows the produced features as chips (\"Infinite mana\", \"Infinite storm\"), "
      "participating "
      "cards, popularity, an optional step-by-step description, and a deep link to Spellbook."));
  const auto* coverage = paragraphContaining(decks.get(), "SIDE");
  ASSERT_TRUE(coverage);
  EXPECT_TRUE(coverage->displayedText().contains("surfaces a +N SIDE chip"));
  const auto* bullets = paragraphContaining(decks.get(), "Archidekt URL");
  ASSERT_TRUE(bullets);
  // The bullet sign is part of the label's text, and the full comparison shows that this item has
  // a label to itself.
  EXPECT_EQ(bullets->displayedText(), "• Archidekt URL — paste any public deck link. Hits Archidekt's API.");

  std::unique_ptr<QWidget> trouble(buildHelpPage(helpPage(HelpTopic::troubleshooting)));
  const auto* postgres = paragraphContaining(trouble.get(), "expects a Postgres instance");
  ASSERT_TRUE(postgres);
  EXPECT_EQ(
      postgres->displayedText(),
      "Quiremark expects a Postgres instance on localhost:5432 with a database named brenvik accessible to "
      "your login user. If your setup differs, drop a config.json at ~/.local/share/Brenvik/config.json "
      "with host, port, username, password, and database fields.");
  const auto* mana = paragraphContaining(trouble.get(), "flat circles");
  EXPECT_FALSE(mana);  // that is the title; the paragraph ends with Scryfall's API host
  EXPECT_TRUE(paragraphContaining(trouble.get(), "network connection to api.scryfall.com."));
}

TEST(HelpPages, ShortcutListShowsTheKeysThatAreReallyBound) {
  std::unique_ptr<QWidget> page(buildHelpPage(helpPage(HelpTopic::shortcuts)));
  QStringList pairs;
  for (const auto* row : page->findChildren<ShortcutRow*>()) {
    // Within a row the action comes first and the keys second, so the pair is put together in
    // reverse: "Ctrl+1 = Switch to Scan".
    const QStringList texts = labelTexts(row);
    ASSERT_EQ(texts.size(), 2);
    pairs << texts[1] + " = " + texts[0];
    EXPECT_EQ(row->findChildren<design::EditorialShape*>().size(),
              1);  // its divider, the last row's included
  }
  // A list instead of a map, because Ctrl+Return stands for two actions and the order of the rows
  // counts too.
  EXPECT_EQ(pairs, (QStringList{"Ctrl+1 = Switch to Scan", "Ctrl+2 = Switch to Library",
                                "Ctrl+3 = Switch to Locations", "Ctrl+4 = Switch to Decks",
                                "Ctrl+5 = Switch to Stats", "Ctrl+Shift+I = Import deck…",
                                "Ctrl+Shift+A = Add card manually…", "Ctrl+P = Pause / start scanning",
                                "Ctrl+Return = Commit pending batch", "Ctrl+Return = Save card detail edits",
                                "Ctrl+? = Open this help window"}));
}

TEST(HelpComponents, StepNumbersAreZeroPaddedToTwoDigits) {
  // Two digits are a minimum, not a fixed width: 1 gains a zero and 123 is not cut.
  EXPECT_EQ(HelpStep::numberText(1), "01");
  EXPECT_EQ(HelpStep::numberText(10), "10");
  EXPECT_EQ(HelpStep::numberText(123), "123");
}

TEST(InlineMarkdown, OnlyClosedMarkersFormatAndEverythingElseIsEscaped) {
  // Each pair is Markdown and its HTML, with "M" as the code font. A marker without its partner
  // stays as typed, HTML characters are escaped, code may sit inside bold, and asterisks inside
  // code stay literal.
  const std::vector<std::pair<QString, QString>> cases = {
      {"a **b** c", "a <b>b</b> c"},
      {"**open", "**open"},
      {"tick ` alone", "tick ` alone"},
      {"<i>x</i> & y", "&lt;i&gt;x&lt;/i&gt; &amp; y"},
      {"**bold `code`**", "<b>bold <span style=\"font-family:'M'\">code</span></b>"},
      {"`**not bold**`", "<span style=\"font-family:'M'\">**not bold**</span>"},
  };
  for (const auto& [markdown, html] : cases)
    EXPECT_EQ(design::inlineMarkdownToHtml(markdown, "M"), html) << markdown.toStdString();
  // The plain form drops the same markers but adds no tags, and the ellipsis comes through
  // unchanged.
  EXPECT_EQ(design::inlineMarkdownToPlainText("**Move selection to…** and `x`"), "Move selection to… and x");
}

}  // namespace
}  // namespace qm::app
