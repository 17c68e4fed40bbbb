/*
 * Reads a bulk file in two stages: a ScryfallBulkSource cuts the JSON array into one text view per
 * record, and a ScryfallBulkRecordParser turns a view into checked fields. The splitter follows
 * only brackets, strings and delimiters and leaves the syntax inside a record to simdjson. The
 * results are borrowed: record views point into the source's bytes, and the fields' texts into the
 * parser, where they hold until its next parse. Refused content throws DecodingError, while a file
 * that cannot be opened or mapped throws std::system_error.
 */
#include "catalogue/ScryfallBulkCardReader.h"

#include "model/JsonCoding.h"

#include <simdjson.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace qm {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

[[noreturn]] void notJson(const QString& why) {
  throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                      QStringLiteral("The given data was not valid JSON. ") + why);
}

// The kind of a JSON value with its article, worded as the model's decoder words it ("an
// array"), so both decoders give the same texts.
const char* typeName(element_type t) {
  switch (t) {
    case element_type::NULL_VALUE:
      return "null";
    case element_type::BOOL:
      return "a bool";
    case element_type::STRING:
      return "a string";
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "a dictionary";
    // simdjson tells signed, unsigned and floating numbers apart; here they are worded alike.
    default:
      return "a number";
  }
}

// Where a value sits in its record: the record's index, then keys (or an array position).
// Built into a coding path only when a value is refused.
struct Where {
  explicit Where(std::size_t i, std::array<std::string_view, 2> k = {}, std::optional<std::size_t> pos = {})
      : index(i), keys(k), position(pos) {}

  std::size_t index;
  std::array<std::string_view, 2> keys;
  std::optional<std::size_t> position;

  // For the second colour letter of record 3 this gives 3, color_identity, 1; for its foil price
  // 3, prices, usd_foil. Empty keys are unused slots.
  QStringList path() const {
    QStringList p{QString::number(index)};
    for (auto k : keys)
      if (!k.empty()) p.append(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())));
    if (position) p.append(QString::number(*position));
    return p;
  }
};

// Checks that a member is there, not null and of the expected type. `v` is nullptr when the
// key is missing.
void require(const element* v, element_type type, const char* expected, const Where& where) {
  // The order matters: v may be dereferenced only once it is known to exist, and null has to be
  // reported as a missing value before the type test would call it a mismatch. The message names
  // the innermost key.
  if (!v) {
    const auto key = where.keys[1].empty() ? where.keys[0] : where.keys[1];
    throw DecodingError(DecodingError::Kind::keyNotFound, where.path(),
                        QStringLiteral("No value associated with key \"%1\".")
                            .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))));
  }
  if (v->type() == element_type::NULL_VALUE) {
    throw DecodingError(
        DecodingError::Kind::valueNotFound, where.path(),
        QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
  }
  if (v->type() != type) {
    throw DecodingError(DecodingError::Kind::typeMismatch, where.path(),
                        QStringLiteral("Expected to decode %1 but found %2 instead.")
                            .arg(QLatin1String(expected), QLatin1String(typeName(v->type()))));
  }
}

// Optional members treat a missing key and an explicit null alike.
bool present(const element* v) { return v && v->type() != element_type::NULL_VALUE; }

std::string_view string(const element* v, const Where& where) {
  require(v, element_type::STRING, "String", where);
  // require has settled the type, so the unchecked access holds. The view points into the parser's
  // document, not into the record.
  return v->get_string().value_unsafe();
}

std::optional<std::string_view> optionalString(const element* v, const Where& where) {
  if (!present(v)) return std::nullopt;
  return string(v, where);
}

