/*
 * Maps each error code to a fixed English text and builds the exception from it, keeping the
 * transfer's own wording apart as the detail.
 */
#include "platform/http/HttpError.h"

namespace qm::http {

// The text is stored as UTF-8 in what(), and description() decodes it again. The detail is not
// part of it, so code that prints only what() does not show it.
HttpError::HttpError(Code code, QString detail)
    : std::runtime_error(describe(code).toStdString()), code_(code), detail_(std::move(detail)) {}

QString HttpError::describe(Code code) {
  switch (code) {
    case Code::cancelled:
      return QStringLiteral("cancelled");
    case Code::timedOut:
      return QStringLiteral("The request timed out.");
    case Code::unsupportedURL:
      return QStringLiteral("unsupported URL");
    case Code::insecureURL:
      return QStringLiteral(
          "The resource could not be loaded because a secure connection (https) is required.");
    case Code::cannotFindHost:
      return QStringLiteral("A server with the specified hostname could not be found.");
    case Code::cannotConnectToHost:
      return QStringLiteral("Could not connect to the server.");
    case Code::networkConnectionLost:
      return QStringLiteral("The network connection was lost.");
    case Code::secureConnectionFailed:
      return QStringLiteral(
          "An SSL error has occurred and a secure connection to the server cannot be made.");
    case Code::serverCertificateUntrusted:
      return QStringLiteral("The certificate for this server is invalid.");
    case Code::tooManyRedirects:
      return QStringLiteral("too many HTTP redirects");
    case Code::cannotWriteToFile:
      return QStringLiteral("The downloaded file could not be written.");
    case Code::invalidHeader:
      return QStringLiteral("The request has a header that cannot be sent.");
    case Code::unknown:
      // Leaves the switch for the general text below. Since there is no default label, a compiler
      // that checks switches can point out a new code that lacks a text.
      break;
  }
  return QStringLiteral("An unknown error occurred.");
}

}  // namespace qm::http
