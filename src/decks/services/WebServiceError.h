#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace qm {

// What the deck web clients' errors share: a user-facing text that begins with the service's
// name, the HTTP status of a refused reply, and the failure underneath a transfer or decoding
// error (an http::HttpError or a DecodingError) for callers that want more than the text.
class WebServiceError : public std::runtime_error {
 public:
  int status() const { return status_; }               // 0 unless the service refused the request
  std::exception_ptr cause() const { return cause_; }  // null unless a transfer or decoding failed
  QString description() const { return QString::fromUtf8(what()); }

 protected:
  WebServiceError(const QString& text, int status, std::exception_ptr cause)
      : std::runtime_error(text.toStdString()), status_(status), cause_(std::move(cause)) {}

 private:
  int status_;
  std::exception_ptr cause_;
};

}  // namespace qm
