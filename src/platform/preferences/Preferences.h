#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qm {

// The application's user defaults: each key with its stored name and default, typed getters
// and setters, and a signal for every change made through this object. One instance, owned
// by the application environment and handed to every reader; nothing else touches these
// keys in QSettings. Thread-safe: readers on workers (the sync account, the catalogue
// mirror lookup) share it with the screens; `changed` is emitted on the writer's thread.
class Preferences : public QObject {
  Q_OBJECT
 public:
  enum class Key {
    themePreference,
    slingerMode,
    scannerSoundsEnabled,
    preferredCameraUniqueID,
    quiremarkServerURL,
    quiremarkEmail,
    quiremarkUserID,
    quiremarkLastPushedAt,
    // Where older versions kept the session token; only read to move it into the keychain.
    legacyQuiremarkToken,
    issueTrackerURL,
    mainWindowGeometry,
  };
  Q_ENUM(Key)

  // The defaults that are build settings rather than fixed texts.
  struct Defaults {
    QString quiremarkServerURL;
    QString issueTrackerURL;
  };

  // The stored name of each key, exactly as the settings file holds it.
  static QString name(Key key);

  // `iniFile` empty: the application's own settings (QSettings' default place); tests may
  // name a file of their own.
  explicit Preferences(Defaults defaults, const QString& iniFile = {}, QObject* parent = nullptr);
  ~Preferences() override;

  const Defaults& defaults() const { return defaults_; }

  // "system", "light" or "dark" (any stored text is returned as it is); default "system".
  QString themePreference() const;
  void setThemePreference(const QString& raw);

  bool slingerMode() const;
  void setSlingerMode(bool on);

  // An absent key reads as true.
  bool scanSoundsEnabled() const;
  void setScanSoundsEnabled(bool on);

  // Absent: the camera is chosen automatically.
  std::optional<QString> preferredCameraID() const;
  // An empty or absent id removes the key; the change is announced either way.
  void setPreferredCameraID(const std::optional<QString>& id);

  // The stored text, or the built-in address when the key is absent.
  QString quiremarkServerURL() const;
  // Only the stored text (the catalogue mirror lookup tells "unset" apart).
  std::optional<QString> storedQuiremarkServerURL() const;
  void setQuiremarkServerURL(const QString& text);

  QString quiremarkEmail() const;
  void setQuiremarkEmail(const QString& email);

  std::int64_t quiremarkUserID() const;
  // 0 removes the key.
  void setQuiremarkUserID(std::int64_t id);

  // The push cursor's text; empty before the first push.
  QString quiremarkLastPushedAt() const;
  void setQuiremarkLastPushedAt(const QString& text);

  QString legacyQuiremarkToken() const;
  void removeLegacyQuiremarkToken();

  QString issueTrackerURL() const;

  // The main window's saved geometry; empty before the first quit.
  QByteArray mainWindowGeometry() const;
  void setMainWindowGeometry(const QByteArray& geometry);

 signals:
  void changed(qm::Preferences::Key key);
  void themePreferenceChanged(const QString& raw);

 private:
  QVariant value(Key key) const;
  void setValue(Key key, const QVariant& value);
  void remove(Key key);
  void announce(Key key);

  Defaults defaults_;
  mutable std::mutex mutex_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace qm
