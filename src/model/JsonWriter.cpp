/*
 * Serialises a JSON tree to text by recursive descent, appending to one output string. Arrays and
 * objects call back into the value dispatch with a greater depth, which sets the indentation in
 * pretty form. A path of keys and indexes grows and shrinks with the recursion, so an encoding
 * error can say where the bad value sits. A writer serves one call and then gives up its text.
 */
#include "model/JsonWriter.h"

#include "model/JsonCoding.h"

#include <charconv>
#include <cmath>

namespace qm {

namespace {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void value(const nlohmann::json& v, int depth) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
      case T::null:
        out_ += "null";
        break;
      case T::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        break;
      case T::number_integer:
        // Signed and unsigned integers are fetched as their own types, so values above the signed
        // 64-bit maximum keep their digits.
        number(v.get<std::int64_t>());
        break;
      case T::number_unsigned:
        number(v.get<std::uint64_t>());
        break;
      case T::number_float:
        floating(v.get<double>());
        break;
      case T::string:
        string(v.get_ref<const std::string&>());
        break;
      case T::array:
        array(v, depth);
        break;
      case T::object:
        object(v, depth);
        break;
      case T::binary:
      case T::discarded:
        // Neither kind has a JSON text form; parsed JSON text does not yield binary values.
        throw EncodingError(path(), QStringLiteral("Value cannot be written as JSON."));
    }
  }

  std::string take() { return std::move(out_); }

 private:
  template <class I>
  void number(I v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  void floating(double v) {
    // Checked first because to_chars would write "nan" or "inf", which JSON does not allow.
    if (!std::isfinite(v)) {
      throw EncodingError(path(), QStringLiteral("Unable to encode %1 directly in JSON.")
                                      .arg(std::isnan(v) ? QStringLiteral("Double.nan")
                                                         : (v > 0 ? QStringLiteral("Double.infinity")
                                                                  : QStringLiteral("-Double.infinity"))));
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back to the same double:
    // 0.1 stays "0.1" and 2.0 becomes "2".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }

  void string(const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // fall into the control-character branch below.
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '/':
          out_ += "\\/";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (c < 0x20) {
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0xf];
          } else {
            out_ += char(c);
          }
      }
    }
    out_ += '"';
  }

  void newline(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(std::size_t(depth) * 2, ' ');
  }

  void array(const nlohmann::json& v, int depth) {
    // Returning early keeps an empty array on one line in pretty form; objects do the same.
    if (v.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    std::size_t i = 0;
    for (const auto& e : v) {
      if (i) out_ += ',';
      newline(depth + 1);
      // Pushed before the element is written, so an error inside it carries this index, and popped
      // after so that the next sibling starts from the parent's path.
      path_.push_back(QString::number(i));
      value(e, depth + 1);
      path_.pop_back();
      ++i;
    }
    // Back at the parent's depth, the closing bracket lines up with the line that opened the
    // array.
    newline(depth);
    out_ += ']';
  }

  // nlohmann's object is a std::map, so iteration is already in ascending key order.
  void object(const nlohmann::json& v, int depth) {
    if (v.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      // Keys go through the same escaping as string values.
      string(it.key());
      out_ += pretty_ ? " : " : ":";
      path_.push_back(QString::fromStdString(it.key()));
      value(it.value(), depth + 1);
      path_.pop_back();
    }
    newline(depth);
    out_ += '}';
  }

  QStringList path() const { return path_; }

  // Affects only line breaks, indentation and the key separator, so both forms hold the same data.
  bool pretty_;
  std::string out_;
  QStringList path_;
};

}  // namespace

std::string JsonWriter::compact(const nlohmann::json& value) {
  Writer w(false);
  w.value(value, 0);
  return w.take();
}

std::string JsonWriter::pretty(const nlohmann::json& value) {
  Writer w(true);
  w.value(value, 0);
  return w.take();
}

}  // namespace qm
