#include "platform/secrets/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>
#include <QThread>

#include <future>

namespace qm {

namespace {

struct Outcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorText;
  QString value;
};

// Starts the job made by `make` on the store's thread and waits for its finished signal.
template <class MakeJob>
Outcome runJob(QObject* context, MakeJob make) {
  std::promise<Outcome> promise;
  std::future<Outcome> done = promise.get_future();
  QMetaObject::invokeMethod(context, [&promise, make] {
    QKeychain::Job* job = make();
    job->setAutoDelete(true);
    // Never the plain-text file qtkeychain can fall back to.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [&promise](QKeychain::Job* j) {
      Outcome o;
      o.error = j->error();
      o.errorText = j->errorString();
      if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) o.value = r->textData();
      promise.set_value(std::move(o));
    });
    job->start();
  });
  return done.get();
}

[[noreturn]] void fail(const Outcome& o) {
  const QString text =
      o.errorText.isEmpty() ? QStringLiteral("The keychain refused the request.") : o.errorText;
  throw SecretStoreError(text.toStdString());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : service_(std::move(service)), thread_(std::make_unique<QThread>()) {
  thread_->setObjectName(QStringLiteral("keychain"));
  context_ = new QObject;
  context_->moveToThread(thread_.get());
  thread_->start();
}

KeychainSecretStore::~KeychainSecretStore() {
  QObject* context = context_;
  QMetaObject::invokeMethod(
      context, [context] { delete context; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  const QString service = service_;
  const Outcome o = runJob(context_, [service, key] {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return job;
  });
  if (o.error == QKeychain::EntryNotFound) return std::nullopt;
  if (o.error != QKeychain::NoError) fail(o);
  return o.value;
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
  const QString service = service_;
  const Outcome o = runJob(context_, [service, key, value] {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    return job;
  });
  if (o.error != QKeychain::NoError) fail(o);
}

void KeychainSecretStore::remove(const QString& key) {
  const QString service = service_;
  const Outcome o = runJob(context_, [service, key] {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return job;
  });
  if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound) fail(o);
}

}  // namespace qm
