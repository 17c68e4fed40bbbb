/*
 * Lays card records out twice for PostgreSQL: as array literals, one per column, and as COPY lines
 * sorted by id. Records come either from a bulk file through the record parser or from cards
 * already decoded; both routes feed the same BatchBuilder, so escaping and column order agree. A
 * builder serves one batch: add runs once per record in file order, then finish closes the
 * literals, sorts the lines and gives the batch away. The builder copies what it is given, so
 * callers may reuse their buffers between records.
 */
#include "catalogue/ScryfallBulkCardBatch.h"

#include "catalogue/ScryfallBulkCardReader.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <string_view>

namespace qm {

namespace {

// Appends records to a batch, column by column.
class BatchBuilder {
 public:
  // Opens every literal; finish closes them. The sizes are only estimates, 16 bytes per column
  // value and 320 per line, and the strings grow when texts are longer.
  explicit BatchBuilder(std::size_t firstRecord, std::size_t expected) {
    batch_.firstRecord = firstRecord;
    batch_.ids.reserve(expected);
    for (auto& column : batch_.columns) {
      column.reserve(expected * 16);
      column += '{';
    }
    seen_.reserve(static_cast<qsizetype>(expected));
    rows_.reserve(expected * 320);
    lines_.reserve(expected);
  }

  // Writes one record to both forms. The column numbers given to append and the order of the value
  // list further down must both follow the header's column order, because neither form carries
  // column names.
  void add(const QUuid& id, std::string_view idText, std::string_view set, std::string_view number,
           std::string_view name, std::string_view rarity, std::optional<std::string_view> image,
           std::optional<std::string_view> usd, std::optional<std::string_view> usdFoil,
           std::optional<std::string_view> setName, std::optional<std::string_view> colors,
           std::optional<std::string_view> typeLine) {
    const bool first = batch_.ids.empty();
    batch_.ids.push_back(id);
    // A repeated id is flagged, not dropped, so element i of ids and of each column still belongs
    // to the same record.
    if (seen_.contains(id)) batch_.repeatsAnId = true;
    seen_.insert(id);
    append(0, idText, first);
    append(1, set, first);
    append(2, number, first);
    append(3, name, first);
    append(4, rarity, first);
    append(5, image, first);
    append(6, usd, first);
    append(7, usdFoil, first);
    append(8, setName, first);
    append(9, colors, first);
    append(10, typeLine, first);

    const std::size_t start = rows_.size();
    bool firstValue = true;
    for (auto value :
         {std::optional<std::string_view>(idText), std::optional<std::string_view>(set),
          std::optional<std::string_view>(number), std::optional<std::string_view>(name),
          std::optional<std::string_view>(rarity), image, usd, usdFoil, setName, colors, typeLine}) {
      if (!firstValue) rows_ += '\t';
      firstValue = false;
      appendCopyValue(value);
    }
    rows_ += '\n';
    // Offsets instead of views, since rows_ may move its storage as it grows. The length takes in
    // the newline, so lines can be copied in any order.
    lines_.push_back({start, rows_.size() - start});
  }

  ScryfallBulkCardBatch finish() {
    for (auto& column : batch_.columns) column += '}';
    // Each line starts with its id's 36 characters.
    auto idOf = [&](const Line& l) { return std::string_view(rows_).substr(l.start, 36); };
    // Ids hold only hex digits and hyphens, so escaping never lengthens them. The stable sort
    // leaves lines with the same id in file order.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [&](const Line& a, const Line& b) { return idOf(a) < idOf(b); });
    batch_.copyRows.reserve(rows_.size());
    for (const Line& l : lines_) batch_.copyRows.append(rows_, l.start, l.length);
    // A member is not moved implicitly on return; without the move the texts would be copied. It
    // empties the builder, so finish has to be the last call.
    return std::move(batch_);
  }

 private:
  // Adds one element to a column's literal. The values W, missing and a"b build {"W",NULL,"a\"b"}:
  // only the bare word is a null.
  void append(std::size_t column, std::optional<std::string_view> value, bool first) {
    std::string& out = batch_.columns[column];
    if (!first) out += ',';
    if (!value) {
      out += "NULL";
      return;
    }
    // Every element is quoted, so "NULL", spaces and commas stay plain text.
    out += '"';
    for (char c : *value) {
      if (c == '"' || c == '\\') out += '\\';
      // The byte is still appended and nothing is thrown; the flag is the only sign of it.
      if (c == '\0') batch_.holdsNul = true;
      out += c;
    }
    out += '"';
  }

