#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every fuzz target needs: the input as bytes or text, and a check that stops the run
// with a message when a property does not hold (libFuzzer keeps the input that did it).
namespace qm::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const std::uint8_t* data, std::size_t size) {
  return QString::fromUtf8(bytes(data, size));
}

inline void check(bool holds, const char* what, const QString& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n%s\n", what, qPrintable(detail));
  std::abort();
}

}  // namespace qm::fuzz
