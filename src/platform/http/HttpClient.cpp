/*
 * Sends HTTP requests with libcurl, one blocking transfer per hop, and follows redirects itself.
 * send() and download() both enter run(), which checks the headers and each address, has
 * performHop() carry out the transfer, and loops while replies redirect. Curl's callbacks fill a
 * Transfer that lives for one hop, while the copied Request and the total deadline carry over from
 * hop to hop. The callbacks run on the calling thread inside curl_easy_perform, so the Transfer
 * needs no lock; they leave flags in it that performHop() turns into exceptions once curl has
 * returned.
 */
#include "platform/http/HttpClient.h"

#include "platform/http/UrlPolicy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcHttp, "brenvik.http", QtInfoMsg)

namespace qm::http {

namespace {

using Clock = std::chrono::steady_clock;

// Header names ignore ASCII case. The lengths are compared first because qstrnicmp looks at a
// bounded prefix only, so "Content" would otherwise match a longer name.
bool sameName(const QByteArray& a, std::string_view b) {
  return a.size() == static_cast<qsizetype>(b.size()) &&
         qstrnicmp(a.constData(), b.data(), static_cast<qsizetype>(b.size())) == 0;
}

// Returns the first match, so of a header sent several times only the earliest value is seen.
std::optional<QByteArray> findHeader(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& h : headers)
    if (sameName(h.name, name)) return h.value;
  return std::nullopt;
}

void removeHeader(std::vector<Header>& headers, std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return sameName(h.name, name); });
}

// Libcurl's global setup has to be complete before a handle is made; threads that arrive during
// the first call wait for it.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one curl transfer (one hop of a request) collects.
struct Transfer {
  const Request* request = nullptr;
  QFile* file = nullptr;  // download target; the body goes to memory otherwise

  int status = 0;
  std::vector<Header> headers;
  QByteArray body;
  bool headersDone = false;
  bool discardBody = false;  // a redirect's body is never kept

  Clock::time_point lastActivity = Clock::now();
  // Both counts start at -1, which no real count equals, so the first progress call registers as a
  // change.
  curl_off_t lastMoved = -1;
  curl_off_t lastReported = -1;
  // Curl reports the same abort code for a cancellation and for an idle stop, so these flags keep
  // the reason.
  bool cancelled = false;
  bool idleExpired = false;
  bool writeFailed = false;
  // Thrown by a caller's callback; carried past the transfer library, which cannot unwind.
  std::exception_ptr callbackError;

  void touch() { lastActivity = Clock::now(); }
};

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Curl hands over one complete line per call, without a terminating NUL. The status is the second
// word, so "HTTP/1.1 302 Found" gives 302. Whether to drop the body is settled at the blank line,
// once the block's headers are in: a 302 with a Location loses its body, one without keeps it as
// the final reply.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->touch();
  const size_t n = size * count;
  QByteArray line(data, static_cast<qsizetype>(n));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.startsWith("HTTP/")) {
    // A new status line starts a new header block (interim replies, proxy CONNECT).
    t->headers.clear();
    t->headersDone = false;
    const QList<QByteArray> parts = line.split(' ');
    t->status = parts.size() > 1 ? parts[1].toInt() : 0;
  } else if (line.isEmpty()) {
    t->headersDone = true;
    t->discardBody = isRedirectStatus(t->status) && findHeader(t->headers, "location").has_value();
  } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
    t->headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  return n;
}

// Returning fewer bytes than were offered makes curl fail the transfer. A discarded body must
// therefore still be reported as fully taken.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->touch();
  const size_t n = size * count;
  if (t->discardBody) return n;
  if (t->file) {
    if (t->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
      t->writeFailed = true;
      return 0;
    }
  } else {
    t->body.append(data, static_cast<qsizetype>(n));
  }
  return n;
}

// Curl also calls this while nothing moves, which is what lets a silent connection be noticed.
// Bytes in either direction restart the idle clock: with a limit of 60,000 ms and the last byte at
// 10 s, the first call at 70 s or later stops the transfer. A nonzero result aborts it, and an
// idle limit of zero turns that check off.
int checkProgress(Transfer* t, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ulnow) {
  const Request& r = *t->request;
  if (r.isCancelled && r.isCancelled()) {
    t->cancelled = true;
    return 1;
  }
  const auto now = Clock::now();
  if (dlnow + ulnow != t->lastMoved) {
    t->lastMoved = dlnow + ulnow;
    t->lastActivity = now;
  }
  if (r.idleTimeout.count() > 0 && now - t->lastActivity >= r.idleTimeout) {
    t->idleExpired = true;
    return 1;
  }
  if (r.onProgress && !t->discardBody && dlnow != t->lastReported) {
    t->lastReported = dlnow;
    Progress p;
    p.bytesReceived = dlnow;
    // Curl gives a total of zero when the size is unknown, and bytesExpected then stays empty.
    if (dltotal > 0) p.bytesExpected = dltotal;
    r.onProgress(p);
  }
  return 0;
}

