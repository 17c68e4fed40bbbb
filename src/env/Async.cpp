#include "env/Async.h"

namespace qm::app {

QThreadPool* ioThreadPool() {
  // Threads that mostly wait: sized for waiting, not for the cores. Destroyed at exit, which
  // waits for the work still running.
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(16);
    return true;
  }();
  (void)sized;
  return &pool;
}

}  // namespace qm::app
