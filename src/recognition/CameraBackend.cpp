/*
 * Names the camera kinds and sorts devices into them by a fixed sequence of name patterns.
 */
#include "recognition/CameraBackend.h"

#include <QRegularExpression>

namespace qm {

QString CameraDevice::rawValue(Kind kind) {
  switch (kind) {
    case Kind::continuityCamera:
      return QStringLiteral("iPhone (Continuity Camera)");
    case Kind::external:
      return QStringLiteral("External / USB");
    case Kind::builtIn:
      return QStringLiteral("Built-in");
    case Kind::other:
      break;
  }
  return QStringLiteral("Other");
}

std::optional<CameraDevice::Kind> CameraDevice::kindFromRaw(const QString& raw) {
  // Inverts rawValue() by trying each kind, so the texts live in one place; a new kind must be
  // added to this list too. The comparison is exact, including case.
  for (Kind k : {Kind::continuityCamera, Kind::external, Kind::builtIn, Kind::other})
    if (rawValue(k) == raw) return k;
  return std::nullopt;
}

CameraDevice::Kind CameraDevice::kindFor(const QString& name, bool mountedOnDevice) {
  static const QRegularExpression continuity(QStringLiteral("\\b(iphone|continuity)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression builtIn(QStringLiteral("\\b(integrated|built-?in|facetime)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression virtualCamera(QStringLiteral("\\b(virtual|loopback|dummy)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
  // The order decides when several rules fit: an iPhone with a known position is still a
  // continuityCamera, and a mounted device named "Virtual Camera" is builtIn. "USB Webcam" without
  // a position matches nothing and ends as external.
  if (continuity.match(name).hasMatch()) return Kind::continuityCamera;
  if (builtIn.match(name).hasMatch() || mountedOnDevice) return Kind::builtIn;
  if (virtualCamera.match(name).hasMatch()) return Kind::other;
  return Kind::external;
}

}  // namespace qm
