/*
 * Checks how texts are kept under keys in the app_metadata table of a migrated PostgreSQL
 * database. The tests write through the store and read back through it, and with direct SQL where
 * the row itself matters, such as its count or its time of change. setValue takes the value first
 * and the key second; both are texts, so a swapped call would still compile.
 */
#include "database/AppMetadataStore.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using AppMetadataStoreTest = test::StoreTest<AppMetadataStore>;

TEST_F(AppMetadataStoreTest, ReadsNoneForAMissingKeyAndTheEmptyTextForAnEmptyValue) {
  EXPECT_EQ(store->value("never_written"), std::nullopt);
  store->setValue("", "empty");
  EXPECT_EQ(store->value("empty"), QString(""));
}

TEST_F(AppMetadataStoreTest, TheLastWriteOfAKeyWinsInOneRow) {
  store->setValue("first", "k");
  // Set back far enough that a replacing write must be seen to move it.
  db().exec("UPDATE app_metadata SET updated_at = '2001-01-01T00:00:00Z' WHERE key = 'k'");
  store->setValue("second", "k");
  EXPECT_EQ(store->value("k"), QString("second"));
  EXPECT_EQ(db().scalar("SELECT count(*) FROM app_metadata WHERE key = 'k'"), "1");
  EXPECT_EQ(db().scalar("SELECT updated_at > now() - interval '1 day' FROM app_metadata WHERE key = 'k'"),
            "t");
}

TEST_F(AppMetadataStoreTest, KeysAndValuesTravelExactly) {
  const QString key = "it's; \"odd\"\n-- key";
  const QString value = "'); DROP TABLE app_metadata; --\r\n\tÆther ✓";
  store->setValue(value, key);
  EXPECT_EQ(store->value(key), value);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM app_metadata"), "1");
}

TEST_F(AppMetadataStoreTest, LastImportTimeReadsOnlyWholeSecondInternetDates) {
  EXPECT_EQ(store->lastScryfallImportAt(), std::nullopt);
  using namespace std::chrono;
  // The three accepted spellings name one instant: 16:05:09 at +02:00 and 09:05:09 at -05:00 are
  // both 14:05:09 UTC.
  const pg::Timestamp expected = sys_days{2025y / March / 1} + 14h + 5min + 9s;
  struct Case {
    const char* text;
    std::optional<pg::Timestamp> expected;
  } cases[] = {
      {"2025-03-01T14:05:09Z", expected},
      {"2025-03-01T16:05:09+02:00", expected},
      {"2025-03-01T09:05:09-05:00", expected},
      {"2025-03-01T14:05:09.250Z", std::nullopt},
      {"2025-03-01 14:05:09Z", std::nullopt},
      {"2025-03-01", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    store->setValue(c.text, AppMetadataStore::kLastImportAtKey);
    EXPECT_EQ(store->lastScryfallImportAt(), c.expected) << c.text;
    // The raw text stays readable even where no time can be read from it, so a nullopt above comes
    // from the parsing and not from a lost write.
    EXPECT_EQ(store->value(AppMetadataStore::kLastImportAtKey), QString(c.text));
  }
}

}  // namespace
}  // namespace qm
