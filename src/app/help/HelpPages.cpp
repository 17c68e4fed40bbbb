/*
 * Holds the text of the help window as plain data, with one function per page and a lookup from
 * topic to page. Each page function lists introductions, titled sections and tips in the order the
 * reader sees them, using small helpers that decode the literals and wrap them in section data. No
 * widget is made here: the page builder later turns each element into one. The lookup builds all
 * the pages on its first call and keeps them, so the page functions need no caching of their own.
 */
#include "app/help/HelpPages.h"

#include <map>

namespace qm::app {

namespace {

// Decodes a literal as UTF-8, which the arrows, dashes, ellipses and symbols in the texts need; a
// Latin-1 decoding would turn each of them into several wrong characters. The compiler joins
// adjacent literals before this runs, so every piece that ends between two words must carry its
// own space: "any USB " followed by "webcam" reads correctly, while "any USB" followed by "webcam"
// would give "USBwebcam".
QString t(const char* utf8) { return QString::fromUtf8(utf8); }

// The general form, for a section with several parts or with parts other than a single paragraph.
// The title reaches the section widget as written, so Markdown markers belong in the body texts
// and not here. The order of the body list is the order on the page.
HelpSectionData section(const char* title, std::vector<HelpSectionBody> body) {
  // The body was taken by value, so it can be moved into the result instead of copying every
  // paragraph and step a second time.
  return {t(title), std::move(body)};
}

// Shorthand for the commonest section, a title over one paragraph. The body list always has
// exactly one HelpParagraph, which the builder shows at the in-section size. Text that needs two
// paragraphs has to go through section() with two parts, as the Camera settings do.
HelpSectionData paragraphSection(const char* title, const QString& text) {
  return {t(title), {HelpParagraph{text}}};
}
// Lets the pages pass a bare literal as the text. A literal matches this overload better than the
// QString one, so it is decoded by t() like all the other text.
HelpSectionData paragraphSection(const char* title, const char* text) {
  // t() returns a QString, so this call selects the overload above and does not recurse.
  return paragraphSection(title, t(text));
}

// The introduction comes first, then the setup steps, then a tip. Step numbers are written by hand
// and nothing checks them, so inserting a step means renumbering those after it; the 1 given here
// is displayed as "01". In the nested braces, the outermost pair is the section's body list, the
// next is the HelpSteps value and the innermost is its list of steps. The download size quoted in
// step 2 is repeated on the settings page, so change both together.
HelpPage gettingStarted() {
  return {
      HelpIntro{t("Quiremark is a desktop scanner and library for Magic: The Gathering. It uses any USB "
                  "webcam to OCR "
                  "cards and store them locally in PostgreSQL. Everything stays on your machine.")},
      section(
          "First-time setup",
          {HelpSteps{{
              {1, t("Install Postgres"),
               t("Quiremark uses a local Postgres database (defaults to a `brenvik` DB on `localhost:5432`). "
                 "Debian's PostgreSQL packages are the easiest way: `sudo apt install postgresql`.")},
              {2, t("Download Scryfall data"),
               t("On first launch you'll be prompted to download the Scryfall bulk data file (~150 MB "
                 "compressed). This "
                 "populates card names, prices, set names, types, and color identities so the scanner can "
                 "match against real cards.")},
              {3, t("Pick a camera"),
               t("Settings → Camera lets you choose a USB webcam or the built-in camera.")},
              {4, t("Scan"),
               t("Hold the card centred in the frame. Each successful recognition adds a tile to the pending "
                 "batch. Hit Commit batch when done — the cards land in your selected location.")},
          }}}),
      HelpTipData{t("On Linux your user needs access to the webcam (membership of the `video` group). If the "
                    "preview is black, check that no other program is using the camera.")},
  };
}

// Starts directly with a section, since an introduction is optional. The review section passes two
// HelpParagraph parts, which become two separate labels spaced by the section itself, whereas a
// HelpParagraphGroup would be a single part with its own spacing. Several facts recur on other
// pages and must be kept in step by hand: the 5 fps of Slinger mode on the settings page, Ctrl+P
// among the shortcuts, and the 'Send to' menu on the locations page.
HelpPage scanning() {
  return {
      paragraphSection(
          "How recognition works",
          "Each video frame is OCR'd with Tesseract. The recogniser reads the card name "
          "from the title bar and the set/collector number from the bottom-left corner, then looks "
          "both up against the Scryfall data already on your machine."),
      section(
          "Best results",
          {HelpSteps{{
              {1, t("Centre the card"),
               t("The yellow dashed rectangle shows the hot zone — only cards mostly inside it are "
                 "considered. The green outline shows the actual detected card boundary.")},
              {2, t("Even lighting"),
               t("Glare and shadows hurt OCR. Soft, even light from the front works best. Avoid "
                 "printing-foil reflections by tilting the card slightly.")},
              {3, t("Hold still briefly"),
               t("Each card sitting in frame holds a session. Subsequent frames of the same card are "
                 "filtered as drift (no double-counts), but frames that get a cleaner strip OCR upgrade the "
                 "tile in place — so a card stuck in the Review state can promote to a confirmed printing "
                 "without rescanning.")},
              {4, t("Pick the destination first"),
               t("Use 'Send to' in the sidebar to pre-select the location you want today's batch to land "
                 "in.")},
          }}}),
      paragraphSection(
          "Slinger mode",
          "Enable **Settings → Camera → Slinger mode** when you're feeding cards through a card "
          "slinger or flipping fast by hand. It throttles the recognition loop to ~5 fps so each "
          "card gets a full pipeline pass before the next one arrives. Leave off for stationary "
          "table scans."),
      section(
          "Confidence, REVIEW flag, and the review queue",
          {HelpParagraph{t("Tiles where the scanner couldn't pin a printing — name only, no parsed "
                           "set/number, or a low-confidence match — are flagged with an orange **REVIEW** "
                           "chip in the pending list, plus a left-edge strip and an `N REVIEW` count in the "
                           "sidebar header. Confirmed printings render in the normal style.")},
           HelpParagraph{
               t("Open **Library → Review queue** to resolve flagged tiles. Each entry shows the "
                 "captured frame, the OCR guess, and a Manual set+# field pre-filled with the "
                 "parsed values. Read the actual set and collector number off the captured image, "
                 "correct the fields, hit Lookup — Quiremark matches the printing and you can apply "
                 "it.")}}),
      HelpTipData{
          t("Tap Pause (Ctrl+P) when you're shuffling cards into position — the recogniser stops eating "
            "frames so you don't accumulate misreads.")},
  };
}

// Every section here is a single paragraph, so the short helper is enough. Only the ** pairs and
// backticks are meant as markers; the ellipsis inside the bold "Move selection to…" is part of the
// menu's name and is decoded with the rest. The review queue is also described on the scanning and
// troubleshooting pages, so a change to how it works touches all three texts.
HelpPage library() {
  return {
      HelpIntro{
          t("The Library is the master view of every card row you own. Click any row to open the detail "
            "inspector on the right.")},
      paragraphSection(
          "Editing a card",
          "The inspector lets you fix the name, set, collector number, rarity, quantity, foil flag, "
          "and location. The All Printings list lets you switch to a different printing entirely — "
          "hover any printing to preview its art before committing."),
      paragraphSection(
          "Unsaved changes",
          "If you've edited a card and try to switch to another row or close the drawer, you'll be "
          "asked to save or discard first. Save commits via Postgres; Discard reverts to the row's "
          "stored values."),
      paragraphSection(
          "Multi-select actions",
          "Ctrl-click rows to select multiple cards. The action bar exposes **Move selection to…** "
          "(any location) and **Delete selected** for bulk operations."),
      HelpTipData{
          t("The Review queue button surfaces every card flagged for review. Each entry shows the captured "
            "frame on the left and a Manual set + # field on the right — read the values off the image "
            "and type them in to find the right printing.")},
  };
}

// The colour modes form one HelpParagraphGroup, whose leading number is the gap between its
// paragraphs. The section therefore receives one body widget, and inside it five paragraphs at 8
// have four gaps, 32 in total. One paragraph per mode lets each wrap on its own under its bold
// name. The backfill named in the tip is explained on the settings page and again under
// troubleshooting, and its label should read the same in all of them.
HelpPage filters() {
  return {
      paragraphSection(
          "Search",
          "Live name search debounced at 220ms. Substring match, so 'bolt' finds Lightning Bolt and "
          "Bolt Hound."),
      section(
          "Color modes",
          {HelpParagraphGroup{
              8,
              {
                  t("**Match** (default) is the smart one. Single color = all cards with that color (mono "
                    "and multi). Multiple colors = exactly that combo. So Black + Red gives you Rakdos, not "
                    "mono-Black or Mardu."),
                  t("**Exactly** always means identity == selected, even with one color (e.g. Blue → "
                    "mono-Blue only)."),
                  t("**Mono** filters to single-color cards. Combine with selected colors to scope (e.g. "
                    "Mono + Blue = mono-Blue only)."),
                  t("**Multi** filters to 2+ color cards. Selected colors mean 'must include all of these'."),
                  t("**Colorless** filters to identity-empty cards (artifacts, lands without colored mana)."),
              }}}),
      paragraphSection(
          "Type, rarity, location",
          "Three menus: **Type** filters by primary card type (Creature, Land, Instant…), **Rarity** "
          "by Common/Uncommon/Rare/Mythic/Special/Bonus, **Location** by which named bin the card "
          "lives in."),
      HelpTipData{
          t("If a filter returns zero rows but you know the cards exist, your Scryfall metadata may need a "
            "backfill. Settings → Backfill colors & types runs a fast Scryfall API sync.")},
  };
}

// Has an introduction but no tip, which is fine because the builder requires no particular mix of
// elements. The deck list sample stands in backticks so that it reads as code, with its
// parentheses and numbers set apart from the sentence around it. The quotes in the 'Unassigned'
// title are ordinary characters and are shown to the reader.
HelpPage locations() {
  return {
      HelpIntro{
          t("A Location is just a named bin — a box, a binder, a deck. Every card row lives in exactly one "
            "location at a time.")},
      paragraphSection(
          "Default 'Unassigned'",
          "Newly scanned cards land in Unassigned unless you pick a target with the Send to menu in "
          "the Scan sidebar. Unassigned can't be deleted; rename it however you like."),
      paragraphSection(
          "Inside the drawer",
          "Click any location to open its drawer: card list, totals, and exports (CSV, deck list). "
          "Each card row has a hover preview — the full Scryfall image pops up after a brief hold. "
          "Click a card to open the same detail inspector you'd see in the Library."),
      paragraphSection(
          "Exports",
          "Three formats: **CSV (name + qty)** for spreadsheets, **CSV (detailed)** with "
          "set/foil/IDs, and **Deck list** in the universal `4 Lightning Bolt (M11) 149` format that "
          "Moxfield and Archidekt accept."),
  };
}

// The import section mixes two gaps: the "Three sources:" line is a part of its own, so the
// section's spacing separates it from the group, while the group's 6 separates the sources from
// each other. The bullets are typed into the texts because no section body type stands for a
// bulleted list. A new source needs its own bullet and a new count in that line. Titles may hold
// symbols such as ★ or λ because section() decodes them as UTF-8 too.
HelpPage decks() {
  return {
      HelpIntro{
          t("Decks lets you import existing deck lists, see what your library covers, push missing copies "
            "into a deck-named location, and (for Commander) analyze the deck's bracket, curve, role "
            "balance, combos, and upgrade suggestions.")},
      section(
          "Importing",
          {HelpParagraph{t("Three sources:")},
           HelpParagraphGroup{
               6,
               {
                   t("• **Archidekt URL** — paste any public deck link. Hits Archidekt's API."),
                   t("• **Moxfield URL** — paste any public deck link. Hits Moxfield's API."),
                   t("• **Plain text** — paste a deck list in the universal format. Recognises Sideboard / "
                     "Maybeboard / Commander headers."),
               }}}),
      paragraphSection(
          "Coverage",
          "The deck list shows how much of each deck your library can already build. A thin green "
          "bar = fully owned, accent orange = partial. The row also surfaces a `+N SIDE` chip when a "
          "sideboard is present. The detail drawer breaks it out per card — Owned / N of M / "
          "Missing."),
      paragraphSection(
          "Add to library",
          "Press **Add to Library** in the deck drawer to upsert each card into a location named "
          "after the deck. Idempotent — running twice is a no-op once the deck is fully "
          "materialised. Foil flags from Archidekt's modifier and Moxfield's isFoil round-trip "
          "correctly."),
      paragraphSection(
          "Commander bracket (★)",
          "For each deck, Quiremark scans against Wizards' Commander Bracket framework (Exhibition → "
          "Core → Upgraded → Optimized → cEDH). It flags game-changers, mass land destruction, "
          "unrestricted tutors, and known two-card infinite combo pieces, then assigns a recommended "
          "bracket with reasoning. If Commander Spellbook returns infinite combos, an `N INFINITE` "
          "chip appears in the bracket hero too."),
      section(
          "Mana curve (λ) & Role balance (≡)",
          {HelpParagraph{t("**Mana curve** — vertical bar chart of mana value distribution across non-land "
                           "cards, with 7+ collapsed into a tail bucket. Average MV, spell count, and land "
                           "count chips on the right.")},
           HelpParagraph{t("**Role balance** — stacked color bar plus a list breaking the deck into Lands / "
                           "Ramp / Removal / Wipes / Card draw / Threats / Other. For Commander decks, each "
                           "row shows a target range (e.g. `TARGET 36–38` for Lands) with ✓ in-range, ↑ "
                           "short, ↓ over indicators.")}}),
      paragraphSection(
          "Upgrades (↑) — EDHREC",
          "Commander decks get an Upgrades panel (collapsed by default). It pulls ranked "
          "recommendations from EDHREC for the commander — High Synergy Cards, Top Cards, New Cards, "
          "and Game Changers — then splits each list into **OWN** (cards already in your library — "
          "free upgrades!) and **WISHLIST** (need to acquire). Inclusion percentage and synergy delta "
          "shown for each row. Cards already in the deck are filtered out."),
      paragraphSection(
          "Combos (∞) — Commander Spellbook",
          "Collapsed-by-default Combos panel posts the deck list to Commander Spellbook's "
          "find-my-combos endpoint. Two buckets: **Included** (every piece is in the deck right now) "
          "and **One card away**. Each combo shows the produced features as chips (\"Infinite "
          "mana\", \"Infinite storm\"), participating cards, popularity, an optional step-by-step "
          "description, and a deep link to Spellbook."),
      paragraphSection(
          "Sync from source",
          "If the source deck changed online, hit the sync icon in the masthead to re-pull the latest "
          "card list."),
      HelpTipData{
          t("Decks built from plain text have no remote URL, so they don't get the sync button — paste a "
            "fresh list to update. Bracket and Upgrades only appear when the deck has a commander "
            "assigned.")},
  };
}

// Made only of one-paragraph sections. The text is fixed and takes nothing from the statistics
// themselves, so figures such as "Top 10", the list of hero numbers and the three chart groupings
// have to be edited here whenever that screen changes.
HelpPage stats() {
  return {
      paragraphSection(
          "Hero numbers",
          "Top of the page: total estimated value (USD), total cards, distinct names, library rows, "
          "locations, top set."),
      paragraphSection(
          "Distribution spider chart",
          "Toggle between **Color**, **Rarity**, and **Type** to see the same shape grouped "
          "differently. The polygon's fill is an angular gradient through each axis's colour, so the "
          "chart literally takes on the dataset's predominant tones — a green-heavy library looks "
          "green."),
      paragraphSection(
          "Sets & Locations",
          "Two-column ranked list. Set names show with their three-letter code beneath. Long names "
          "wrap to two lines instead of truncating."),
      paragraphSection(
          "Most valuable",
          "Top 10 most valuable rows by total USD (per-copy price × quantity). The #1 row gets a "
          "bigger serif treatment. Foils are flagged with a sparkles glyph."),
  };
}

// The camera section uses two separate parts, spaced by the section, while the card data section
// uses one group with its own gap of 6: three paragraphs, two gaps, 12 in total. Bold names at the
// start of a paragraph repeat the labels the reader looks for, so renaming a control means editing
// them here. The Slinger mode rate also appears on the scanning page, and the backfill advice on
// the filters and troubleshooting pages.
HelpPage settings() {
  return {
      paragraphSection(
          "Appearance",
          "Pick System (follows the desktop), Light, or Dark. The choice persists across launches. "
          "Selecting System genuinely resets to following the desktop — not just sticky-stuck on the "
          "last override."),
      section(
          "Camera",
          {HelpParagraph{t("Pick a specific camera or leave on Auto (USB → built-in priority). "
                           "Refresh the list if you plug in a new device — the chooser is read at the time "
                           "you open the picker.")},
           HelpParagraph{t("**Slinger mode** throttles the recognition loop to ~5 fps so a card slinger (or "
                           "fast hand-flip) can't outrun the OCR pipeline. Off by default; turn on only when "
                           "you're feeding cards quickly through a dealer.")}}),
      section(
          "Scryfall card data",
          {HelpParagraphGroup{
              6,
              {
                  t("**Check for updates** queries Scryfall for the current bulk-data version."),
                  t("**Download & import now** pulls the latest JSON (~150 MB compressed) and replaces the "
                    "local card "
                    "index. Use this when sets release."),
                  t("**Backfill colors & types** is a smaller, fast sync that fills missing color identity / "
                    "type line via Scryfall's collection API. Useful if a filter returns zero rows because "
                    "metadata wasn't populated yet."),
              }}}),
      paragraphSection(
          "Server sync",
          "Optional Quiremark server endpoint for cross-device sync (iOS app, future web). Defaults to "
          "`http://127.0.0.1:8080` for local development. Sign in with email — once authenticated, "
          "your Postgres library can sync to the server via the included SyncEngine."),
  };
}

// Each pair gives the keys first and the action second, although the row shows the action first.
// Both are QStrings, so a swapped pair would compile and simply display the wrong way round. The
// rows are a list and not a map, which is why Ctrl+Return can appear twice, once for the pending
// batch and once for card edits. This page only describes the keys: changing a row here binds
// nothing.
HelpPage shortcuts() {
  // The keys as the menus print them. Card edits are saved with Ctrl+Return (the detail
  // sheet's save key), not Ctrl+S.
  return {
      section("Navigation", {HelpShortcutGroup{{
                                {t("Ctrl+1"), t("Switch to Scan")},
                                {t("Ctrl+2"), t("Switch to Library")},
                                {t("Ctrl+3"), t("Switch to Locations")},
                                {t("Ctrl+4"), t("Switch to Decks")},
                                {t("Ctrl+5"), t("Switch to Stats")},
                            }}}),
      section("Actions", {HelpShortcutGroup{{
                             {t("Ctrl+Shift+I"), t("Import deck…")},
                             {t("Ctrl+Shift+A"), t("Add card manually…")},
                             {t("Ctrl+P"), t("Pause / start scanning")},
                             {t("Ctrl+Return"), t("Commit pending batch")},
                             {t("Ctrl+Return"), t("Save card detail edits")},
                         }}}),
      section("Help", {HelpShortcutGroup{{
                          {t("Ctrl+?"), t("Open this help window")},
                      }}}),
  };
}

// Titles are phrased as the symptom a user would see, with the cause and remedy in the paragraph
// below. Paths, file names and settings stand in backticks; in Markdown that also keeps the
// asterisk of the video device path a plain character instead of an emphasis marker. The database
// name and port repeat those in the first setup step, and the 500 and 100k row limits are plain
// text that has to follow the library query by hand.
HelpPage troubleshooting() {
  return {
      paragraphSection(
          "Camera not detected",
          "Check that the webcam shows up as a `/dev/video*` device and that your user is in the "
          "`video` group. Quiremark must be allowed. For a USB webcam, try another port and make sure "
          "no other program is using it."),
      paragraphSection(
          "Wrong printings being chosen",
          "If the OCR can't match the parsed set + collector number, the card lands in the Review "
          "queue rather than guessing a printing. Open Library → Review queue to fix them — you can "
          "hover any printing in the All Printings list to preview before committing."),
      paragraphSection(
          "Color/type filter returns nothing",
          "This usually means Scryfall metadata is missing. Settings → Backfill colors & types runs a "
          "fast catch-up sync via the Scryfall collection API. Plain browse defaults to the "
          "most-recent 500 rows for snappy loads, but any active filter widens the query to 100k so "
          "older cards aren't hidden."),
      paragraphSection(
          "Postgres connection failed",
          "Quiremark expects a Postgres instance on `localhost:5432` with a database named `brenvik` "
          "accessible to your login user. If your setup differs, drop a `config.json` at "
          "`~/.local/share/Brenvik/config.json` with `host`, `port`, `username`, "
          "`password`, and `database` fields."),
      paragraphSection(
          "Mana symbols look like flat circles",
          "On first launch the Scryfall symbology cache is empty. The app fetches and caches each "
          "symbol's SVG in the background; once cached, future renders are instant. If symbols stay "
          "flat, check your network connection to api.scryfall.com."),
      paragraphSection(
          "Slinger is registering wrong cards repeatedly",
          "The recogniser locks onto a session per card, so frame-to-frame drift can't double-count. "
          "But a motion-blurred frame between cards can occasionally produce a fuzzy name match — "
          "those are dropped automatically when they arrive with no parsed set/number. If a card "
          "keeps showing up wrong, slow the feed and let each card sit briefly before the next one "
          "slides in. The tile will upgrade in place as the strip OCR settles."),
      // User-facing database failures read "Database error: …", so that is the name users search for.
      paragraphSection(
          "\"Database error\" when creating a location or scanning",
          "Usually means the multi-tenant migration ran but the user_id default wasn't set. Apply "
          "migration `0003_local_user_default.sql` from `quiremark-server/Sources/App/Migrations/` "
          "against your `brenvik` database, or restart the Quiremark server so migrations run on "
          "boot. Specific error messages — like \"A location named X already exists\" — are also "
          "surfaced directly now."),
  };
}

}  // namespace

// Returns a reference into the table, so callers can keep it for the life of the program without
// copying the page, and asking twice for one topic gives the same object. A new topic needs a page
// function and a row here; the compiler does not notice a missing row.
const HelpPage& helpPage(HelpTopic topic) {
  // A function-local static is built once, on the first call, and C++ makes other threads wait
  // until that is done. Whichever topic is asked for first, all ten pages are built then, and
  // later calls only search the map. The order of the rows has no effect, since the map sorts by
  // topic.
  static const std::map<HelpTopic, HelpPage> pages = {
      {HelpTopic::gettingStarted, gettingStarted()},
      {HelpTopic::scanning, scanning()},
      {HelpTopic::library, library()},
      {HelpTopic::filters, filters()},
      {HelpTopic::locations, locations()},
      {HelpTopic::decks, decks()},
      {HelpTopic::stats, stats()},
      {HelpTopic::settings, settings()},
      {HelpTopic::shortcuts, shortcuts()},
      {HelpTopic::troubleshooting, troubleshooting()},
  };
  // at() throws std::out_of_range for a topic without a row, so no empty page is ever shown in its
  // place. operator[] could not be used here, because it may insert and the map is const.
  return pages.at(topic);
}

}  // namespace qm::app
