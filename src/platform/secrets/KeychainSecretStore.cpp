/*
 * Turns signal-driven keychain jobs into blocking calls. The constructor starts a thread that runs
 * an event loop and publishes pointers to that loop and to a context object; read, write and
 * remove each give runJob a factory, which is posted to the context, and block on a future until
 * the job has finished. The result comes back as an Outcome, so errors are thrown on the caller's
 * thread.
 */
#include "platform/secrets/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QEventLoop>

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
  // The posted lambda and the finished handler hold the promise by reference; it is still there
  // for them because this frame stays blocked in get(). A call from the store's own thread would
  // block the very loop the job needs.
  std::promise<Outcome> promise;
  std::future<Outcome> done = promise.get_future();
  QMetaObject::invokeMethod(context, [&promise, make] {
    QKeychain::Job* job = make();
    job->setAutoDelete(true);
    // Never the plain-text file qtkeychain can fall back to.
    job->setInsecureFallback(false);
    // Connected before start(), so a job that finishes at once is still heard.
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

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  thread_ = std::thread([this, &started] {
    QEventLoop loop;
    QObject context;
    loop_ = &loop;
    context_ = &context;
    started.set_value();
    loop.exec();
    // The jobs delete themselves later; that happens here, before the thread ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  });
  // Until the thread has set context_ and loop_, no call could be posted to it.
  ready.wait();
}

KeychainSecretStore::~KeychainSecretStore() {
  QEventLoop* loop = loop_;
  // Posted rather than called directly: a quit() that came before exec() had begun would be lost,
  // and the join would never return.
  QMetaObject::invokeMethod(context_, [loop] { loop->quit(); });
  thread_.join();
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
