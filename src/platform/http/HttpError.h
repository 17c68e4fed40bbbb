#pragma once

#include <QString>

#include <stdexcept>

namespace qm::http {

// A request that produced no reply: refused address, transfer failure, time-out or
// cancellation. A reply with any HTTP status is not an error at this level.
class HttpError : public std::runtime_error {
 public:
  enum class Code {
    cancelled = 1,
    timedOut = 2,
    unsupportedURL = 3,
    // Plain http to anything but this machine, also when a redirect leads there.
    insecureURL = 4,
    cannotFindHost = 5,
    cannotConnectToHost = 6,
    networkConnectionLost = 7,
    secureConnectionFailed = 8,
    serverCertificateUntrusted = 9,
    tooManyRedirects = 10,
    cannotWriteToFile = 11,
    unknown = 12,
    // A header name or value that would break the request's framing (line breaks, NUL).
    invalidHeader = 13,
  };

  // `detail` is the transfer library's own wording, kept for logs; the description is ours.
  explicit HttpError(Code code, QString detail = {});

  static QString domainName() { return QStringLiteral("HttpClient"); }
  QString domain() const { return domainName(); }
  Code kind() const { return code_; }
  int code() const { return static_cast<int>(code_); }
  QString description() const { return QString::fromUtf8(what()); }
  const QString& detail() const { return detail_; }

  static QString describe(Code code);

 private:
  Code code_;
  QString detail_;
};

}  // namespace qm::http
