#include "recognition/ui/ScanSounds.h"

#include <QSoundEffect>

#include <mutex>

// Resources of a static library are registered by hand before the first use.
static void initScanSoundResources() { Q_INIT_RESOURCE(scan_sounds); }

namespace qm::scan {

ScanSounds::ScanSounds(QObject* parent) : QObject(parent) {
  static std::once_flag once;
  std::call_once(once, initScanSoundResources);
}

QUrl ScanSounds::source(ScanSound sound) {
  return QUrl(sound == ScanSound::funk ? QStringLiteral("qrc:/scan/sounds/funk.wav")
                                       : QStringLiteral("qrc:/scan/sounds/tink.wav"));
}

QSoundEffect* ScanSounds::effect(ScanSound sound) {
  QSoundEffect*& slot = sound == ScanSound::funk ? funk_ : tink_;
  if (!slot) {
    // Made on first use, so a screen that never plays opens no audio output.
    slot = new QSoundEffect(this);
    slot->setSource(source(sound));
    slot->setVolume(0.6f);
  }
  return slot;
}

bool ScanSounds::loading() const {
  for (const QSoundEffect* e : {funk_, tink_}) {
    if (e && e->status() == QSoundEffect::Loading) return true;
  }
  return false;
}

void ScanSounds::play(ScanSound sound) {
  QSoundEffect* e = effect(sound);
  if (e->status() == QSoundEffect::Error) return;  // skipped, as a missing sound plays nothing
  e->play();
}

}  // namespace qm::scan
