/*
 * Checks what comes back from work on the thread pool: the newest load of a LoadGeneration
 * reports, an outdated or invalidated one stays silent, and an error arrives as a Failure with its
 * type and a text. The first two tests hold the work at a Gate until the newer load or the
 * invalidation is in place, so the order does not hang on timing. The last two pass exceptions
 * straight to userText.
 */
#include "env/Async.h"

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/DatabaseError.h"
#include "model/CardExport.h"
#include "platform/http/HttpError.h"
#include "platform/pg/PgTypes.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace qm::app {
namespace {

// Work that finishes only when the test says so, so two loads can finish in either order.
struct Gate {
  // Must stay declared before opened, whose initialiser takes the future from it. The future is
  // shared so that the work can hold a copy.
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(RunAsync, OnlyTheNewestLoadOfAKindIsDelivered) {
  QObject context;
  LoadGeneration reloads;
  Gate older, newer;
  QStringList delivered;
  auto load = [&](Gate& gate, QString name) {
    runAsync(
        &context, reloads.next(),
        [opened = gate.opened, name] {
          opened.wait();
          return name;
        },
        [&](QString result) { delivered << result; }, [&](const Failure& f) { delivered << f.text; });
  };
  // The second next() outdates the first load while that one still waits. Both occupy a pool
  // thread at once, so the pool needs at least two.
  load(older, "older");
  load(newer, "newer");
  newer.open.set_value();
  QTRY_COMPARE(delivered, QStringList{"newer"});
  older.open.set_value();
  // The older result arrives after the newer one and is dropped.
  ioThreadPool()->waitForDone();
  // waitForDone covers the work but not the delivery, which needs the event loop; without this
  // call a wrongly kept result would go unnoticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, QStringList{"newer"});
}

TEST(RunAsync, AnInvalidatedLoadDeliversNeitherResultNorFailure) {
  QObject context;
  LoadGeneration loads;
  Gate gate;
  int calls = 0;
  runAsync(
      &context, loads.next(),
      [opened = gate.opened] {
        opened.wait();
        throw std::runtime_error("late");
      },
      [&] { ++calls; }, [&](const Failure&) { ++calls; });
  // Comes before the gate opens, so the work is surely unfinished when its load is invalidated.
  loads.invalidate();
  gate.open.set_value();
  ioThreadPool()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(RunAsync, TheFailureCarriesTheTypedErrorAndItsText) {
  QObject context;
  std::optional<Failure> failure;
  runAsync(
      &context, []() -> int { throw BoxStore::Error::boxNotEmpty(); }, [](int) {},
      [&](const Failure& f) { failure = f; });
  QTRY_VERIFY(failure.has_value());
  const auto error = failure->as<BoxStore::Error>();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), BoxStore::Error::Kind::boxNotEmpty);
  EXPECT_EQ(failure->text, error->description());
  // Asking for another error type gives an empty optional, not an exception.
  EXPECT_FALSE(failure->as<CardStore::Error>().has_value());
}

template <typename E>
std::exception_ptr thrown(E e) {
  return std::make_exception_ptr(std::move(e));
}

// The generic text stands in for an empty message, for a thrown value that is no std::exception,
// and for a null pointer, which must not be rethrown.
TEST(UserText, EveryErrorGetsTextForPeople) {
  const QString generic = genericErrorText();
  const struct {
    std::exception_ptr error;
    QString text;
  } cases[] = {
      {thrown(DatabaseError("Database", 2, "Unsafe database name.")), "Unsafe database name."},
      {thrown(BoxStore::Error::duplicateName("Binder")),
       BoxStore::Error::duplicateName("Binder").description()},
      {thrown(CardExport::Error("Could not encode the backup.")), "Could not encode the backup."},
      {thrown(pg::Error("23505", "duplicate key value")), "duplicate key value"},
      {thrown(http::HttpError(http::HttpError::Code::timedOut)),
       http::HttpError::describe(http::HttpError::Code::timedOut)},
      {thrown(std::runtime_error("")), generic},
      {thrown(42), generic},
      {nullptr, generic},
  };
  for (const auto& c : cases) EXPECT_EQ(userText(c.error), c.text);
}

TEST(UserText, TheLibraryStoresErrorsNeverShowTheirInternalNames) {
  for (const auto& error : {CardStore::Error::rowNotFound(), CardStore::Error::insufficientQuantity(1, 3)}) {
    const QString text = userText(std::make_exception_ptr(error));
    // Only the start is compared, as more text may follow the generic sentence.
    EXPECT_TRUE(text.startsWith(genericErrorText())) << text.toStdString();
    EXPECT_FALSE(text.contains("CardStore")) << text.toStdString();
    EXPECT_NE(text, QString::fromUtf8(error.what()));
  }
}

}  // namespace
}  // namespace qm::app
