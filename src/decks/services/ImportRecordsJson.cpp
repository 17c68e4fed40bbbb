/*
 * Writes import records to JSON and reads them back. Each record has a toJson and a JsonReader::as
 * that must use the same key names, so a renamed or added member has to change in both. A deck
 * nests its cards under one key, with the card's own form used for the elements.
 */
#include "decks/services/ImportRecordsJson.h"

namespace qm {

nlohmann::json toJson(const ImportedCard& card, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("name", card.name);
  w.putIfPresent("setCode", card.setCode);
  w.putIfPresent("collectorNumber", card.collectorNumber);
  w.put("quantity", card.quantity);
  w.put("board", card.board);
  w.put("foil", card.foil);
  return w.take();
}

nlohmann::json toJson(const ImportResult& result, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("name", result.name);
  w.putIfPresent("format", result.format);
  w.put("source", result.source);
  w.putIfPresent("sourceURL", result.sourceURL);
  // Passes the same date coding down to the cards, although neither record has a date member of
  // its own today.
  w.put("cards", toJson(result.cards, dates));
  return w.take();
}

template <>
ImportedCard JsonReader::as<ImportedCard>() const {
  requireObject("ImportedCard");
  ImportedCard c;
  c.name = required<QString>("name");
  c.setCode = optional<QString>("setCode");
  c.collectorNumber = optional<QString>("collectorNumber");
  c.quantity = required<std::int64_t>("quantity");
  c.board = required<QString>("board");
  c.foil = required<bool>("foil");
  return c;
}

template <>
ImportResult JsonReader::as<ImportResult>() const {
  requireObject("ImportResult");
  ImportResult r;
  r.name = required<QString>("name");
  r.format = optional<QString>("format");
  r.source = required<QString>("source");
  r.sourceURL = optional<QString>("sourceURL");
  r.cards = requiredArray<ImportedCard>("cards");
  return r;
}

}  // namespace qm
