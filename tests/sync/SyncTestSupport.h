#pragma once

#include "model/CardRow.h"
#include "platform/http/HttpClient.h"
#include "sync/APIClient.h"

#include <QUuid>

#include <chrono>
#include <memory>

namespace qm::test {

inline const http::HttpClient& httpClient() {
  static const http::HttpClient client;
  return client;
}

inline pg::Timestamp at(std::int64_t unixSeconds, std::int64_t micros = 0) {
  return pg::Timestamp{std::chrono::seconds{unixSeconds} + std::chrono::microseconds{micros}};
}

// A server card as another machine would have sent it.
inline CardRow serverCard(std::int64_t id, const QUuid& printing, std::int64_t quantity, bool foil,
                          pg::Timestamp scanned, const QString& name = QStringLiteral("Card")) {
  return CardRow{id,
                 printing,
                 name,
                 QStringLiteral("tst"),
                 QStringLiteral("1"),
                 QStringLiteral("rare"),
                 quantity,
                 foil,
                 std::nullopt,
                 scanned,
                 scanned,
                 0,
                 false,
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 std::nullopt};
}

// A printing id made from a small number, so tables of cases stay readable.
inline QUuid printing(int n) {
  return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

}  // namespace qm::test
