/*
 * Answers HTTP requests on loopback from scripted routes, using a cpp-httplib server that runs in
 * a background thread. The registered methods all lead to Impl::serve, which logs the request,
 * looks up the route and turns the FakeReply into a response. One mutex guards the log, the routes
 * and the stopping flag, because tests and server workers use them at the same time. Held replies
 * wait on a condition variable, and the destructor has to wake them before it stops the server and
 * joins the thread.
 */
#include "httpfake/FakeHttpServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::test {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // Passing both ends makes std::equal compare the lengths too, so a prefix does not match. The
  // casts are needed because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Headers the server library adds to a request for its own use; no client sent them.
bool isSyntheticHeader(const std::string& name) {
  return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT";
}

std::string gzipCompress(const std::string& data) {
  z_stream z{};
  // 15 selects the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own
  // zlib format.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
  // stream without a loop.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // The size is read and the stream freed before the result is checked, so nothing leaks when the
  // next line throws.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  return out;
}

// A TLS server with a fresh self-signed certificate for 127.0.0.1.
std::unique_ptr<httplib::Server> makeTlsServer() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
  if (!key || !cert) throw std::runtime_error("FakeHttpServer: cannot make a key");
  // Versions count from zero, so 2 means X.509 v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // The certificate is valid from an hour ago to an hour ahead, so a freshly made one is already
  // in force.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // The issuer equals the subject and the key signs its own certificate, so no outside authority
  // vouches for it.
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    throw std::runtime_error("FakeHttpServer: cannot sign a certificate");
  // The server context takes its own references to both.
  auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!server->is_valid()) throw std::runtime_error("FakeHttpServer: cannot set up TLS");
  return server;
}

}  // namespace

// The value is returned as a copy, and nullopt tells a missing header from one sent with an empty
// value.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoringCase(k, name)) return v;
  return std::nullopt;
}

FakeReply FakeReply::json(std::string body, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeReply FakeReply::text(std::string body, int status, std::string contentType) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// The location is sent as given, so a relative one is left for the client to resolve.
FakeReply FakeReply::redirect(int status, std::string location) {
  FakeReply r;
  r.status = status;
  r.contentType = "text/plain";
  r.body = "redirecting";
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

FakeReply FakeReply::hangs() {
  FakeReply r;
  r.hang = true;
  return r;
}

// The file is read once, at this call, and in binary mode so that its bytes stay unchanged.
FakeReply FakeReply::file(const std::string& path, std::string contentType) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("FakeReply::file: cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  FakeReply r;
  r.body = s.str();
  r.contentType = std::move(contentType);
  return r;
}

struct FakeHttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
  QString scheme;
  std::thread thread;
  int port = 0;
  // Set when the listening call returns for whatever reason, so the constructor does not wait for
  // a loop that never started.
  std::atomic<bool> loopEnded{false};

  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::vector<RecordedRequest> log;
  std::map<std::pair<std::string, std::string>, Handler> routes;

  // Waits until the server stops, or until `d` has passed when given; true when stopping.
  bool waitForStop(std::optional<std::chrono::milliseconds> d) {
    std::unique_lock lock(mutex);
    // wait_for returns the value of the predicate: false when the time ran out, true when the
    // server is stopping.
    if (d) return released.wait_for(lock, *d, [&] { return stopping; });
    released.wait(lock, [&] { return stopping; });
    return true;
  }

  // Runs on the worker threads, possibly several at once. The request is logged before any
  // waiting, so a test can see a hanging request in requests() while it is still held.
  void serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.target = req.target;
    for (const auto& [k, v] : req.headers)
      if (!isSyntheticHeader(k)) rec.headers.emplace_back(k, v);
    rec.body = req.body;

    Handler handler;
    {
      std::lock_guard lock(mutex);
      log.push_back(rec);
      // The handler is copied under the lock and called after it is released. It may therefore
      // call back into the server, and a slow one does not block other requests.
      if (auto it = routes.find({req.method, req.path}); it != routes.end()) handler = it->second;
    }
    FakeReply reply = handler ? handler(rec)
                              : FakeReply::json(R"({"object":"error","code":"not_found","status":404})", 404);

    if (reply.hang) {
      waitForStop(std::nullopt);
      res.status = 503;
      return;
    }
    if (reply.delay.count() > 0 && waitForStop(reply.delay)) {
      res.status = 503;
      return;
    }

    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    // The content provider runs after this function has returned, so it shares ownership of the
    // body.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    if (reply.gzip) {
      *body = gzipCompress(*body);
      res.set_header("Content-Encoding", "gzip");
    }
    // A provider of length 0 is never asked for data and would hold the reply open.
    if (body->empty() && !reply.stallAfterBytes) {
      res.set_content(std::string(), reply.contentType);
      return;
    }
    // With 10000 bytes and a stall after 100, keep is 100 while the announced length stays 10000.
    // Without a stall keep is the full size. For a gzip reply the count refers to compressed
    // bytes.
    const std::size_t keep = std::min(reply.stallAfterBytes.value_or(body->size()), body->size());
    // A body of known length is sent as it is: the server library compresses only the
    // other forms, and a test must see exactly the bytes it scripted.
    res.set_content_provider(body->size(), reply.contentType,
                             [this, body, keep](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // The first call writes everything up to keep. A complete body
                               // needs no further call; a stalled one is asked again at offset
                               // keep, waits for the stop and then returns false to break off the
                               // transfer.
                               if (offset < keep) {
                                 sink.write(body->data() + offset, keep - offset);
                                 return true;
                               }
                               waitForStop(std::nullopt);
                               return false;
                             });
  }
};

