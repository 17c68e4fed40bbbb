#include "env/Async.h"

#include <QCoreApplication>

namespace qm::app {

QThreadPool* ioThreadPool() {
  // Threads that mostly wait: sized for waiting, not for the cores. Their work and the
  // threads themselves end with the application object, before the program's statics go:
  // a thread's text-recognition engine gives its dictionaries back to a static cache of the
  // engine's library when the thread ends, and that cache may be destroyed before this pool.
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(16);
    qAddPostRoutine([] { pool.waitForDone(); });
    return true;
  }();
  (void)sized;
  return &pool;
}

}  // namespace qm::app
