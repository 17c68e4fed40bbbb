#pragma once

#include <QString>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

// The checked values of one bulk record, as views into the parser's memory: valid until the
// parser reads its next record. Absent optional keys and nulls are both nullopt.
struct ScryfallBulkCardFields {
  QUuid id;
  std::string_view idText;  // the 36 characters as the file has them
  std::string_view name;
  std::string_view set;
  std::optional<std::string_view> setName;
  std::string_view collectorNumber;
  std::string_view rarity;
  bool hasImageUris = false;
  std::optional<std::string_view> imageNormal;
  bool hasPrices = false;
  std::optional<std::string_view> usd;
  std::optional<std::string_view> usdFoil;
  bool hasColorIdentity = false;
  std::vector<std::string_view> colorIdentity;
  std::optional<std::string_view> typeLine;
};

// Parses and checks one record at a time (the text of one JSON object). Not thread-safe: one
// per thread, reused from record to record.
class ScryfallBulkRecordParser {
 public:
  ScryfallBulkRecordParser();
  ~ScryfallBulkRecordParser();
  ScryfallBulkRecordParser(ScryfallBulkRecordParser&&) noexcept;

  // Throws DecodingError with a coding path that starts at the record's index in the file.
  // `paddingReadable`: the record's memory may be read 64 bytes past its end.
  const ScryfallBulkCardFields& parse(std::string_view record, std::size_t index, bool paddingReadable);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The top-level array of a bulk file, handed out as the texts of its records in file order.
// Only the array's own syntax is checked here; each record is checked when it is parsed.
class ScryfallBulkSource {
 public:
  // Maps the file read-only; pages behind the reader are given back as it advances. A file
  // that cannot be opened throws std::system_error, an empty one DecodingError.
  static std::unique_ptr<ScryfallBulkSource> mapFile(const QString& path);
  // A bulk array held by the caller for as long as the source is used.
  static std::unique_ptr<ScryfallBulkSource> inMemory(std::string_view json);
  virtual ~ScryfallBulkSource();

  // Appends up to `max` more record texts; false once the array has ended and nothing
  // follows it. Throws DecodingError where the text is not one JSON array.
  bool next(std::vector<std::string_view>& records, std::size_t max);
  // Whether 64 bytes past the end of a record handed out may be read.
  bool paddingReadable(std::string_view record) const;
  // Nothing before this record's start is read again.
  void doneBefore(std::string_view record);

 protected:
  ScryfallBulkSource(const char* data, std::size_t size);
  virtual void releaseBefore(std::size_t offset);

 private:
  void skipSpace();
  void skipValue(std::size_t index);
  void skipString(std::size_t index);
  void finish();

  const char* d_;
  std::size_t n_;
  std::size_t p_ = 0;
  std::size_t index_ = 0;
  bool started_ = false;
  bool done_ = false;
};

// Reads a whole bulk array in units of `unitRecords` consecutive records. Units are parsed on
// worker threads while the next ones are being split, turned into results by
// `make(parser, records, firstIndex, source)` on the worker, and handed to `deliver(result)` on
// the calling thread in file order as soon as they and all before them are done. `counted`
// hears the number of records once the whole array has been split, usually long before the
// last unit is delivered. Throws the failure at the earliest bad place in the file, after
// delivering the units before it.
template <class Unit, class Make, class Deliver, class Counted>
void readBulkUnits(ScryfallBulkSource& source, std::size_t unitRecords, Make make, Deliver deliver,
                   Counted counted) {
  struct Job {
    std::vector<std::string_view> records;
    std::size_t firstIndex = 0;
    std::optional<Unit> result;
    std::exception_ptr failure;
    bool done = false;
  };
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 9) - 1;
  // Units split but not yet delivered keep their pages resident; the splitter waits beyond this.
  const std::size_t maxAhead = workers + 1;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;     // every unit in file order
  std::size_t nextJob = 0;  // first unit no worker has taken
  std::size_t delivered = 0;
  bool noMoreJobs = false;
  bool failed = false;

  auto work = [&] {
    ScryfallBulkRecordParser parser;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return nextJob < jobs.size() || noMoreJobs; });
      if (nextJob >= jobs.size()) return;
      Job& job = jobs[nextJob++];
      lock.unlock();
      try {
        job.result.emplace(
            make(parser, std::span<const std::string_view>(job.records), job.firstIndex, source));
      } catch (...) {
        job.failure = std::current_exception();
      }
      lock.lock();
      job.done = true;
      if (job.failure) failed = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);

  // Hands over the finished prefix; called with the lock held, releases it while delivering.
  auto deliverReady = [&](std::unique_lock<std::mutex>& lock) {
    while (delivered < jobs.size() && jobs[delivered].done && !jobs[delivered].failure) {
      Job& job = jobs[delivered++];
      Unit unit = std::move(*job.result);
      job.result.reset();
      lock.unlock();
      deliver(std::move(unit));
      lock.lock();
    }
    if (delivered > 0 && delivered < jobs.size()) source.doneBefore(jobs[delivered].records.front());
  };

  std::exception_ptr failure;
  try {
    std::size_t index = 0;  // records split so far
    bool more = true;
    while (more) {
      std::vector<std::string_view> records;
      more = source.next(records, unitRecords);
      std::unique_lock lock(mutex);
      if (!records.empty()) {
        jobs.push_back(Job{std::move(records), index, std::nullopt, nullptr, false});
        index += jobs.back().records.size();
        changed.notify_all();
      }
      for (;;) {
        deliverReady(lock);
        if (failed || jobs.size() - delivered <= maxAhead) break;
        changed.wait(lock);
      }
      if (failed) break;
    }
    if (!failed) counted(index);
    std::unique_lock lock(mutex);
    for (;;) {
      deliverReady(lock);
      if (failed || delivered == jobs.size()) break;
      changed.wait(lock);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(mutex);
    noMoreJobs = true;
    changed.notify_all();
  }
  for (auto& t : threads) t.join();

  // Units are taken in order, so every unit before a failing one has run: the first failure in
  // file order is the one to report; a split failure lies after every unit handed out.
  for (Job& job : jobs)
    if (job.failure) std::rethrow_exception(job.failure);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qm
