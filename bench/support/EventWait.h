#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace qm::bench {

// Runs the event loop until `done`, sleeping while there is nothing to do, as the application's
// own loop does. processEvents with a time limit never waits for events: it would keep a core
// busy polling that the measured work then lacks. A tick wakes the loop at least every 50 ms,
// for conditions that change without posting an event to this thread.
template <typename Done>
void waitUntil(Done done) {
  QTimer tick;
  tick.start(50);
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qm::bench