// The members of an object for the keys asked for (nullptr when missing); a repeated key
// counts by its last value.
template <std::size_t N>
void membersOf(const element& obj, const std::array<std::string_view, N>& keys,
               std::array<element, N>& values, std::array<const element*, N>& found) {
  found.fill(nullptr);
  // Callers have to make sure first that obj is an object, as this access is unchecked. found
  // points into values, so values must stay in place while found is used.
  const simdjson::dom::object fields = obj.get_object().value_unsafe();
  for (auto field : fields) {
    for (std::size_t i = 0; i < N; ++i) {
      if (field.key == keys[i]) {
        values[i] = field.value;
        found[i] = &values[i];
        break;
      }
    }
  }
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Exactly the 36-character hyphenated form, in either case.
std::optional<QUuid> uuidOf(std::string_view text) {
  // The strict check is needed because QUuid::fromString also takes the form in braces, while the
  // batch code relies on exactly 36 characters.
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isHex(text[i])) return std::nullopt;
  }
  return QUuid::fromString(QLatin1String(text.data(), static_cast<qsizetype>(text.size())));
}

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// Kept from record to record, so the parser's buffers and the colour vector are reused instead of
// allocated anew.
struct ScryfallBulkRecordParser::Impl {
  simdjson::dom::parser parser;
  ScryfallBulkCardFields fields;
};

ScryfallBulkRecordParser::ScryfallBulkRecordParser() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete; unique_ptr cannot delete a type that is only declared.
ScryfallBulkRecordParser::~ScryfallBulkRecordParser() = default;
ScryfallBulkRecordParser::ScryfallBulkRecordParser(ScryfallBulkRecordParser&&) noexcept = default;

const ScryfallBulkCardFields& ScryfallBulkRecordParser::parse(std::string_view record, std::size_t index,
                                                              bool paddingReadable) {
  // simdjson may read a fixed number of bytes past the record's end. Where those bytes belong to
  // the source the record is parsed in place; otherwise simdjson is told to copy it into a padded
  // buffer.
  auto parsed = impl_->parser.parse(record.data(), record.size(), !paddingReadable);
  if (parsed.error()) {
    notJson(QStringLiteral("Record %1: %2.")
                .arg(index)
                .arg(QLatin1String(simdjson::error_message(parsed.error()))));
  }
  const element root = parsed.value_unsafe();
  // The splitter passes any kind of value, so a record such as 5 gets this far and is refused
  // here.
  require(&root, element_type::OBJECT, "Dictionary", Where(index));

  // The positions are used as plain numbers below: m[4] is the collector number because its key is
  // fifth here. Reordering the keys means renumbering those uses.
  static constexpr std::array<std::string_view, 10> kKeys = {
      "id",     "name",       "set",    "set_name",       "collector_number",
      "rarity", "image_uris", "prices", "color_identity", "type_line"};
  std::array<element, 10> values;
  std::array<const element*, 10> m;
  membersOf(root, kKeys, values, m);
  auto at = [&](std::size_t i) { return Where(index, {kKeys[i], {}}); };

  ScryfallBulkCardFields& f = impl_->fields;
  f.idText = string(m[0], at(0));
  const auto id = uuidOf(f.idText);
  if (!id) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, at(0).path(),
                        QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  }
  f.id = *id;
  f.name = string(m[1], at(1));
  f.set = string(m[2], at(2));
  f.setName = optionalString(m[3], at(3));
  f.collectorNumber = string(m[4], at(4));
  f.rarity = string(m[5], at(5));

  f.hasImageUris = present(m[6]);
  // The fields outlive the record, so a value the new record lacks has to be cleared, or the
  // previous card's image would show up in this one.
  f.imageNormal.reset();
  if (f.hasImageUris) {
    require(m[6], element_type::OBJECT, "Dictionary", at(6));
    static constexpr std::array<std::string_view, 1> kImageKeys = {"normal"};
    std::array<element, 1> nested;
    std::array<const element*, 1> n;
    membersOf(*m[6], kImageKeys, nested, n);
    f.imageNormal = optionalString(n[0], Where(index, {kKeys[6], kImageKeys[0]}));
  }
  f.hasPrices = present(m[7]);
  f.usd.reset();
  f.usdFoil.reset();
  if (f.hasPrices) {
    require(m[7], element_type::OBJECT, "Dictionary", at(7));
    static constexpr std::array<std::string_view, 2> kPriceKeys = {"usd", "usd_foil"};
    std::array<element, 2> nested;
    std::array<const element*, 2> n;
    membersOf(*m[7], kPriceKeys, nested, n);
    f.usd = optionalString(n[0], Where(index, {kKeys[7], kPriceKeys[0]}));
    f.usdFoil = optionalString(n[1], Where(index, {kKeys[7], kPriceKeys[1]}));
  }
  f.hasColorIdentity = present(m[8]);
  f.colorIdentity.clear();
  if (f.hasColorIdentity) {
    require(m[8], element_type::ARRAY, "Array", at(8));
    const simdjson::dom::array letters = m[8]->get_array().value_unsafe();
    for (element letter : letters) {
      // size() is read before the push, so it is this letter's position in the array.
      f.colorIdentity.push_back(string(&letter, Where(index, {kKeys[8], {}}, f.colorIdentity.size())));
    }
  }
  f.typeLine = optionalString(m[9], at(9));
  return f;
}

