// The card store's pure helpers: placeholder ids, commit rows, number texts, the thumbnail rule.
#include "database/CardStore.h"
#include "database/CardStoreThumbnails.h"
#include "database/LibraryRowSelect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace qm {
namespace {

// The expected id is a literal and not recomputed here, so a change to the hashed text or to the
// byte order shows up. Such a change would give the same card a different id from the one its rows
// already carry.
TEST(CardStorePlaceholder, IsTheMd5OfSetAndNumberInDigestOrder) {
  EXPECT_EQ(CardStore::placeholderScryfallId("mh2", "123"), QUuid("c7df62be-ee38-5c25-762b-4693c8ee74fe"));
}

TEST(CardStorePlaceholder, KeysOnLowerSetCodeAndExactNumberAndOnNameOnlyWithoutBoth) {
  // Two sets of inputs and whether their ids must agree. One table thus covers both directions:
  // inputs that must share a row and inputs that must stay apart.
  struct Case {
    QString set, number, name, otherSet, otherNumber, otherName;
    bool same;
  };
  const Case cases[] = {
      {"MH2", "123", "", "mh2", "123", "", true},                  // set code case does not count
      {"mh2", "12a", "", "mh2", "12A", "", false},                 // collector number case does
      {"mh2", "123", "Bolt", "mh2", "123", "Shock", true},         // the name is ignored beside a set code
      {"", "", "Bolt", "", "", "Shock", false},                    // unreadable cards stay apart by name
      {"", "", "Lightning Bolt", "", "", "LIGHTNING BOLT", true},  // … compared lower-cased
      {"", "", "x", "", "", "", false},
      {"", "7", "Bolt", "", "7", "Shock", true},  // a number alone still keys the row
  };
  for (const Case& c : cases) {
    const QUuid a = CardStore::placeholderScryfallId(c.set, c.number, c.name);
    const QUuid b = CardStore::placeholderScryfallId(c.otherSet, c.otherNumber, c.otherName);
    EXPECT_EQ(a == b, c.same) << c.set.toStdString() << "/" << c.number.toStdString() << "/"
                              << c.name.toStdString();
  }
  // The name form can never collide with the set/number form of an empty set and number.
  EXPECT_NE(CardStore::placeholderScryfallId("", "", ""), QUuid("d5cf24c8-1c33-6f65-1bab-3dad85987b67"));
}

// A recognised card's fields go into the row as they are. An unknown one gets a placeholder id,
// the rarity "unknown", no foil and the review flag.
TEST(CardStoreCommitRow, CopiesARecognisedPrintingAndFlagsAnUnknownCard) {
  const RecognizedCard card{
      QUuid("11111111-2222-3333-4444-555555555555"), "Bolt", "lea", "161", "common", true};
  PendingTile tile{QUuid::createUuid(), 3, QString("/t/a.png"), {}, {}, PendingTile::Kind::recognized(card)};
  EXPECT_EQ(CardStore::makeCommitRow(tile, 7),
            (CardStore::CommitRow{card.scryfallId, "Bolt", "lea", "161", "common", 3, true,
                                  QString("/t/a.png"), 7, false, std::nullopt}));

  // The same tile is reused, so its quantity of 3 carries over. With no name read, one is made
  // from the upper-cased set code and the number, while the set code column keeps "mh2". The empty
  // raw text stays an empty string and does not become absent.
  tile.kind = PendingTile::Kind::unknown("", "mh2", "123", "");
  tile.thumbnailPath.reset();
  EXPECT_EQ(CardStore::makeCommitRow(tile, 9),
            (CardStore::CommitRow{CardStore::placeholderScryfallId("mh2", "123"),
                                  QString::fromUtf8("Unknown — MH2 123"), "mh2", "123", "unknown", 3, false,
                                  std::nullopt, 9, true, QString("")}));

  // A name that was read is used unchanged, and the non-ASCII set code must survive as it is.
  tile.kind = PendingTile::Kind::unknown("Tarmogoyf", "straße", "1a", "raw text");
  const CardStore::CommitRow named = CardStore::makeCommitRow(tile, 9);
  EXPECT_EQ(named.name, "Tarmogoyf");
  EXPECT_EQ(named.setCode, QString::fromUtf8("straße"));
  EXPECT_EQ(named.rawOcr, QString("raw text"));

  // Full upper-casing of the set code in the made-up name.
  tile.kind = PendingTile::Kind::unknown("", "straße", "1a", "");
  // The ß grows to SS, so a character-by-character conversion would not do. The collector number
  // keeps its lower-case "a".
  EXPECT_EQ(CardStore::makeCommitRow(tile, 9).name, QString::fromUtf8("Unknown — STRASSE 1a"));
}

TEST(CardStoreNumbers, ReadOnlyAWholeCLocaleNumber) {
  // The whole text must be a number: a leading plus, a bare ".5" or "5." and exponents are fine,
  // but "1e" and "." are incomplete. "1e999" is too large for a double and gives no value instead
  // of infinity.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0", 0.0},
      {"1.50", 1.5},
      {"1234.5600", 1234.56},
      {"-2", -2.0},
      {"+3.25", 3.25},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"2.5E-1", 0.25},
      {"", std::nullopt},
      {" 1.50", std::nullopt},
      {"1.50 ", std::nullopt},
      {"1,50", std::nullopt},
      {".", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"\t1", std::nullopt},
      {"1e999", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(libraryrow::parseNumber(text), expected) << '"' << text << '"';
}

TEST(CardStoreThumbnails, OnlyPathsResolvingInsideTheFolderPass) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir dir(root.path());
  // "thumbs2" begins with the same letters as "thumbs", so a check by string prefix without a
  // separator would let its files through.
  ASSERT_TRUE(dir.mkpath("thumbs/sub") && dir.mkpath("thumbs2") && dir.mkpath("elsewhere"));
  for (const char* f : {"thumbs/a.png", "thumbs/sub/b.png", "thumbs2/c.png", "elsewhere/d.png"}) {
    QFile file(dir.filePath(f));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // One link sits in the folder and leads out, the other sits outside and leads back in. Together
  // they show that the resolved target decides, not the spelling of the path.
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/d.png"), dir.filePath("thumbs/link-out.png")));
  ASSERT_TRUE(QFile::link(dir.filePath("thumbs"), dir.filePath("elsewhere/thumbs-link")));
  const QString thumbs = dir.filePath("thumbs");

  const std::pair<QString, bool> cases[] = {
      {dir.filePath("thumbs/a.png"), true},
      {dir.filePath("thumbs/sub/b.png"), true},
      {dir.filePath("thumbs/sub/../a.png"), true},
      {dir.filePath("elsewhere/thumbs-link/a.png"), true},  // a link to the folder itself resolves inside
      {dir.filePath("thumbs2/c.png"), false},               // a sibling sharing the prefix
      {dir.filePath("thumbs/../elsewhere/d.png"), false},
      {dir.filePath("thumbs/link-out.png"), false},  // a link out of the folder
      {dir.filePath("thumbs"), false},               // the folder itself
      {dir.filePath("thumbs/missing.png"), false},
      {"thumbs/a.png", false},  // relative
      {"", false},
  };
  for (const auto& [path, inside] : cases) {
    EXPECT_EQ(cardstore::liesInsideFolder(path, thumbs), inside) << path.toStdString();
  }

  // The first two calls must leave the files outside alone. The third is the counterpart: without
  // it, a removal that did nothing would pass.
  cardstore::removeThumbnail(dir.filePath("thumbs/link-out.png"), thumbs);
  cardstore::removeThumbnail(dir.filePath("thumbs2/c.png"), thumbs);
  cardstore::removeThumbnail(dir.filePath("thumbs/a.png"), thumbs);
  EXPECT_TRUE(QFile::exists(dir.filePath("elsewhere/d.png")));
  EXPECT_TRUE(QFile::exists(dir.filePath("thumbs2/c.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath("thumbs/a.png")));
}

// Checking a path and then deleting by that same path leaves a moment in which a folder can turn
// into a link. This test keeps forcing that moment.
TEST(CardStoreThumbnails, ALinkSwappedInDuringARemovalNeverLeadsOutOfTheFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath("thumbs/sub") && dir.mkpath("outside"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("thumbs/spare")));
  const QByteArray sub = QFile::encodeName(dir.filePath("thumbs/sub"));
  const QByteArray spare = QFile::encodeName(dir.filePath("thumbs/spare"));
  // The descriptor stays bound to the real folder whatever name it has at the time, so files can
  // be created in it while its name is being swapped.
  const int inside = ::open(sub.constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(inside, 0);
  const QString victim = dir.filePath("outside/e.png");
  auto make = [](int at, const char* name) { ::close(::openat(at, name, O_WRONLY | O_CREAT, 0600)); };

  // "sub" keeps turning from a folder of ours into a link to the outside and back.
  std::atomic<bool> stop{false};
  // RENAME_EXCHANGE swaps both names in one step, so "sub" exists at every moment, either as the
  // folder or as the link.
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, spare.constData(), RENAME_EXCHANGE);
  });
  int escaped = 0;
  // Both files are created anew in each round, so a removal always has something to hit on either
  // side. Whether the inner file goes does not matter; only a lost outside file counts.
  for (int i = 0; i < 500; ++i) {
    make(inside, "e.png");
    make(AT_FDCWD, QFile::encodeName(victim).constData());
    cardstore::removeThumbnail(dir.filePath("thumbs/sub/e.png"), dir.filePath("thumbs"));
    escaped += !QFile::exists(victim);
  }
  // The thread must be joined before the function returns, as destroying a joinable std::thread
  // ends the process. That is why the loop counts losses and the check comes after the join, with
  // no ASSERT in between.
  stop = true;
  swapper.join();
  ::close(inside);
  EXPECT_EQ(escaped, 0);
}

}  // namespace
}  // namespace qm
