/*
 * Keeps the user's preferences in QSettings behind typed getters and setters. Each Key maps to a
 * stored name, and the typed methods go through value, setValue and remove, which hold the mutex
 * while they touch the store. Both kinds of write then call announce, which emits the change
 * signals once the lock is released. Getters decide what an absent entry means: a fixed fallback,
 * a value from defaults_, or an empty result.
 */
#include "platform/preferences/Preferences.h"

namespace qm {

// These strings are the names under which values are already saved, so changing one makes the
// saved value unreachable.
QString Preferences::name(Key key) {
  switch (key) {
    case Key::themePreference:
      return QStringLiteral("themePreference");
    case Key::slingerMode:
      return QStringLiteral("slingerMode");
    case Key::scannerSoundsEnabled:
      return QStringLiteral("scannerSoundsEnabled");
    case Key::preferredCameraUniqueID:
      return QStringLiteral("preferredCameraUniqueID");
    case Key::quiremarkServerURL:
      return QStringLiteral("quiremarkServerURL");
    case Key::quiremarkEmail:
      return QStringLiteral("quiremarkEmail");
    case Key::quiremarkUserID:
      return QStringLiteral("quiremarkUserID");
    case Key::quiremarkLastPushedAt:
      return QStringLiteral("quiremarkLastPushedAt");
    case Key::legacyQuiremarkToken:
      // The stored name differs from the enumerator here, so it cannot be derived from the Key.
      return QStringLiteral("quiremarkToken");
    case Key::issueTrackerURL:
      return QStringLiteral("issueTrackerURL");
    case Key::mainWindowGeometry:
      return QStringLiteral("mainWindowGeometry");
  }
  // Reached only for a value that is none of the listed enumerators.
  return {};
}

// An empty iniFile selects the platform's default store, which QSettings locates by the
// application's organization and name; those must be set before this runs.
Preferences::Preferences(Defaults defaults, const QString& iniFile, QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      settings_(iniFile.isEmpty() ? std::make_unique<QSettings>()
                                  : std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

QVariant Preferences::value(Key key) const {
  std::lock_guard lock(mutex_);
  return settings_->value(name(key));
}

// Signals even when the new value equals the stored one.
void Preferences::setValue(Key key, const QVariant& value) {
  {
    // The lock ends with this block, before announce, so that a directly connected slot can read
    // preferences without blocking on a mutex its own thread holds.
    std::lock_guard lock(mutex_);
    settings_->setValue(name(key), value);
  }
  announce(key);
}

// Later reads see the entry as absent and fall back to their default. The signal is sent even if
// nothing was stored.
void Preferences::remove(Key key) {
  {
    std::lock_guard lock(mutex_);
    settings_->remove(name(key));
  }
  announce(key);
}

void Preferences::announce(Key key) {
  emit changed(key);
  // Sends the effective theme read back from the store, so removing the key announces "system".
  // With writers on several threads this may already be a later value.
  if (key == Key::themePreference) emit themePreferenceChanged(themePreference());
}

QString Preferences::themePreference() const {
  const QVariant v = value(Key::themePreference);
  // Stored text is returned as it is, without a check that it names a known theme.
  return v.isValid() ? v.toString() : QStringLiteral("system");
}

void Preferences::setThemePreference(const QString& raw) { setValue(Key::themePreference, raw); }

// An absent entry is an invalid QVariant, which converts to false, so this mode is off until set.
bool Preferences::slingerMode() const { return value(Key::slingerMode).toBool(); }

void Preferences::setSlingerMode(bool on) { setValue(Key::slingerMode, on); }

bool Preferences::scanSoundsEnabled() const {
  const QVariant v = value(Key::scannerSoundsEnabled);
  // Sounds are on until switched off, so absence needs its own test; toBool alone would give
  // false.
  return v.isValid() ? v.toBool() : true;
}

void Preferences::setScanSoundsEnabled(bool on) { setValue(Key::scannerSoundsEnabled, on); }

std::optional<QString> Preferences::preferredCameraID() const {
  const QVariant v = value(Key::preferredCameraUniqueID);
  // An empty stored ID counts as no preference, matching the setter, which removes the key for an
  // empty ID.
  if (!v.isValid() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

void Preferences::setPreferredCameraID(const std::optional<QString>& id) {
  if (id && !id->isEmpty())
    setValue(Key::preferredCameraUniqueID, *id);
  else
    remove(Key::preferredCameraUniqueID);
}

// The default applies only when nothing is stored; a stored empty text still wins over it.
QString Preferences::quiremarkServerURL() const {
  return storedQuiremarkServerURL().value_or(defaults_.quiremarkServerURL);
}

std::optional<QString> Preferences::storedQuiremarkServerURL() const {
  const QVariant v = value(Key::quiremarkServerURL);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

void Preferences::setQuiremarkServerURL(const QString& text) { setValue(Key::quiremarkServerURL, text); }

QString Preferences::quiremarkEmail() const { return value(Key::quiremarkEmail).toString(); }

void Preferences::setQuiremarkEmail(const QString& email) { setValue(Key::quiremarkEmail, email); }

// Gives 0 when nothing is stored, so 0 means no user.
std::int64_t Preferences::quiremarkUserID() const { return value(Key::quiremarkUserID).toLongLong(); }

void Preferences::setQuiremarkUserID(std::int64_t id) {
  // Storing 0 is the same as forgetting the user, which keeps the getter's 0 unambiguous.
  if (id == 0)
    remove(Key::quiremarkUserID);
  else
    setValue(Key::quiremarkUserID, qlonglong(id));
}

QString Preferences::quiremarkLastPushedAt() const { return value(Key::quiremarkLastPushedAt).toString(); }

// The text is kept unparsed; an empty one clears the entry, and the getter then returns an empty
// string.
void Preferences::setQuiremarkLastPushedAt(const QString& text) {
  if (text.isEmpty())
    remove(Key::quiremarkLastPushedAt);
  else
    setValue(Key::quiremarkLastPushedAt, text);
}

QString Preferences::legacyQuiremarkToken() const { return value(Key::legacyQuiremarkToken).toString(); }

void Preferences::removeLegacyQuiremarkToken() { remove(Key::legacyQuiremarkToken); }

QString Preferences::issueTrackerURL() const {
  const QVariant v = value(Key::issueTrackerURL);
  return v.isValid() ? v.toString() : defaults_.issueTrackerURL;
}

// Empty until a geometry has been saved, so callers must be ready for an empty array.
QByteArray Preferences::mainWindowGeometry() const { return value(Key::mainWindowGeometry).toByteArray(); }

void Preferences::setMainWindowGeometry(const QByteArray& geometry) {
  setValue(Key::mainWindowGeometry, geometry);
}

}  // namespace qm
