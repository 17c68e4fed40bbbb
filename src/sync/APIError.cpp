/*
 * Builds the sync client's exception together with its display text. Each factory fills in only
 * the fields its kind uses, and the private constructor has the message composed once, so what()
 * and description() return the same text.
 */
#include "sync/APIError.h"

namespace qm {

namespace {

std::string describe(APIError::Kind kind, int status, const std::optional<QString>& body,
                     const QString& underlying) {
  QString text;
  switch (kind) {
    case APIError::Kind::http:
      text = QStringLiteral("HTTP ") + QString::number(status);
      if (body) {
        text += QStringLiteral(": ");
        // A body of 600 UTF-16 units shows its first 500 and an ellipsis; one of exactly 500 is
        // shown whole. body() still returns all of it.
        if (body->size() > APIError::kShownBodyLimit)
          text += body->left(APIError::kShownBodyLimit) + QStringLiteral("\u2026");
        else
          text += *body;
      }
      break;
    case APIError::Kind::decoding:
      text = QStringLiteral("Couldn't decode server response: ") + underlying;
      break;
    case APIError::Kind::network:
      text = QStringLiteral("Network error: ") + underlying;
      break;
    case APIError::Kind::missingToken:
      text = QStringLiteral("No auth token \u2014 sign in first.");
      break;
  }
  return text.toStdString();
}

}  // namespace

APIError::APIError(Kind kind, int status, std::optional<QString> body, QString underlying)
    : std::runtime_error(describe(kind, status, body, underlying)),
      kind_(kind),
      statusCode_(status),
      body_(std::move(body)),
      underlying_(std::move(underlying)) {}

APIError APIError::http(int statusCode, std::optional<QString> body) {
  return APIError(Kind::http, statusCode, std::move(body), {});
}

APIError APIError::decoding(const QString& underlying) {
  return APIError(Kind::decoding, 0, std::nullopt, underlying);
}

APIError APIError::network(const QString& underlying) {
  return APIError(Kind::network, 0, std::nullopt, underlying);
}

APIError APIError::missingToken() { return APIError(Kind::missingToken, 0, std::nullopt, {}); }

}  // namespace qm
