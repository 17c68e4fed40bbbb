#pragma once

#include "env/ErrorText.h"
#include "platform/WhenFinished.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm::app {

// A failure as a screen receives it: the error itself, for screens that tell kinds apart,
// and the text to show for it.
struct Failure {
  std::exception_ptr error;
  QString text;

  static Failure of(std::exception_ptr error) { return {error, userText(error)}; }

  // The error as an `E` (or a class derived from it), or nothing.
  template <typename E>
  std::optional<E> as() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
};

// Numbers the loads of one kind, so that a result overtaken by a newer load is dropped
// instead of overwriting it. Keep one per independent load (a screen's reload, a search, a
// preview). Used on one thread, the one its results are delivered to.
class LoadGeneration {
 public:
  class Ticket {
   public:
    Ticket() = default;
    // False once a newer ticket was taken or the generation was invalidated.
    bool isCurrent() const { return counter_ && *counter_ == number_; }
    std::uint64_t number() const { return number_; }

   private:
    friend class LoadGeneration;
    Ticket(std::shared_ptr<const std::uint64_t> counter, std::uint64_t number)
        : counter_(std::move(counter)), number_(number) {}
    std::shared_ptr<const std::uint64_t> counter_;
    std::uint64_t number_ = 0;
  };

  // A ticket for a new load; every earlier ticket stops being current.
  Ticket next() { return Ticket(counter_, ++*counter_); }
  // Drops whatever is still running, without starting a load.
  void invalidate() { ++*counter_; }

 private:
  std::shared_ptr<std::uint64_t> counter_ = std::make_shared<std::uint64_t>(0);
};

// The pool for work that waits on the database or the network. It is larger than the
// CPU-sized global pool, so a screen's parallel queries or one slow server never starve the
// other screens' work.
QThreadPool* ioThreadPool();

namespace detail {
template <typename R>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
  std::exception_ptr error;
};

template <typename Work, typename Done, typename Failed>
void runAsync(QObject* context, std::optional<LoadGeneration::Ticket> ticket, Work work, Done done,
              Failed failed) {
  using R = std::invoke_result_t<Work&>;
  using Out = Outcome<R>;
  whenFinished(context,
               QtConcurrent::run(ioThreadPool(),
                                 [work = std::move(work)]() mutable {
                                   Out out;
                                   try {
                                     if constexpr (std::is_void_v<R>) {
                                       work();
                                       out.value = true;
                                     } else {
                                       out.value = work();
                                     }
                                   } catch (...) {
                                     out.error = std::current_exception();
                                   }
                                   return out;
                                 }),
               [ticket = std::move(ticket), done = std::move(done),
                failed = std::move(failed)](QFuture<Out> future) mutable {
                 if (ticket && !ticket->isCurrent()) return;
                 Out out = future.takeResult();
                 if (!out.value) {
                   failed(Failure::of(out.error));
                 } else if constexpr (std::is_void_v<R>) {
                   done();
                 } else {
                   done(std::move(*out.value));
                 }
               });
}
}  // namespace detail

// Runs `work` on the I/O pool and hands its result to `done`, or the failure to `failed`,
// on the thread of `context`, unless `context` is gone by then. Screens use this for every
// store call so the window never waits on the database or the network. Call it on
// `context`'s thread; the result always arrives through the event loop, after this call.
template <typename Work, typename Done, typename Failed>
void runAsync(QObject* context, Work work, Done done, Failed failed) {
  detail::runAsync(context, std::nullopt, std::move(work), std::move(done), std::move(failed));
}

// The same for one load of a kind: the result or failure is dropped unless `ticket` is
// still current when it arrives. Loads that belong together (a reload's rows and totals)
// share one ticket.
template <typename Work, typename Done, typename Failed>
void runAsync(QObject* context, LoadGeneration::Ticket ticket, Work work, Done done, Failed failed) {
  detail::runAsync(context, std::optional(std::move(ticket)), std::move(work), std::move(done),
                   std::move(failed));
}

}  // namespace qm::app
