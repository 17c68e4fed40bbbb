/*
 * Lets a test decide when, and in which order, statistics reads finish. Each override passes
 * through hold(), which takes its value from the shared data, queues a call record under its kind
 * of read and blocks until release() marks that record. One mutex guards the data and the queues.
 * A held call blocks its own thread, so release() must come from another one, and only once
 * waiting() shows that the call has arrived.
 */
#pragma once

#include "stats/StatsSource.h"
#include "stats/StatsView.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace qm::test {

// A statistics source whose every call waits until the test releases it, returning the data
// the source held when the call began, or throwing the failure text it is released with.
class HeldStatsSource : public stats::StatsSource {
 public:
  using Read = stats::StatsView::Read;

  // Affects only calls that begin later; those already waiting have taken their value.
  void setData(const stats::StatsState& data) {
    std::lock_guard lock(mutex_);
    data_ = data;
  }

  // Calls waiting now, of one read or of all.
  int waiting(std::optional<Read> read = std::nullopt) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [r, calls] : waiting_)
      if (!read || r == *read) n += int(calls.size());
    return n;
  }

  // Lets the oldest waiting call of `read` return, or fail with `failure`.
  void release(Read read, std::optional<QString> failure = std::nullopt) {
    std::lock_guard lock(mutex_);
    auto& calls = waiting_[read];
    // Releasing too early is an error in the test and is reported at once, not remembered for a
    // later call.
    if (calls.empty()) throw std::logic_error("no call of that read is waiting");
    // The record is filled in before it leaves the queue. The waiting thread cannot see it half
    // done, because it needs the same mutex to wake up.
    calls.front()->released = true;
    calls.front()->failure = std::move(failure);
    calls.pop_front();
    // All calls share one condition variable, so all are woken; each checks its own flag, and the
    // others go back to sleep.
    changed_.notify_all();
  }

 private:
  struct Call {
    bool released = false;
    std::optional<QString> failure;
  };

  template <typename Pick>
  auto hold(Read read, Pick pick) {
    std::unique_lock lock(mutex_);
    // Taken before the wait, so a test can change the data meanwhile and still get the older
    // result from this call.
    auto value = pick(data_);
    auto call = std::make_shared<Call>();
    // The queue holds a plain pointer. It stays valid because this function keeps the record until
    // it returns, which happens only after release() has removed the pointer.
    waiting_[read].push_back(call.get());
    changed_.wait(lock, [&] { return call->released; });
    if (call->failure) throw std::runtime_error(call->failure->toStdString());
    return value;
  }

 public:
  CardStore::LibrarySummary librarySummary() override {
    return hold(Read::summary, [](const stats::StatsState& d) { return d.summary; });
  }
  std::vector<CardStore::Bucket> byRarity() override {
    return hold(Read::rarity, [](const stats::StatsState& d) { return d.byRarity; });
  }
  // The argument is ignored: the test's list comes back whole, whatever number is asked for.
  std::vector<CardStore::Bucket> bySet(std::int64_t) override {
    return hold(Read::sets, [](const stats::StatsState& d) { return d.bySet; });
  }
  std::vector<CardStore::Bucket> byLocation() override {
    return hold(Read::locations, [](const stats::StatsState& d) { return d.byLocation; });
  }
  std::vector<CardStore::Bucket> byColor() override {
    return hold(Read::colors, [](const stats::StatsState& d) { return d.byColor; });
  }
  std::vector<CardStore::Bucket> byType() override {
    return hold(Read::types, [](const stats::StatsState& d) { return d.byType; });
  }
  bool colorsNeedReimport() override {
    return hold(Read::colorsProbe, [](const stats::StatsState& d) { return d.colorsNeedReimport; });
  }
  bool typesNeedReimport() override {
    return hold(Read::typesProbe, [](const stats::StatsState& d) { return d.typesNeedReimport; });
  }
  std::vector<CardRow> topValuable(std::int64_t) override {
    return hold(Read::topValuable, [](const stats::StatsState& d) { return d.topValuable; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  stats::StatsState data_;
  // One queue per kind of read: different reads can be released in any order, while calls of the
  // same read leave oldest first.
  std::map<Read, std::deque<Call*>> waiting_;
};

}  // namespace qm::test
