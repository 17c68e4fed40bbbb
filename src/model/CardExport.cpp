/*
 * Turns library rows into the text of one export file. exportRows picks a builder by format: the
 * two CSV builders pass their text values through csvField, the deck list flattens line breaks
 * with oneLine, and the JSON backup wraps the rows in an envelope. The builders share no changing
 * state and keep the order of the rows. Format ties each choice to its stored text, menu title and
 * file extension.
 */
#include "model/CardExport.h"

#include "model/Iso8601.h"
#include "model/JsonWriter.h"
#include "model/UuidText.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <chrono>
#include <cmath>

namespace qm::CardExport {

// A new format must be added here as well as to the enum, because fromRawValue finds only what
// this array lists.
const std::array<Format, 4>& Format::allCases() {
  static const std::array<Format, 4> all{simpleCSV, detailedCSV, deckList, json};
  return all;
}

// The comparison is exact and case-sensitive: "json" gives the JSON format, "JSON" gives nothing.
std::optional<Format> Format::fromRawValue(QStringView raw) {
  for (Format f : allCases())
    if (raw == f.rawValue()) return f;
  return std::nullopt;
}

QString Format::rawValue() const {
  switch (value_) {
    case simpleCSV:
      return QStringLiteral("simpleCSV");
    case detailedCSV:
      return QStringLiteral("detailedCSV");
    case deckList:
      return QStringLiteral("deckList");
    case json:
      return QStringLiteral("json");
  }
  return {};
}

QString Format::title() const {
  switch (value_) {
    case simpleCSV:
      return QStringLiteral("CSV (name + quantity)");
    case detailedCSV:
      return QStringLiteral("CSV (detailed)");
    case deckList:
      return QStringLiteral("Deck list (Moxfield / Archidekt)");
    case json:
      return QStringLiteral("JSON (full backup)");
  }
  return {};
}

QString Format::fileExtension() const {
  switch (value_) {
    case simpleCSV:
    case detailedCSV:
      return QStringLiteral("csv");
    case deckList:
      return QStringLiteral("txt");
    case json:
      return QStringLiteral("json");
  }
  return {};
}

QString Format::blurb() const {
  switch (value_) {
    case simpleCSV:
      return QStringLiteral("Name and quantity");
    case detailedCSV:
      return QStringLiteral("All metadata, set, foil, IDs");
    case deckList:
      return QStringLiteral("Drop-in import for deck builders");
    case json:
      return QStringLiteral("Lossless \u2014 re-importable, full schema");
  }
  return {};
}

namespace {

QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// Text without a special character comes back unchanged. Otherwise it is wrapped in quotes with
// inner quotes doubled: a "b", c becomes "a ""b"", c".
QString csvField(const QString& text) {
  // A lone CR ends a row for many readers just as LF does.
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
  // too.
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// Writes one line per row without merging equal names; no rows gives the header alone.
QString simpleCSV(const std::vector<CardRow>& rows) {
  QString out = QStringLiteral("Name,Quantity\n");
  for (const auto& r : rows) out += csvField(r.name) + u',' + QString::number(r.quantity) + u'\n';
  return out;
}

QString detailedCSV(const std::vector<CardRow>& rows) {
  QString out = QStringLiteral("Name,Set,CollectorNumber,Rarity,Quantity,Foil,ScryfallID,NeedsReview\n");
  for (const auto& r : rows) {
    // The order here must match the header's column names. Numbers, booleans and the ID skip
    // csvField because their texts hold no comma, quote or line break.
    const QStringList fields{csvField(r.name),
                             csvField(r.setCode.toUpper()),
                             csvField(r.collectorNumber),
                             csvField(r.rarity),
                             QString::number(r.quantity),
                             boolText(r.foil),
                             uuidTextLower(r.scryfallId),
                             boolText(r.needsReview)};
    out += fields.join(u',') + u'\n';
  }
  return out;
}

namespace {

// A deck list has one card per line and no quoting: a line break inside a value becomes a
// space, or it would add a line that reads as another card.
QString oneLine(QString text) {
  // The CR LF pair is tried first, so it becomes one space instead of two.
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
  return text.replace(lineBreak, QStringLiteral(" "));
}

}  // namespace

// Two foil copies of "Opt" with set code "dom" and collector number "60" give the line: 2 Opt
// (DOM) 60 *F*. There is no header, so no rows gives an empty text.
QString deckList(const std::vector<CardRow>& rows) {
  QString out;
  for (const auto& r : rows) {
    out += QString::number(r.quantity) + u' ' + oneLine(r.name) + QStringLiteral(" (") +
           oneLine(r.setCode.toUpper()) + QStringLiteral(") ") + oneLine(r.collectorNumber);
    if (r.foil) out += QStringLiteral(" *F*");
    out += u'\n';
  }
  return out;
}

// Builds the whole document in memory, encodes it to bytes and decodes those into a QString. Both
// ways of failing leave as Error, so a caller needs to catch only that type for encoding trouble.
QString jsonBackup(const std::vector<CardRow>& rows, Timestamp exportedAt) {
  const DateCoding dates = DateCoding::iso8601();
  nlohmann::json cards = nlohmann::json::array();
  // Each row is taken by value, so clearing its price leaves the caller's rows untouched.
  for (CardRow r : rows) {
    // JSON cannot hold NaN or infinity; such a price is no price rather than a failed backup.
    if (r.priceUSD && !std::isfinite(*r.priceUSD)) r.priceUSD.reset();
    cards.push_back(toJson(r, dates));
  }
  nlohmann::json envelope = nlohmann::json::object();
  envelope["schemaVersion"] = 1;
  envelope["exportedAt"] = Iso8601::format(exportedAt).toStdString();
  // Counts rows, not copies: three rows of four copies each give 3.
  envelope["cardCount"] = std::int64_t(rows.size());
  envelope["cards"] = std::move(cards);

  std::string bytes;
  try {
    bytes = JsonWriter::pretty(envelope);
  } catch (const EncodingError& e) {
    throw Error(QStringLiteral("The backup could not be encoded: %1").arg(e.text()));
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoder does its work when its result is converted to QString, so hasError() has to be
  // asked after this line.
  QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (decoder.hasError())
    throw Error(QStringLiteral("The backup could not be encoded: it is not valid UTF-8."));
  return text;
}

QString jsonBackup(const std::vector<CardRow>& rows) {
  // The system clock may tick finer than a microsecond; the cast drops the rest to fit Timestamp.
  return jsonBackup(
      rows, std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

// The JSON case stamps the current time, so exporting the same rows twice can give different
// texts.
QString exportRows(const std::vector<CardRow>& rows, Format format) {
  switch (format.value()) {
    case Format::simpleCSV:
      return simpleCSV(rows);
    case Format::detailedCSV:
      return detailedCSV(rows);
    case Format::deckList:
      return deckList(rows);
    case Format::json:
      return jsonBackup(rows);
  }
  return {};
}

}  // namespace qm::CardExport
