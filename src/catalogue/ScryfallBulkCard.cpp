#include "catalogue/ScryfallBulkCard.h"

#include "model/JsonCoding.h"
#include "model/UuidText.h"

#include <simdjson.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace qm {

QString joinColorIdentity(const std::vector<QString>& letters) {
  QString out;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i) out += QLatin1Char(',');
    out += letters[i];
  }
  return out;
}

std::optional<QString> ScryfallBulkCard::joinedColorIdentity() const {
  if (!color_identity) return std::nullopt;
  return joinColorIdentity(*color_identity);
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

const char* typeName(const element& v) {
  switch (v.type()) {
    case element_type::NULL_VALUE:
      return "null";
    case element_type::BOOL:
      return "bool";
    case element_type::STRING:
      return "string";
    case element_type::ARRAY:
      return "array";
    case element_type::OBJECT:
      return "dictionary";
    default:
      return "number";
  }
}

QString toQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// One value of a record with its coding path (record index, then keys), so that a failure
// names where it happened, as the other JSON readers of the system do.
class Value {
 public:
  Value(std::optional<element> v, QStringList path) : v_(v), path_(std::move(path)) {}

  bool present() const { return v_ && v_->type() != element_type::NULL_VALUE; }
  element_type type() const { return v_->type(); }
  const element& get() const { return *v_; }
  const QStringList& path() const { return path_; }

  void require(const char* expected, element_type type) const {
    if (!v_) {
      throw DecodingError(DecodingError::Kind::keyNotFound, path_,
                          QStringLiteral("No value associated with key \"%1\".").arg(path_.last()));
    }
    if (v_->type() == element_type::NULL_VALUE) {
      throw DecodingError(
          DecodingError::Kind::valueNotFound, path_,
          QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
    }
    if (v_->type() != type) {
      throw DecodingError(DecodingError::Kind::typeMismatch, path_,
                          QStringLiteral("Expected to decode %1 but found a %2 instead.")
                              .arg(QLatin1String(expected), QLatin1String(typeName(*v_))));
    }
  }

  QString string() const {
    require("String", element_type::STRING);
    return toQString(v_->get_string().value_unsafe());
  }
  std::optional<QString> optionalString() const {
    if (!present()) return std::nullopt;
    return string();
  }

 private:
  std::optional<element> v_;
  QStringList path_;
};

QStringList pathOf(const QStringList& base, const char* key) {
  QStringList p = base;
  p.append(QLatin1String(key));
  return p;
}

// The members of an object by key, for the keys asked for; a repeated key counts by its last value.
template <size_t N>
std::array<std::optional<element>, N> membersOf(const element& obj,
                                                const std::array<std::string_view, N>& keys) {
  std::array<std::optional<element>, N> out;
  const object fields = obj.get_object().value_unsafe();
  for (auto field : fields) {
    for (size_t i = 0; i < N; ++i) {
      if (field.key == keys[i]) {
        out[i] = field.value;
        break;
      }
    }
  }
  return out;
}

ScryfallBulkCard decodeRecord(const element& root, size_t index) {
  const QStringList path{QString::number(index)};
  Value(root, path).require("Dictionary", element_type::OBJECT);
  static constexpr std::array<std::string_view, 10> kKeys = {
      "id",     "name",       "set",    "set_name",       "collector_number",
      "rarity", "image_uris", "prices", "color_identity", "type_line"};
  const auto m = membersOf(root, kKeys);
  auto member = [&](size_t i) { return Value(m[i], pathOf(path, kKeys[i].data())); };

  ScryfallBulkCard card;
  const Value idValue = member(0);
  const QString idText = idValue.string();
  auto id = parseUuid(idText);
  if (!id) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, idValue.path(),
                        QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  }
  card.id = *id;
  card.name = member(1).string();
  card.set = member(2).string();
  card.set_name = member(3).optionalString();
  card.collector_number = member(4).string();
  card.rarity = member(5).string();

  if (const Value images = member(6); images.present()) {
    images.require("Dictionary", element_type::OBJECT);
    const auto nested = membersOf(images.get(), std::array<std::string_view, 1>{"normal"});
    card.image_uris =
        ScryfallBulkCard::ImageURIs{Value(nested[0], pathOf(images.path(), "normal")).optionalString()};
  }
  if (const Value prices = member(7); prices.present()) {
    prices.require("Dictionary", element_type::OBJECT);
    const auto nested = membersOf(prices.get(), std::array<std::string_view, 2>{"usd", "usd_foil"});
    card.prices =
        ScryfallBulkCard::Prices{Value(nested[0], pathOf(prices.path(), "usd")).optionalString(),
                                 Value(nested[1], pathOf(prices.path(), "usd_foil")).optionalString()};
  }
  if (const Value colors = member(8); colors.present()) {
    colors.require("Array", element_type::ARRAY);
    std::vector<QString> letters;
    const simdjson::dom::array array = colors.get().get_array().value_unsafe();
    for (element letter : array) {
      letters.push_back(
          Value(letter, pathOf(colors.path(), std::to_string(letters.size()).c_str())).string());
    }
    card.color_identity = std::move(letters);
  }
  card.type_line = member(9).optionalString();
  return card;
}

[[noreturn]] void notJson(const QString& why) {
  throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                      QStringLiteral("The given data was not valid JSON. ") + why);
}

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Walks a top-level JSON array element by element without building a tree of the whole
// array: each element's extent is found by bracket depth (strings skipped), then that slice
// alone is parsed and validated by simdjson. `readable` is how many bytes past data[0] may be
// read, so slices near the end are copied instead of over-read.
class ArrayWalker {
 public:
  ArrayWalker(const char* data, size_t size) : d_(data), n_(size) {}

