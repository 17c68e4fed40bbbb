/*
 * Runs a private PostgreSQL server for one test by calling initdb and pg_ctl as child processes.
 * The constructor finds the binaries, picks a port, initialises a data folder in a temporary
 * directory, starts the server and creates the database. stop() and start() reuse that folder and
 * port, so data and connection settings survive an outage. A failing tool becomes an exception
 * that carries its output.
 */
#include "support/PgOwnServer.h"

#include <QDir>
#include <QProcess>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace qm::test {

namespace {

// Version folders are tried in reverse name order, so 16 comes before 15. A folder without initdb
// is passed over, and an empty result means that no server is installed.
QString serverBinaries() {
  const QDir root(QStringLiteral("/usr/lib/postgresql"));
  for (const QString& version :
       root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
    const QString bin = root.filePath(version + QStringLiteral("/bin"));
    if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
  }
  return {};
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket is closed before returning so that the server can bind the port itself.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  if (port == 0) throw std::runtime_error("no free port");
  return port;
}

}  // namespace

bool PgOwnServer::available() { return !serverBinaries().isEmpty(); }

PgOwnServer::PgOwnServer() : bin_(serverBinaries()) {
  if (bin_.isEmpty() || !dir_.isValid()) throw std::runtime_error("no PostgreSQL server binaries");
  // The server refuses to run as root: it runs as the postgres system user then.
  if (::geteuid() == 0) {
    const passwd* pg = ::getpwnam("postgres");
    if (!pg || ::chown(QFile::encodeName(dir_.path()).constData(), pg->pw_uid, pg->pw_gid) != 0)
      throw std::runtime_error("cannot hand the server folder to the postgres user");
  }
  // The address is set before start(), which takes the port from it.
  server_ = PgServer{"127.0.0.1", freePort(), "postgres"};
  run(QStringLiteral("initdb"),
      {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("--locale=C.UTF-8"),
       QStringLiteral("--encoding=UTF8"), QStringLiteral("--auth=trust"), QStringLiteral("-U"),
       QStringLiteral("postgres")});
  start();
  // The connection goes to the built-in "postgres" database, since the test's own one does not
  // exist yet.
  execOnServer(server_, "postgres", "CREATE DATABASE " + database());
}

// An immediate stop skips the orderly shutdown, which is fine for data about to be deleted. The
// test may have stopped the server already, in which case pg_ctl fails and the exception must not
// leave the destructor. The folder is removed only afterwards, when the members are destroyed.
PgOwnServer::~PgOwnServer() {
  try {
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
         QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
  } catch (...) {
    // Already stopped.
  }
}

void PgOwnServer::holdAdvisoryLock(int key) {
  const std::string conninfo = "host=" + server_.host + " port=" + std::to_string(server_.port) +
                               " user=" + server_.user + " dbname=" + database();
  // The lock belongs to this session, so the connection is kept in a member; closing it would
  // release the lock.
  lockHolder_ = {PQconnectdb(conninfo.c_str()), &PQfinish};
  if (PQstatus(lockHolder_.get()) != CONNECTION_OK)
    throw std::runtime_error(PQerrorMessage(lockHolder_.get()));
  PGresult* r = PQexec(lockHolder_.get(), ("SELECT pg_advisory_lock(" + std::to_string(key) + ")").c_str());
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  if (!ok) throw std::runtime_error(PQerrorMessage(lockHolder_.get()));
}

// The -w option makes pg_ctl return only once the server is down, so the caller can rely on the
// outage having begun.
void PgOwnServer::stop() {
  run(QStringLiteral("pg_ctl"),
      {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
       QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
}

// Waits until the server is up before returning. The Unix socket goes into the test's own folder,
// away from other servers, and fsync is off because this data need not survive a crash.
void PgOwnServer::start() {
  run(QStringLiteral("pg_ctl"),
      {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-l"),
       dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-o"),
       QStringLiteral("-h 127.0.0.1 -p %1 -k %2 -c fsync=off").arg(server_.port).arg(dir_.path()),
       QStringLiteral("start")});
}

// Blocks without a time limit until the tool ends. Under root it goes through runuser, as the
// server tools refuse that user. Error output is merged into the standard output so that the
// exception text includes it.
void PgOwnServer::run(const QString& tool, const QStringList& arguments) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString program = bin_ + QLatin1Char('/') + tool;
  if (::geteuid() == 0)
    process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                         QStringLiteral("--"), program} +
                                                 arguments);
  else
    process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw std::runtime_error(tool.toStdString() + " failed: " + process.readAll().toStdString());
}

bool eventually(const std::function<bool()>& state, std::chrono::seconds limit) {
  // The state is tested before the clock, so one that already holds succeeds even with a limit of
  // zero. The steady clock keeps the limit unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!state()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qm::test