ScryfallBulkSource::ScryfallBulkSource(const char* data, std::size_t size) : d_(data), n_(size) {}
ScryfallBulkSource::~ScryfallBulkSource() = default;
void ScryfallBulkSource::releaseBefore(std::size_t) {}

// Borrows the text: json has to outlive the source and the record views cut from it.
std::unique_ptr<ScryfallBulkSource> ScryfallBulkSource::inMemory(std::string_view json) {
  return std::unique_ptr<ScryfallBulkSource>(new ScryfallBulkSource(json.data(), json.size()));
}

namespace {

// A read-only mapping of a whole file. Pages behind the reader are dropped as it advances, so
// a file of hundreds of megabytes never stays resident at once.
class MappedSource : public ScryfallBulkSource {
 public:
  static std::unique_ptr<ScryfallBulkSource> open(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.toStdString());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // close may overwrite errno, so the value is kept first.
      const int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), "cannot read " + path.toStdString());
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file is turned away here, with the message that
    // empty text in memory gets.
    if (size == 0) {
      ::close(fd);
      notJson(QStringLiteral("The file is empty."));
    }
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int err = errno;
    ::close(fd);  // the mapping keeps the file
    if (m == MAP_FAILED)
      throw std::system_error(err, std::generic_category(), "cannot map " + path.toStdString());
    ::madvise(m, size, MADV_SEQUENTIAL);
    return std::unique_ptr<ScryfallBulkSource>(new MappedSource(static_cast<const char*>(m), size));
  }

  ~MappedSource() override { ::munmap(const_cast<char*>(data_), size_); }

 protected:
  // madvise needs a page-aligned start, so the offset is rounded down. With 4096-byte pages,
  // offset 20,000,000 becomes 19,996,672; that is past the step of 16,777,216 bytes, so the pages
  // up to there are dropped, and the next release waits for 36,773,888. A dropped page that is
  // touched again is read back from the file.
  void releaseBefore(std::size_t offset) override {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t upTo = offset / page * page;
    if (upTo >= released_ + kReleaseStep) {
      ::madvise(const_cast<char*>(data_) + released_, upTo - released_, MADV_DONTNEED);
      released_ = upTo;
    }
  }

 private:
  MappedSource(const char* data, std::size_t size)
      : ScryfallBulkSource(data, size), data_(data), size_(size) {}

  static constexpr std::size_t kReleaseStep = 16u << 20;
  const char* data_;
  std::size_t size_;
  std::size_t released_ = 0;
};

}  // namespace

std::unique_ptr<ScryfallBulkSource> ScryfallBulkSource::mapFile(const QString& path) {
  return MappedSource::open(path);
}

// False for records that end too close to the end of the data, where reading on would leave the
// buffer.
bool ScryfallBulkSource::paddingReadable(std::string_view record) const {
  return static_cast<std::size_t>(record.data() - d_) + record.size() + simdjson::SIMDJSON_PADDING <= n_;
}