  // Reads up to the first element; false when the array is empty.
  bool begin() {
    skipSpace();
    if (p_ >= n_) notJson(QStringLiteral("The file is empty."));
    if (d_[p_] != '[') {
      throw DecodingError(DecodingError::Kind::typeMismatch, {},
                          QStringLiteral("Expected to decode Array<Any> but found another value instead."));
    }
    ++p_;
    skipSpace();
    if (p_ < n_ && d_[p_] == ']') {
      ++p_;
      finish();
      return false;
    }
    return true;
  }

  // The extent of the next element; false after the last one, once the rest of the file
  // has been checked to hold nothing but whitespace.
  bool next(std::string_view& element) {
    if (done_) return false;
    const size_t start = p_;
    skipValue(index_);
    element = std::string_view(d_ + start, p_ - start);
    ++index_;
    skipSpace();
    if (p_ >= n_) notJson(QStringLiteral("The file ends inside its array."));
    if (d_[p_] == ',') {
      ++p_;
      skipSpace();
    } else if (d_[p_] == ']') {
      ++p_;
      finish();
    } else {
      notJson(QStringLiteral("Unexpected character at byte %1.").arg(p_));
    }
    return true;
  }

  size_t position() const { return p_; }

 private:
  void skipSpace() {
    while (p_ < n_ && isJsonSpace(d_[p_])) ++p_;
  }

