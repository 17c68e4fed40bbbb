#pragma once

#include "catalogue/ScryfallBulkCard.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// How records are drawn. The default rates follow Scryfall's default_cards file: every record
// has a set name and a colour identity, a few double-faced cards carry their images per face,
// many printings have no dollar price and most no foil price.
struct BulkFileOptions {
  std::uint64_t seed = 1;
  double noImageUrisRate = 0.035;  // besides double-faced layouts, which never have them
  double noNormalImageRate = 0.0;  // "image_uris" present without "normal"
  double noPricesRate = 0.0;
  double nullUsdRate = 0.30;
  double nullUsdFoilRate = 0.55;
  double noSetNameRate = 0.0;
  double noColorIdentityRate = 0.0;
  double emptyColorIdentityRate = 0.15;
  double noTypeLineRate = 0.002;
  double upperCaseSetRate = 0.0;
  // Card names; empty means the shared fixture list of real names when present, else a
  // built-in list.
  std::vector<std::string> names;

  // Every optional key missing (or "normal" missing from "image_uris", or the set code in
  // upper case) at `rate`, for tests that must meet every shape of record.
  static BulkFileOptions withGaps(std::uint64_t seed, double rate);
};

// One generated card object: its keys in Scryfall's order with their raw JSON values, so tests
// can break, drop or replace single keys, and the values the catalogue should read from it.
struct GeneratedRecord {
  std::vector<std::pair<std::string, std::string>> fields;
  ScryfallBulkCard expected;

  std::string json() const;
  void appendTo(std::string& out) const;
  // Replaces the raw JSON value of a key, appending the key when absent.
  void set(const std::string& key, const std::string& rawJson);
  void erase(const std::string& key);
};

// Writes files shaped like Scryfall's "default_cards" bulk file (one JSON array of full card
// objects of about 4 KB each, most of whose keys the import ignores), deterministic per seed.
class BulkFileGenerator {
 public:
  explicit BulkFileGenerator(BulkFileOptions options = {});

  GeneratedRecord next();
  std::vector<GeneratedRecord> records(size_t count);

  // Streams `count` records into `path` as one array; returns the bytes written. The expected
  // cards are appended to `expected` when given (a large file need not keep them).
  std::uint64_t writeFile(const std::string& path, size_t count,
                          std::vector<ScryfallBulkCard>* expected = nullptr);

  static std::string arrayOf(const std::vector<GeneratedRecord>& records);
  static void writeArray(const std::string& path, const std::vector<GeneratedRecord>& records);
  // A JSON string literal of `text`, escaped as JSON requires.
  static std::string quote(const std::string& text);

  const std::vector<std::string>& names() const { return names_; }

 private:
  struct SetInfo {
    std::string code;
    std::string name;
    std::string type;
    std::string releasedAt;
    std::string id;
    int nextNumber = 1;
  };

  std::string uuid();
  // A set code shaped like one of the real ones: 3–5 characters, digits included.
  std::string setCode();
  bool chance(double p);
  int below(int n);
  const std::string& pickName();
  SetInfo& pickSet();
  std::string collectorNumber(SetInfo& set);
  std::string price();

  BulkFileOptions options_;
  std::mt19937_64 rng_;
  std::vector<std::string> names_;
  std::vector<SetInfo> sets_;
};

// Card names from the shared fixtures (Scryfall's catalogue of all names) when present,
// otherwise a built-in list of real names.
std::vector<std::string> realCardNames();

}  // namespace qm::test
