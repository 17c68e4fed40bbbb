#pragma once

#include "platform/WhenFinished.h"

#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm::app {

// The text a failure shows the user: the error's own message.
QString describeError(std::exception_ptr error);

namespace detail {
template <typename R>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
  QString error;
};
}  // namespace detail

// Runs `work` on the thread pool and hands its result to `done`, or the failure's text to
// `failed`, on the thread of `context`, unless `context` is gone by then. Screens use this
// for every store call so the window never waits on the database or the network. Call it on
// `context`'s thread; the result always arrives through the event loop, after this call.
template <typename Work, typename Done, typename Failed>
void runAsync(QObject* context, Work work, Done done, Failed failed) {
  using R = std::invoke_result_t<Work&>;
  using Out = detail::Outcome<R>;
  whenFinished(context, QtConcurrent::run([work = std::move(work)]() mutable {
                 Out out;
                 try {
                   if constexpr (std::is_void_v<R>) {
                     work();
                     out.value = true;
                   } else {
                     out.value = work();
                   }
                 } catch (...) {
                   out.error = describeError(std::current_exception());
                 }
                 return out;
               }),
               [done = std::move(done), failed = std::move(failed)](QFuture<Out> future) mutable {
                 Out out = future.takeResult();
                 if (!out.value) {
                   failed(out.error);
                 } else if constexpr (std::is_void_v<R>) {
                   done();
                 } else {
                   done(std::move(*out.value));
                 }
               });
}

}  // namespace qm::app
