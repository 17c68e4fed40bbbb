#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QSoundEffect;

namespace qm::scan {

// The two scan sounds: one for a tile of a card that needs review, one for a recognised card.
enum class ScanSound { funk, tink };

using ScanSoundPlayer = std::function<void(ScanSound)>;

// Plays the bundled sounds. Without an audio device, or when a sound cannot be loaded, playing
// does nothing.
class ScanSounds : public QObject {
  Q_OBJECT
 public:
  explicit ScanSounds(QObject* parent = nullptr);

  void play(ScanSound sound);
  static QUrl source(ScanSound sound);
  // Whether a sound is still being read in; one destroyed then is lost in the sample cache.
  bool loading() const;

 private:
  QSoundEffect* effect(ScanSound sound);
  QSoundEffect* funk_ = nullptr;
  QSoundEffect* tink_ = nullptr;
};

}  // namespace qm::scan