// record has to be a view cut from this source, as the offset is found by subtracting pointers.
void ScryfallBulkSource::doneBefore(std::string_view record) { releaseBefore(record.data() - d_); }

// Appends up to max records without clearing the vector and tells whether more are left, so the
// last records come with a return of false. For [1,2,3] and max 2, the first call adds 1 and 2 and
// returns true, the second adds 3 and returns false.
bool ScryfallBulkSource::next(std::vector<std::string_view>& records, std::size_t max) {
  if (!started_) {
    started_ = true;
    skipSpace();
    if (p_ >= n_) notJson(QStringLiteral("The file is empty."));
    if (d_[p_] != '[') {
      throw DecodingError(DecodingError::Kind::typeMismatch, {},
                          QStringLiteral("Expected to decode Array<Any> but found another value instead."));
    }
    ++p_;
    skipSpace();
    // An empty array is finished at once, and the loop below then adds nothing.
    if (p_ < n_ && d_[p_] == ']') {
      ++p_;
      finish();
    }
  }
  for (std::size_t taken = 0; taken < max && !done_; ++taken) {
    const std::size_t start = p_;
    skipValue(index_);
    records.emplace_back(d_ + start, p_ - start);
    ++index_;
    skipSpace();
    if (p_ >= n_) notJson(QStringLiteral("The file ends inside its array."));
    if (d_[p_] == ',') {
      ++p_;
      // A trailing comma, as in [1,], yields an empty record, which simdjson refuses when it is
      // parsed.
      skipSpace();
    } else if (d_[p_] == ']') {
      ++p_;
      finish();
    } else {
      notJson(QStringLiteral("Unexpected character at byte %1.").arg(p_));
    }
  }
  return !done_;
}

void ScryfallBulkSource::finish() {
  skipSpace();
  if (p_ != n_) notJson(QStringLiteral("Unexpected data after the array at byte %1.").arg(p_));
  done_ = true;
}

void ScryfallBulkSource::skipSpace() {
  while (p_ < n_ && isJsonSpace(d_[p_])) ++p_;
}

// Moves past one value: objects and arrays by bracket depth, strings to their closing quote,
// other scalars to the next delimiter. The value's own syntax is checked when it is parsed.
void ScryfallBulkSource::skipValue(std::size_t index) {
  if (p_ >= n_) notJson(QStringLiteral("The file ends inside its array."));
  const char first = d_[p_];
  if (first == '"') {
    skipString(index);
    return;
  }
  if (first != '{' && first != '[') {
    while (p_ < n_ && d_[p_] != ',' && d_[p_] != ']' && !isJsonSpace(d_[p_])) ++p_;
    return;
  }
  // Both bracket kinds share one counter: {"a":[1]} goes 1, 2, 1, 0 and ends there. A wrong pair
  // such as {] also counts as closed and is left for the parser to refuse. Strings are skipped
  // whole, so brackets inside them do not count.
  int depth = 0;
  while (p_ < n_) {
    const char c = d_[p_];
    if (c == '"') {
      skipString(index);
      continue;
    }
    ++p_;
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return;
    }
  }
  notJson(QStringLiteral("The file ends inside record %1.").arg(index));
}

void ScryfallBulkSource::skipString(std::size_t index) {
  ++p_;  // the opening quote
  while (p_ < n_) {
    const void* hit = std::memchr(d_ + p_, '"', n_ - p_);
    if (!hit) break;
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - d_);
    // A quote after an odd number of backslashes is part of the string.
    std::size_t backslashes = 0;
    while (q - backslashes > p_ && d_[q - backslashes - 1] == '\\') ++backslashes;
    // Moving past the quote keeps the next backslash count from reaching behind it. In "a\"b" the
    // quote after a follows one backslash and the search goes on; in "a\\" the last quote follows
    // two and closes the string.
    p_ = q + 1;
    if (backslashes % 2 == 0) return;
  }
  notJson(QStringLiteral("The file ends inside a string of record %1.").arg(index));
}

}  // namespace qm
