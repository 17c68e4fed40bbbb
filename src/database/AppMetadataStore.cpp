#include "database/AppMetadataStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppMeta, "brenvik.appmeta")

namespace qm {

namespace {

bool readDigits(QStringView s, qsizetype& pos, int n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (int i = 0; i < n; ++i) {
    const QChar c = s[pos + i];
    if (c < u'0' || c > u'9') return false;
    out = out * 10 + (c.unicode() - u'0');
  }
  pos += n;
  return true;
}

bool expect(QStringView s, qsizetype& pos, char16_t c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

AppMetadataStore::AppMetadataStore(std::shared_ptr<Database> database) : database_(std::move(database)) {}

std::optional<QString> AppMetadataStore::valueLocked(const QString& key) {
  auto client = database_->client();
  return client->query(lcAppMeta(), "SELECT value FROM app_metadata WHERE key = $1", {pg::bind(key)})
      .scalar<QString>();
}

std::optional<QString> AppMetadataStore::value(const QString& key) {
  std::lock_guard lock(mutex_);
  return valueLocked(key);
}

void AppMetadataStore::setValue(const QString& value, const QString& key) {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  client->execute(lcAppMeta(),
                  "INSERT INTO app_metadata (key, value, updated_at)\n"
                  "VALUES ($1, $2, NOW())\n"
                  "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value, updated_at = NOW()",
                  {pg::bind(key), pg::bind(value)});
}

std::optional<pg::Timestamp> AppMetadataStore::lastScryfallImportAt() {
  std::lock_guard lock(mutex_);
  const auto text = valueLocked(QString::fromLatin1(kLastImportAtKey));
  if (!text) return std::nullopt;
  return parseInternetDateTime(*text);
}

std::optional<pg::Timestamp> AppMetadataStore::parseInternetDateTime(const QString& text) {
  using namespace std::chrono;
  const QStringView s(text);
  qsizetype p = 0;
  int y, mo, d, h, mi, sec;
  const bool ok = readDigits(s, p, 4, y) && expect(s, p, u'-') && readDigits(s, p, 2, mo) &&
                  expect(s, p, u'-') && readDigits(s, p, 2, d) && expect(s, p, u'T') &&
                  readDigits(s, p, 2, h) && expect(s, p, u':') && readDigits(s, p, 2, mi) &&
                  expect(s, p, u':') && readDigits(s, p, 2, sec);
  if (!ok || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  if (!ymd.ok()) return std::nullopt;

  int offsetMinutes = 0;
  if (expect(s, p, u'Z')) {
    // UTC
  } else if (p < s.size() && (s[p] == u'+' || s[p] == u'-')) {
    const int sign = s[p] == u'-' ? -1 : 1;
    ++p;
    int oh, om;
    if (!readDigits(s, p, 2, oh) || !expect(s, p, u':') || !readDigits(s, p, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  return pg::Timestamp{sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - minutes{offsetMinutes}};
}

}  // namespace qm