  // COPY's text form: "\N" for NULL; backslash, tab, newline and carriage return escaped.
  void appendCopyValue(std::optional<std::string_view> value) {
    // A missing value becomes \N, an empty one leaves nothing between its tabs. A text that is
    // itself \N comes out as \\N, so it cannot be taken for a null.
    if (!value) {
      rows_ += "\\N";
      return;
    }
    for (char c : *value) {
      switch (c) {
        case '\\':
          rows_ += "\\\\";
          break;
        case '\t':
          rows_ += "\\t";
          break;
        case '\n':
          rows_ += "\\n";
          break;
        case '\r':
          rows_ += "\\r";
          break;
        default:
          rows_ += c;
      }
    }
  }

  struct Line {
    std::size_t start;
    std::size_t length;
  };

  ScryfallBulkCardBatch batch_;
  QSet<QUuid> seen_;
  std::string rows_;  // in file order
  std::vector<Line> lines_;
};

// The colour letters joined with ",", into a reused buffer.
std::optional<std::string_view> joined(bool present, const std::vector<std::string_view>& letters,
                                       std::string& buffer) {
  // No colour key gives nullopt, an empty array gives empty text. The result points into buffer
  // and holds until the buffer is next changed.
  if (!present) return std::nullopt;
  buffer.clear();
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i) buffer += ',';
    buffer += letters[i];
  }
  return std::string_view(buffer);
}

std::string_view viewOf(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

void ScryfallBulkCardBatch::decodeFile(const QString& path, std::size_t batchSize,
                                       const std::function<void(ScryfallBulkCardBatch&&)>& deliver,
                                       const std::function<void(std::size_t records)>& counted) {
  auto source = ScryfallBulkSource::mapFile(path);
  readBulkUnits<ScryfallBulkCardBatch>(
      *source, std::max<std::size_t>(batchSize, 1),
      [](ScryfallBulkRecordParser& parser, std::span<const std::string_view> records, std::size_t first,
         const ScryfallBulkSource& src) {
        BatchBuilder builder(first, records.size());
        std::string colors;
        for (std::size_t i = 0; i < records.size(); ++i) {
          const ScryfallBulkCardFields& f =
              parser.parse(records[i], first + i, src.paddingReadable(records[i]));
          // add copies the views before the next parse overwrites f and joined refills colors.
          builder.add(f.id, f.idText, f.set, f.collectorNumber, f.name, f.rarity,
                      f.hasImageUris ? f.imageNormal : std::nullopt, f.hasPrices ? f.usd : std::nullopt,
                      f.hasPrices ? f.usdFoil : std::nullopt, f.setName,
                      joined(f.hasColorIdentity, f.colorIdentity, colors), f.typeLine);
        }
        return builder.finish();
      },
      deliver,
      [&](std::size_t records) {
        if (counted) counted(records);
      });
}

std::vector<ScryfallBulkCardBatch> ScryfallBulkCardBatch::decodeFile(const QString& path,
                                                                     std::size_t batchSize) {
  std::vector<ScryfallBulkCardBatch> batches;
  decodeFile(path, batchSize, [&](ScryfallBulkCardBatch&& batch) { batches.push_back(std::move(batch)); });
  return batches;
}

std::vector<ScryfallBulkCardBatch> ScryfallBulkCardBatch::fromCards(
    const std::vector<ScryfallBulkCard>& cards, std::size_t batchSize) {
  batchSize = std::max<std::size_t>(batchSize, 1);
  std::vector<ScryfallBulkCardBatch> batches;
  // Five cards in batches of two give the ranges 0-2, 2-4 and 4-5, end excluded. A step of 0 would
  // never advance, hence the lower bound of 1 above.
  for (std::size_t start = 0; start < cards.size(); start += batchSize) {
    const std::size_t end = std::min(cards.size(), start + batchSize);
    BatchBuilder builder(start, end - start);
    for (std::size_t i = start; i < end; ++i) {
      const ScryfallBulkCard& c = cards[i];
      const std::array<QByteArray, 5> required = {c.id.toByteArray(QUuid::WithoutBraces), c.set.toUtf8(),
                                                  c.collector_number.toUtf8(), c.name.toUtf8(),
                                                  c.rarity.toUtf8()};
      const std::array<std::optional<QString>, 6> optional = {
          c.imageUri(), c.priceUsd(), c.priceUsdFoil(), c.set_name, c.joinedColorIdentity(), c.type_line};
      // Owns the UTF-8 bytes that views points at, so it has to live until add has copied them. A
      // missing value leaves its view at nullopt.
      std::array<QByteArray, 6> optionalUtf8;
      std::array<std::optional<std::string_view>, 6> views;
      for (std::size_t k = 0; k < optional.size(); ++k) {
        if (!optional[k]) continue;
        optionalUtf8[k] = optional[k]->toUtf8();
        views[k] = viewOf(optionalUtf8[k]);
      }
      builder.add(c.id, viewOf(required[0]), viewOf(required[1]), viewOf(required[2]), viewOf(required[3]),
                  viewOf(required[4]), views[0], views[1], views[2], views[3], views[4], views[5]);
    }
    batches.push_back(builder.finish());
  }
  return batches;
}

}  // namespace qm
