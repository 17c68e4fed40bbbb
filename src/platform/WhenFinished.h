#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

namespace qm {

// Calls `handle(future)` on `context`'s thread once `future` has finished, through the event
// loop: never inside this call, even when the future is already finished, and never once
// `context` is gone. Call it on `context`'s thread.
//
// QFuture::then(context, …) does neither: it calls straight through when the work finished
// before the continuation was attached (a caller then sees its result before its own step is
// done), and it asserts when the context went away while the work ran.
template <typename T, typename Handle>
void whenFinished(QObject* context, QFuture<T> future, Handle handle) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, handle = std::move(handle)]() mutable {
                     watcher->deleteLater();
                     handle(watcher->future());
                   });
  watcher->setFuture(std::move(future));
}

}  // namespace qm