  // Moves past one value. Objects and arrays are delimited by depth; scalars run to the next
  // delimiter. The slice's own syntax is checked when it is parsed.
  void skipValue(size_t index) {
    if (p_ >= n_) notJson(QStringLiteral("The file ends inside its array."));
    const char first = d_[p_];
    if (first != '{' && first != '[') {
      if (first == '"') {
        skipString(index);
        return;
      }
      while (p_ < n_ && d_[p_] != ',' && d_[p_] != ']' && !isJsonSpace(d_[p_])) ++p_;
      return;
    }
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

  void skipString(size_t index) {
    ++p_;  // opening quote
    while (p_ < n_) {
      const void* hit = std::memchr(d_ + p_, '"', n_ - p_);
      if (!hit) break;
      size_t q = static_cast<const char*>(hit) - d_;
      // A quote preceded by an odd number of backslashes is escaped.
      size_t backslashes = 0;
      while (q - backslashes > p_ && d_[q - backslashes - 1] == '\\') ++backslashes;
      p_ = q + 1;
      if (backslashes % 2 == 0) return;
    }
    notJson(QStringLiteral("The file ends inside a string of record %1.").arg(index));
  }

  void finish() {
    skipSpace();
    if (p_ != n_) notJson(QStringLiteral("Unexpected data after the array at byte %1.").arg(p_));
    done_ = true;
  }

  const char* d_;
  size_t n_;
  size_t p_ = 0;
  size_t index_ = 0;
  bool done_ = false;
};

// Record slices are collected a chunk at a time and parsed on several threads, each with a
// parser of its own; the first bad record in file order is the one reported.
class ParallelDecoder {
 public:
  explicit ParallelDecoder(const char* data, size_t readable)
      : data_(data), readable_(readable), parsers_(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) {}

  void decode(const std::vector<std::string_view>& slices, size_t firstIndex,
              std::vector<ScryfallBulkCard>& out) {
    const size_t base = out.size();
    out.resize(base + slices.size());
    const size_t workers = std::min(parsers_.size(), (slices.size() + kMinPerThread - 1) / kMinPerThread);
    std::vector<std::optional<std::pair<size_t, DecodingError>>> failures(std::max<size_t>(workers, 1));
    auto work = [&](size_t w, size_t from, size_t to) {
      try {
        for (size_t i = from; i < to; ++i) out[base + i] = parse(parsers_[w], slices[i], firstIndex + i);
      } catch (const DecodingError& e) {
        failures[w].emplace(from, e);
      }
    };
    if (workers <= 1) {
      work(0, 0, slices.size());
    } else {
      std::vector<std::thread> threads;
      const size_t per = (slices.size() + workers - 1) / workers;
      for (size_t w = 0; w < workers; ++w)
        threads.emplace_back(work, w, std::min(slices.size(), w * per),
                             std::min(slices.size(), (w + 1) * per));
      for (auto& t : threads) t.join();
    }
    // Workers hold consecutive ranges, so the first worker that failed has the earliest record.
    for (auto& f : failures)
      if (f) throw f->second;
  }

 private:
  static constexpr size_t kMinPerThread = 256;

  ScryfallBulkCard parse(simdjson::dom::parser& parser, std::string_view slice, size_t index) const {
    const bool canOverread =
        static_cast<size_t>(slice.data() - data_) + slice.size() + simdjson::SIMDJSON_PADDING <= readable_;
    auto parsed = parser.parse(slice.data(), slice.size(), !canOverread);
    if (parsed.error()) {
      notJson(QStringLiteral("Record %1: %2.")
                  .arg(index)
                  .arg(QLatin1String(simdjson::error_message(parsed.error()))));
    }
    return decodeRecord(parsed.value_unsafe(), index);
  }