FakeHttpServer::FakeHttpServer(Scheme scheme) : impl_(std::make_unique<Impl>()) {
  Impl* d = impl_.get();
  d->server = scheme == Scheme::https ? makeTlsServer() : std::make_unique<httplib::Server>();
  d->scheme = scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http");
  // A held reply occupies its worker until the server stops, so the pool has to be larger than the
  // number of replies a test holds at once.
  d->server->new_task_queue = [] { return new httplib::ThreadPool(16); };
  // An idle kept-alive connection occupies a worker as well; the limit of one second frees it
  // soon.
  d->server->set_keep_alive_timeout(1);
  // One catch-all handler per method: request bodies are read before these run (a
  // pre-routing handler would see them empty).
  const auto handler = [d](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); };
  d->server->Get(".*", handler);
  d->server->Post(".*", handler);
  d->server->Put(".*", handler);
  d->server->Patch(".*", handler);
  d->server->Delete(".*", handler);
  d->server->Options(".*", handler);
  d->port = d->server->bind_to_any_port("127.0.0.1");
  // Throwing here is still possible without a join, because the thread has not been started yet.
  if (d->port <= 0) throw std::runtime_error("FakeHttpServer: cannot bind a loopback port");
  // The socket already listens, so requests made before the loop runs wait in the backlog.
  d->thread = std::thread([d] {
    d->server->listen_after_bind();
    d->loopEnded = true;
  });
  // stop() is a no-op until the loop runs, so the destructor could otherwise wait forever.
  while (!d->server->is_running() && !d->loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  {
    // The flag changes under the mutex so that a waiter cannot check it, miss the notification and
    // then sleep on. Without the wake-up, held workers would never return and join() would not
    // end.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->released.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeHttpServer::port() const { return impl_->port; }

QString FakeHttpServer::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(impl_->scheme).arg(impl_->port);
}

// The two texts are simply joined, so the path needs its leading slash; without it the path would
// run into the port number.
QUrl FakeHttpServer::url(const QString& pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }

void FakeHttpServer::on(const std::string& method, const std::string& path, FakeReply reply) {
  on(method, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{method, path}] = std::move(handler);
}

void FakeHttpServer::onSequence(const std::string& method, const std::string& path,
                                std::vector<FakeReply> replies) {
  // An empty list has no last reply to repeat, and size() - 1 below would wrap around.
  if (replies.empty()) throw std::invalid_argument("FakeHttpServer::onSequence: no replies");
  // serve() copies the handler for each request. The shared state makes all copies advance one
  // counter, which starts at 0, and its mutex keeps parallel requests from taking the same step.
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  auto list = std::make_shared<std::vector<FakeReply>>(std::move(replies));
  on(method, path, [state, list](const RecordedRequest&) {
    std::lock_guard lock(state->first);
    // With three replies the index runs 0, 1, 2 and then stays at 2.
    const std::size_t i = std::min(state->second++, list->size() - 1);
    return (*list)[i];
  });
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  // The caller gets a copy of the log, in order of arrival, that later requests do not change.
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<RecordedRequest> FakeHttpServer::requests(const std::string& method,
                                                      const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->log)
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

}  // namespace qm::test