// An exception must not unwind through curl's C code, so it is stored here and performHop()
// rethrows it.
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  try {
    return checkProgress(t, dltotal, dlnow, ulnow);
  } catch (...) {
    t->callbackError = std::current_exception();
    return 1;
  }
}

HttpError::Code codeFor(CURLcode rc) {
  using C = HttpError::Code;
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return C::timedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return C::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return C::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return C::cannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return C::networkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return C::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return C::secureConnectionFailed;
    case CURLE_WRITE_ERROR:
      return C::cannotWriteToFile;
    default:
      return C::unknown;
  }
}

// The address goes into the error without user info and query, since those parts may carry
// credentials and the detail is logged.
void requireFetchable(const QUrl& url) {
  switch (checkUrl(url)) {
    case UrlVerdict::allowed:
      return;
    case UrlVerdict::insecure:
      throw HttpError(HttpError::Code::insecureURL, url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    case UrlVerdict::unsupported:
      throw HttpError(HttpError::Code::unsupportedURL,
                      url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
  }
}

// Header texts can come from outside (a server's token); a line break in one would let it
// add headers of its own, so such a request is never sent.
void requireSendableHeaders(const std::vector<Header>& headers) {
  for (const Header& h : headers) {
    const bool badName = h.name.isEmpty() || h.name.contains(':') || h.name.contains(' ') ||
                         h.name.contains('\t') || h.name.contains('\r') || h.name.contains('\n') ||
                         h.name.contains('\0');
    const bool badValue = h.value.contains('\r') || h.value.contains('\n') || h.value.contains('\0');
    if (badName || badValue) throw HttpError(HttpError::Code::invalidHeader, QString::fromLatin1(h.name));
  }
}

// A port that is left out reads as -1, so an explicit 443 on one side only counts as another
// origin and costs the request its credentials.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Runs one hop: no redirects followed. Returns the transfer's outcome or throws HttpError.
void performHop(const HttpClient::Options& options, const Request& req, Transfer& t,
                std::optional<Clock::time_point> deadline) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw HttpError(HttpError::Code::unknown, QStringLiteral("curl_easy_init failed"));
  CURL* c = curl.get();

  const QByteArray url = req.url.toEncoded();
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for its time-outs, which would be unsound with transfers on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can decode
  curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.constData());
  // Excludes every host from proxying for this handle, so a proxy set in the environment is not
  // asked to reach a local server.
  if (isLoopbackHost(req.url.host())) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");

  if (req.idleTimeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.idleTimeout.count()));
  if (deadline) {
    // Each hop gets only what is left: of a 5,000 ms limit with 1,200 ms spent, 3,800 ms. A
    // remainder of zero has to throw here, because curl reads a time-out of 0 as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) throw HttpError(HttpError::Code::timedOut);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }

  const QByteArray method = req.method.toUpper();
  bool sendsBody = false;
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // POST, PUT and PATCH go through the body path even when empty, so that they announce a length
    // of zero.
    sendsBody = !req.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (sendsBody) {
      // The explicit size allows NUL bytes in the body. Curl keeps only the pointer, so req.body
      // must stay unchanged until the transfer ends.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.constData());
    }
    // Replaces just the verb; without it a PUT with a body would go out as POST, and a DELETE
    // without one as GET.
    if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
  }

  curl_slist* list = nullptr;
  for (const Header& h : req.headers) {
    // In curl's list syntax "Name:" removes a header, while "Name;" sends it with an empty value.
    const QByteArray line = h.value.isEmpty() ? h.name + ";" : h.name + ": " + h.value;
    list = curl_slist_append(list, line.constData());
  }
  // curl would add a form content type and an Expect handshake to bodies on its own.
  if (sendsBody && !req.header("content-type")) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  // Curl does not copy the list, so its owner has to live until curl_easy_perform returns.
  std::unique_ptr<curl_slist, SlistDeleter> headerList(list);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default, and cancellation and the idle limit both depend on them.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

  t.touch();
  const CURLcode rc = curl_easy_perform(c);
  // Comes before the result check, because a throwing callback also makes curl return its abort
  // code, which codeFor() would turn into a plain unknown error.
  if (t.callbackError) std::rethrow_exception(t.callbackError);
  if (rc != CURLE_OK) {
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    if (t.cancelled) throw HttpError(HttpError::Code::cancelled, detail);
    if (t.idleExpired) throw HttpError(HttpError::Code::timedOut, detail);
    if (t.writeFailed)
      throw HttpError(HttpError::Code::cannotWriteToFile, t.file ? t.file->errorString() : detail);
    throw HttpError(codeFor(rc), detail);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.status = static_cast<int>(status);
}

