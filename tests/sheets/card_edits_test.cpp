/*
 * Checks the parts of the sheet that need no window: the pending edits of a card row, the order of
 * printings, the status texts and the reading of a captured picture. Edits are taken from a row,
 * changed, and then compared with that row or rebased onto a newer one. The capture tests build a
 * small folder tree and read paths that lead inside or outside the permitted folder.
 */
#include "sheets/CaptureLoader.h"
#include "sheets/CardEdits.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace qm::sheets {
namespace {

using Card = ScryfallAPI::Card;

// Without a date the printing counts as undated, and without a set name the texts fall back to the
// set code.
Card printing(const char* set, const char* number, std::optional<QString> date,
              std::optional<QString> setName = std::nullopt) {
  Card c;
  c.setCode = QString::fromLatin1(set);
  c.collectorNumber = QString::fromLatin1(number);
  c.releasedAt = std::move(date);
  c.setName = std::move(setName);
  return c;
}

TEST(CardEdits, EachFieldMakesTheCopyDifferAndTextsCompareExactly) {
  CardRow row;
  row.name = "Forest";
  row.setCode = "khm";
  row.collectorNumber = "393";
  row.rarity = "common";
  row.quantity = 2;
  row.boxId = 7;
  const CardEdits base = CardEdits::of(row);
  EXPECT_FALSE(base.differFrom(row));
  // One change per field, each applied to a fresh copy of the base, so a field left out of the
  // comparison fails under its own index. A trailing space or a change of case alone must already
  // count. A field added to CardEdits needs an entry here.
  const std::vector<std::function<void(CardEdits&)>> edits = {
      [](CardEdits& e) { e.name = "Forest "; },
      [](CardEdits& e) { e.setCode = "KHM"; },
      [](CardEdits& e) { e.collectorNumber = "393a"; },
      [](CardEdits& e) { e.rarity = "Common"; },
      [](CardEdits& e) { e.quantity = 3; },
      [](CardEdits& e) { e.foil = true; },
      [](CardEdits& e) { e.needsReview = true; },
      [](CardEdits& e) { e.scryfallId = QUuid::createUuid(); },
      [](CardEdits& e) { e.boxId = 8; },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    CardEdits e = base;
    edits[i](e);
    EXPECT_TRUE(e.differFrom(row)) << "field " << i;
  }
}

TEST(CardEdits, ARebaseKeepsWhatTheUserChangedAndFollowsTheRowElsewhere) {
  CardRow before;
  before.name = "Forest";
  before.quantity = 1;
  before.boxId = 3;
  CardRow after = before;
  after.quantity = 2;  // a copy added onto the row itself
  after.boxId = 3;

  CardEdits edits = CardEdits::of(before);
  edits.name = "Forest (edited)";
  // A three-way merge: a field that still equals the old row takes the new row's value, any other
  // keeps the edit. The name differs from before and stays; the quantity is still 1, as before,
  // and becomes 2.
  const CardEdits rebased = edits.rebasedOnto(before, after);
  EXPECT_EQ(rebased.name, "Forest (edited)");
  EXPECT_EQ(rebased.quantity, 2);

  edits.quantity = 5;  // the user's own quantity wins
  EXPECT_EQ(edits.rebasedOnto(before, after).quantity, 5);
}

TEST(CardEdits, PrintingsComeNewestFirstUndatedLastEqualDatesInArrivalOrder) {
  // a and d share a date and keep their order of arrival, which takes a stable sort; b has no date
  // and goes last although it came second. The result is c, a, d, b.
  const auto sorted = newestFirst({printing("a", "1", "2020-01-01"), printing("b", "2", std::nullopt),
                                   printing("c", "3", "2021-05-05"), printing("d", "4", "2020-01-01")});
  std::vector<QString> order;
  for (const auto& c : sorted) order.push_back(c.setCode);
  EXPECT_EQ(order, (std::vector<QString>{"c", "a", "d", "b"}));
}

TEST(CardEdits, StatusTexts) {
  EXPECT_EQ(noPrintingFoundText("abc ", "12"), "No printing found for ABC  12");
  EXPECT_EQ(addedText(printing("abc", "12a", std::nullopt)), "Added ABC 12a to library");
  EXPECT_EQ(switchedToText(printing("khm", "1", std::nullopt, "Kaldheim")), "Switched to Kaldheim");
  // An empty set name is used as it stands; only an absent one gives way to the code in capitals.
  EXPECT_EQ(switchedToText(printing("khm", "1", std::nullopt, "")), "Switched to ");
  EXPECT_EQ(switchedToText(printing("khm", "1", std::nullopt)), "Switched to KHM");
  // Texts that look like placeholders stay as they are.
  EXPECT_EQ(noPrintingFoundText("%2", "%1"), "No printing found for %2 %1");
}

TEST(CaptureLoader, OnlyAFileInsideTheThumbnailsFolderIsRead) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir(root.path()).mkpath("thumbs"));
  const QString thumbs = root.filePath("thumbs");
  QImage picture(8, 12, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(root.filePath("thumbs/good.png")));
  ASSERT_TRUE(picture.save(root.filePath("outside.png")));
  {
    QFile junk(root.filePath("thumbs/junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
  }
  // The link lies in the folder by name but its target doesn't, so comparing the path as written
  // would let it through.
  ASSERT_TRUE(QFile::link(root.filePath("outside.png"), root.filePath("thumbs/link.png")));

  struct Case {
    const char* what;
    std::optional<QString> path;
    Capture::Kind kind;
  };
  // Whatever leads out of the folder reads as none, just like a missing file, even though
  // outside.png is a valid picture. Unreadable is kept for a file inside that was found but not
  // decoded. A relative path is refused whatever it names.
  const Case cases[] = {
      {"inside", root.filePath("thumbs/good.png"), Capture::Kind::image},
      {"undecodable", root.filePath("thumbs/junk.png"), Capture::Kind::unreadable},
      {"missing", root.filePath("thumbs/gone.png"), Capture::Kind::none},
      {"no path", std::nullopt, Capture::Kind::none},
      {"outside", root.filePath("outside.png"), Capture::Kind::none},
      {"climbing out", root.filePath("thumbs/../outside.png"), Capture::Kind::none},
      {"a link leading out", root.filePath("thumbs/link.png"), Capture::Kind::none},
      {"relative", QStringLiteral("thumbs/good.png"), Capture::Kind::none},
  };
  for (const Case& c : cases) {
    // result() blocks until the read is done, so the test needs no event loop.
    const Capture capture = loadCapture(c.path, thumbs).result();
    EXPECT_EQ(capture.kind, c.kind) << c.what;
    EXPECT_EQ(capture.image.isNull(), c.kind != Capture::Kind::image) << c.what;
  }
  // The direct read gives the picture in its own size, 8 by 12, not scaled.
  EXPECT_EQ(readCapture(root.filePath("thumbs/good.png"), thumbs).image.size(), QSize(8, 12));
}

}  // namespace
}  // namespace qm::sheets