  const char* data_;
  size_t readable_;
  std::vector<simdjson::dom::parser> parsers_;
};

// Splitting is sequential, so the records of one chunk are parsed while the next chunk is
// being split. A failure is reported for the earliest bad place in the file: a chunk's
// records are always checked before an error found further on is thrown.
// What the decoder tells the memory that holds the file: the range it is about to read, and
// the offset before which it reads nothing more.
struct Paging {
  std::function<void(size_t from, size_t length)> ahead;
  std::function<void(size_t offset)> behind;
};

std::vector<ScryfallBulkCard> decodeBuffer(const char* data, size_t size, size_t readable,
                                           const Paging& paging) {
  constexpr size_t kChunkBytes = 8u << 20;
  ArrayWalker walker(data, size);
  if (!walker.begin()) return {};
  ParallelDecoder decoder(data, readable);
  std::deque<std::vector<ScryfallBulkCard>> parts;
  std::vector<std::string_view> splitting, decoding;
  std::future<void> pending;
  size_t decodedEnd = 0;  // file offset after the last record handed to the decoder
  size_t count = 0;
  auto finishPending = [&] {
    if (!pending.valid()) return;
    pending.get();
    if (paging.behind) paging.behind(decodedEnd);
  };

  std::string_view slice;
  bool more = true;
  while (more) {
    splitting.clear();
    try {
      const size_t chunkStart = walker.position();
      if (paging.ahead) paging.ahead(chunkStart, kChunkBytes);
      while (walker.position() - chunkStart < kChunkBytes && (more = walker.next(slice)))
        splitting.push_back(slice);
    } catch (...) {
      finishPending();
      throw;
    }
    finishPending();
    if (splitting.empty()) break;
    std::swap(splitting, decoding);
    decodedEnd = static_cast<size_t>(decoding.back().data() - data) + decoding.back().size();
    parts.emplace_back();
    pending = std::async(std::launch::async, [&decoder, &decoding, &out = parts.back(), first = count] {
      decoder.decode(decoding, first, out);
    });
    count += decoding.size();
  }
  finishPending();

  std::vector<ScryfallBulkCard> cards;
  cards.reserve(count);
  for (auto& part : parts) {
    std::move(part.begin(), part.end(), std::back_inserter(cards));
    std::vector<ScryfallBulkCard>().swap(part);
  }
  return cards;
}

// A read-only mapping of a whole file, dropped from memory behind the reader as it advances so
// that a file of hundreds of megabytes never stays resident at once.
class MappedFile {
 public:
  explicit MappedFile(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path.toStdString());
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      const int err = errno;
      ::close(fd_);
      throw std::system_error(err, std::generic_category(), "cannot read " + path.toStdString());
    }
    size_ = static_cast<size_t>(st.st_size);
    if (size_ == 0) return;
    void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (m == MAP_FAILED) {
      const int err = errno;
      ::close(fd_);
      throw std::system_error(err, std::generic_category(), "cannot map " + path.toStdString());
    }
    data_ = static_cast<const char*>(m);
    ::madvise(m, size_, MADV_SEQUENTIAL);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // Maps the pages of a range that is about to be read in one go rather than fault by fault.
  void prefetch(size_t from, size_t length) {
#ifdef MADV_POPULATE_READ
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t start = from / page * page;
    if (start >= size_) return;
    ::madvise(const_cast<char*>(data_) + start, std::min(size_ - start, length + (from - start)),
              MADV_POPULATE_READ);
#else
    (void)from;
    (void)length;
#endif
  }

  // Releases the pages wholly before `offset`; they are not read again.
  void release(size_t offset) {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t upTo = offset / page * page;
    if (upTo >= released_ + kReleaseStep) {
      ::madvise(const_cast<char*>(data_) + released_, upTo - released_, MADV_DONTNEED);
      released_ = upTo;
    }
  }

 private:
  static constexpr size_t kReleaseStep = 32u << 20;
  int fd_ = -1;
  const char* data_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
};

}  // namespace

std::vector<ScryfallBulkCard> ScryfallBulkCard::decodeArray(std::string_view json) {
  return decodeBuffer(json.data(), json.size(), json.size(), Paging{});
}

std::vector<ScryfallBulkCard> ScryfallBulkCard::decodeFile(const QString& path) {
  MappedFile file(path);
  if (file.size() == 0) notJson(QStringLiteral("The file is empty."));
  // The mapping ends with the file, so the last records are parsed from a padded copy.
  return decodeBuffer(file.data(), file.size(), file.size(),
                      Paging{[&](size_t from, size_t length) { file.prefetch(from, length); },
                             [&](size_t offset) { file.release(offset); }});
}

}  // namespace qm