Response run(const HttpClient::Options& options, const Request& original, QFile* file) {
  globalInit();
  if (original.isCancelled && original.isCancelled()) throw HttpError(HttpError::Code::cancelled);
  // Checked once for all hops, since redirects only ever remove headers.
  requireSendableHeaders(original.headers);
  std::optional<Clock::time_point> deadline;
  if (original.totalTimeout.count() > 0) deadline = Clock::now() + original.totalTimeout;

  Request req = original;
  QElapsedTimer timer;
  timer.start();
  for (int hop = 0;; ++hop) {
    // Runs for every hop, so a redirect from https to plain http on a remote host is refused
    // before a connection is opened.
    requireFetchable(req.url);
    Transfer t;
    t.request = &req;
    t.file = file;
    if (file) {
      file->seek(0);
      file->resize(0);
    }
    try {
      performHop(options, req, t, deadline);
    } catch (const HttpError& e) {
      qCDebug(lcHttp).noquote() << req.method << req.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                                << "failed:" << e.detail();
      throw;
    }

    const auto location = findHeader(t.headers, "location");
    // The same condition as in onHeader(): a redirect status without a Location is returned as an
    // ordinary reply, with its body.
    if (isRedirectStatus(t.status) && location) {
      // With the default of 10, ten redirects are followed and the eleventh throws.
      if (hop >= options.maxRedirects) throw HttpError(HttpError::Code::tooManyRedirects);
      const QUrl next = req.url.resolved(QUrl::fromEncoded(*location));
      // A 303 turns anything but HEAD into GET, while 301 and 302 do so for POST only. A 307 or
      // 308 repeats the method and the body.
      const bool toGet = (t.status == 303 && req.method != "HEAD") ||
                         ((t.status == 301 || t.status == 302) && req.method == "POST");
      if (toGet) {
        req.method = "GET";
        req.body.clear();
        removeHeader(req.headers, "content-type");
        removeHeader(req.headers, "content-length");
      }
      // The headers leave the working copy for good, so a later redirect back to the first origin
      // does not restore them.
      if (!sameOrigin(req.url, next)) {
        removeHeader(req.headers, "authorization");
        removeHeader(req.headers, "cookie");
      }
      req.url = next;
      continue;
    }

    qCDebug(lcHttp).noquote() << req.method << req.url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                              << "->" << t.status << "in" << timer.elapsed() << "ms";
    Response r;
    r.status = t.status;
    r.headers = std::move(t.headers);
    r.body = std::move(t.body);
    r.url = req.url;
    return r;
  }
}

}  // namespace

Request Request::get(const QUrl& url) {
  Request r;
  r.url = url;
  return r;
}

Request Request::post(const QUrl& url, QByteArray body, QByteArray contentType) {
  Request r;
  r.method = "POST";
  r.url = url;
  r.body = std::move(body);
  r.setHeader("Content-Type", contentType);
  return r;
}

Request& Request::setHeader(const QByteArray& name, const QByteArray& value) {
  removeHeader(headers, std::string_view(name.constData(), static_cast<size_t>(name.size())));
  headers.push_back({name, value});
  return *this;
}

std::optional<QByteArray> Request::header(std::string_view name) const { return findHeader(headers, name); }

std::optional<QByteArray> Response::header(std::string_view name) const { return findHeader(headers, name); }

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(std::move(options)) {}

Response HttpClient::send(const Request& request) const { return run(options_, request, nullptr); }

// The file is emptied before the request starts, so earlier content is lost even if the request
// fails. An error reply such as a 404 also lands in the file; callers have to look at the status.
Response HttpClient::download(const Request& request, const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw HttpError(HttpError::Code::cannotWriteToFile, file.errorString());
  try {
    Response r = run(options_, request, &file);
    // QFile buffers its writes, so a full disk may show only at this point.
    if (!file.flush()) throw HttpError(HttpError::Code::cannotWriteToFile, file.errorString());
    file.close();
    return r;
  } catch (...) {
    // Closed before removal, because some platforms refuse to delete an open file.
    file.close();
    QFile::remove(path);
    throw;
  }
}

}  // namespace qm::http
