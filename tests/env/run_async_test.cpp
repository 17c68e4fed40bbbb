// Results of work on the thread pool come back to the screen that asked, later, or not at all.

#include "env/Async.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThreadPool>

#include <future>
#include <memory>
#include <stdexcept>

namespace qm::app {
namespace {

TEST(RunAsync, TheResultArrivesThroughTheEventLoopNeverInsideTheCall) {
  // Work this short is often done before runAsync returns; a result handed over right
  // there would reach the caller before its own step is finished.
  QObject context;
  int delivered = 0, early = 0, failures = 0;
  for (int i = 0; i < 1000; ++i) {
    bool returned = false;
    if (i % 2 == 0) {
      runAsync(
          &context, [i] { return i; },
          [&, i](int value) {
            EXPECT_EQ(value, i);
            early += !returned;
            ++delivered;
          },
          [&](const Failure&) { ADD_FAILURE() << "no failure expected"; });
    } else {
      runAsync(
          &context, []() -> int { throw std::runtime_error("the catalogue is unreachable"); },
          [&](int) { ADD_FAILURE() << "the work failed"; },
          [&](const Failure& failure) {
            EXPECT_EQ(failure.text, "the catalogue is unreachable");
            early += !returned;
            ++failures;
          });
    }
    returned = true;
    ioThreadPool()->waitForDone();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(early, 0);
  EXPECT_EQ(delivered, 500);
  EXPECT_EQ(failures, 500);
}

TEST(RunAsync, NothingArrivesOnceTheContextIsGone) {
  auto context = std::make_unique<QObject>();
  std::promise<void> release;
  bool called = false;
  runAsync(
      context.get(), [gate = release.get_future().share()] { gate.wait(); }, [&] { called = true; },
      [&](const Failure&) { called = true; });
  context.reset();
  release.set_value();
  ioThreadPool()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(WhenFinished, AFinishedFutureIsHandledLaterOnTheEventLoop) {
  QObject context;
  int handled = 0;
  whenFinished(&context, QtFuture::makeReadyFuture(5), [&](QFuture<int> f) { handled = f.result(); });
  EXPECT_EQ(handled, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(handled, 5);
}

}  // namespace
}  // namespace qm::app
