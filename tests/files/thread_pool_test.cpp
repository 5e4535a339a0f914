// The fixed thread pool: every item taken once, on the pool's threads, the
// failure of the lowest-numbered thread, and threads the system refuses.
#include "files/thread_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/os_error.hpp"

namespace quellan {
namespace {

// Which thread did each item, and how often each item was done.
class ItemLog {
 public:
  // Atomics can be neither copied nor moved, so the vector gets its full length here and must not
  // grow later. With no items it stays empty, and times() then equals an empty expected vector.
  explicit ItemLog(std::size_t items) : times_(items) {}

  // Called from several threads at once: the count is atomic and needs no lock, while the two sets
  // do. An item outside the length given to the constructor would index past the vector.
  void record(std::size_t item, unsigned thread) {
    times_[item].fetch_add(1);
    std::lock_guard lock(mutex_);
    threads_.insert(thread);
    system_ids_.insert(std::this_thread::get_id());
  }
  // The counts are loaded one by one into plain numbers, without the lock, so the result is one
  // consistent picture only once the work is over. The tests ask after share_items has returned.
  [[nodiscard]] std::vector<unsigned> times() const {
    std::vector<unsigned> out;
    for (const auto& count : times_) out.push_back(count.load());
    return out;
  }
  [[nodiscard]] std::set<unsigned> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  [[nodiscard]] std::set<std::thread::id> system_ids() const {
    std::lock_guard lock(mutex_);
    return system_ids_;
  }

 private:
  std::vector<std::atomic<unsigned>> times_;
  // Mutable so that the const readers can lock it too. It guards the two sets, not the counts.
  mutable std::mutex mutex_;
  std::set<unsigned> threads_;
  std::set<std::thread::id> system_ids_;
};

// A starter that starts the first `allowed` threads and refuses the rest the
// way std::thread does when the system has none to spare.
ThreadStarter refusing_after(unsigned allowed, std::shared_ptr<unsigned> calls = std::make_shared<unsigned>(0)) {
  // The counter is held by shared pointer because std::function may copy the closure: all copies
  // then count together, and a test that passes its own counter can read it afterwards.
  return [allowed, calls](std::function<void()> body) {
    // The refused call is counted as well. With 2 allowed, the calls that see 0 and 1 start a
    // thread, and the third sees 2, throws and leaves the counter at 3.
    if ((*calls)++ >= allowed) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no thread to spare");
    }
    return std::thread(std::move(body));
  };
}

TEST(ShareItems, EveryItemIsDoneOnceOnThePoolsThreads) {
  for (const unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
    // 7, 8 and 9 lie just below, at and just above the largest thread count, 8; 0 and 1 leave
    // threads with nothing to take.
    for (const std::size_t items : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7},
                                    std::size_t{8}, std::size_t{9}, std::size_t{500}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << items << " items");
      ItemLog log(items);
      const ShareOutcome outcome = share_items(threads, items, [&](std::size_t item, unsigned thread) {
        log.record(item, thread);
        return Result<void>();
      });
      EXPECT_TRUE(outcome.result.ok());
      EXPECT_FALSE(outcome.start_failure.has_value());
      EXPECT_EQ(log.times(), std::vector<unsigned>(items, 1));
      // With 0 threads the calling thread works under number 0, so the bound is still 1.
      for (const unsigned thread : log.threads()) EXPECT_LT(thread, std::max(1u, threads));
      // With no thread asked for, the calling thread does the work; otherwise never.
      if (items > 0) {
        EXPECT_EQ(log.system_ids().contains(std::this_thread::get_id()), threads == 0);
      }
      // An upper bound and not an equality: a quick thread may take everything before another gets
      // an item.
      EXPECT_LE(log.system_ids().size(), std::max(1u, threads));
    }
  }
}

TEST(ShareItems, EachThreadFailingAtOnceReportsThreadZero) {
  // Each thread takes at most one item, so with at least as many items as
  // threads thread 0 always gets one and fails; its failure is the result.
  for (const unsigned threads : {1u, 2u, 8u}) {
    // There must be no fewer items than threads here, or a thread might find none left and have no
    // failure to report.
    for (const std::size_t items : {std::size_t{threads}, std::size_t{threads} + 1, std::size_t{100}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << items << " items");
      ItemLog log(items);
      const ShareOutcome outcome = share_items(threads, items, [&](std::size_t item, unsigned thread) {
        log.record(item, thread);
        return Result<void>(EngineError::message("thread {} failed", {std::to_string(thread)}));
      });
      ASSERT_FALSE(outcome.result.ok());
      EXPECT_EQ(render_error(outcome.result.error()), "thread 0 failed");
      EXPECT_EQ(log.threads().size(), threads);
      std::size_t taken = 0;
      for (const unsigned times : log.times()) taken += times;
      // With 8 threads and 100 items, 8 are taken and the other 92 are left undone, because no
      // thread is left to take them.
      EXPECT_EQ(taken, threads);  // no thread took a second item
    }
  }
}

TEST(ShareItems, AFailingThreadStopsWhileTheOthersFinishTheItems) {
  struct Row {
    unsigned threads;
    std::size_t items;
    // Items whose work returns an error. Where these are fewer than the threads, as with 3 failing
    // items for 4 threads, at least one thread survives to finish the rest. With a single thread
    // the first failing item it meets ends the work.
    std::set<std::size_t> failing;
  };
  const Row rows[] = {
      {1, 10, {3}},        {1, 10, {0, 9}},      {4, 100, {37}},
      {4, 100, {0, 1, 2}}, {8, 200, {5, 6, 199}}, {8, 3, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.threads << " threads, " << row.items << " items");
    std::mutex mutex;
    std::vector<std::vector<std::size_t>> taken_by(row.threads);  // per thread, in order
    std::vector<std::size_t> times(row.items, 0);
    const ShareOutcome outcome = share_items(row.threads, row.items, [&](std::size_t item, unsigned thread) {
      {
        // One lock covers both records, so each thread's list and the counts agree. It is released
        // before the result is made.
        std::lock_guard lock(mutex);
        taken_by[thread].push_back(item);
        ++times[item];
      }
      if (!row.failing.contains(item)) return Result<void>();
      return Result<void>(EngineError::message("item {} failed", {std::to_string(item)}));
    });

    ASSERT_FALSE(outcome.result.ok());
    // The lowest-numbered thread that failed decides; a thread that failed
    // took nothing after its failing item.
    std::string expected;
    std::size_t failed_threads = 0;
    for (const auto& items : taken_by) {
      // Looks at everything but a thread's last item. Writing i + 1 < size() keeps an empty list
      // from wrapping around, as size() - 1 would.
      for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_FALSE(row.failing.contains(items[i]));
      if (items.empty() || !row.failing.contains(items.back())) continue;
      ++failed_threads;
      // The lists are walked in order of thread number, so the first failure found belongs to the
      // lowest-numbered failed thread and later ones must not overwrite it.
      if (expected.empty()) expected = "item " + std::to_string(items.back()) + " failed";
    }
    EXPECT_EQ(render_error(outcome.result.error()), expected);
    // While a thread is left that has not failed, every item gets done, each once.
    for (std::size_t item = 0; item < row.items; ++item) {
      SCOPED_TRACE(item);
      EXPECT_LE(times[item], 1u);
      // Once every thread has failed, items may remain undone, so only the limit of one time
      // holds. That is the case in the rows with one thread.
      if (failed_threads < row.threads) {
        EXPECT_EQ(times[item], 1u);
      }
    }
  }
}

// A failure to allocate is a failure like any other: the thread stops with
// the system's text for it, the others finish the items, and the process
// goes on.
TEST(ShareItems, AnItemThatCannotAllocateFailsItsThreadOnly) {
  for (const unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<std::size_t> done{0};
    const ShareOutcome outcome = share_items(threads, 20, [&](std::size_t item, unsigned) -> Result<void> {
      // Thrown rather than returned: share_items has to catch it on the working thread and turn it
      // into a Result, since an exception that leaves a std::thread's function ends the process.
      if (item == 7) throw std::bad_alloc();
      ++done;
      return {};
    });
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(render_error(outcome.result.error()), render_error(out_of_memory()));
    // All 20 items but number 7 make 19. With 0 or 1 threads the sole worker stops at the failure,
    // so the total is not checked there.
    if (threads > 1) {
      EXPECT_EQ(done.load(), 19u);
    }
  }
}

TEST(ShareItems, ThreadsTheSystemRefusesLeaveTheWorkToTheOthers) {
  constexpr unsigned THREADS = 4;
  // Runs from no thread started to all 4, both ends included, so the fallback to the calling
  // thread and the case without a refusal are covered too.
  for (unsigned allowed = 0; allowed <= THREADS; ++allowed) {
    for (const std::size_t items : {std::size_t{0}, std::size_t{1}, std::size_t{50}}) {
      SCOPED_TRACE(::testing::Message() << allowed << " of " << THREADS << " start, " << items << " items");
      ItemLog log(items);
      ShareOptions options;
      options.start = refusing_after(allowed);
      const ShareOutcome outcome = share_items(THREADS, items, [&](std::size_t item, unsigned thread) {
        log.record(item, thread);
        return Result<void>();
      }, options);
      EXPECT_TRUE(outcome.result.ok());
      EXPECT_EQ(log.times(), std::vector<unsigned>(items, 1));
      if (allowed == THREADS) {
        EXPECT_FALSE(outcome.start_failure.has_value());
      } else {
        // The expected text comes from an equal exception because what() adds the system's own
        // wording to the message, and that differs between platforms.
        EXPECT_EQ(outcome.start_failure, std::optional<std::string>(
            std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "no thread to spare").what()));
      }
      // Only the threads that started work; when none did, the calling thread.
      for (const unsigned thread : log.threads()) EXPECT_LT(thread, std::max(1u, allowed));
      if (items > 0) {
        EXPECT_EQ(log.system_ids().contains(std::this_thread::get_id()), allowed == 0);
      }
    }
  }
}

// With all starts refused, the calling thread works alone as thread 0. Items 0 and 1 succeed and
// item 2 is the first to fail, so the expected text also fixes that items are taken in ascending
// order.
TEST(ShareItems, WorkOfTheCallingThreadStillReportsItsFailure) {
  ShareOptions options;
  options.start = refusing_after(0);
  const ShareOutcome outcome = share_items(3, 5, [](std::size_t item, unsigned thread) {
    if (item < 2) return Result<void>();
    return Result<void>(EngineError::message("item {} on thread {}", {std::to_string(item), std::to_string(thread)}));
  }, options);
  ASSERT_FALSE(outcome.result.ok());
  EXPECT_EQ(render_error(outcome.result.error()), "item 2 on thread 0");
  EXPECT_TRUE(outcome.start_failure.has_value());
}

TEST(ShareItems, WhileWaitingRunsOnTheCallingThreadWhileTheThreadsWork) {
  // The one item is held until the calling thread has waited at least once.
  std::mutex mutex;
  std::condition_variable waited_once;
  bool waited = false;
  std::set<std::thread::id> waiting_on;
  ShareOptions options;
  // A short interval lets the callback come round soon; the item cannot finish before it has run.
  options.interval = std::chrono::milliseconds(1);
  options.while_waiting = [&] {
    std::lock_guard lock(mutex);
    // Set under the mutex the worker waits with, so the change cannot slip in between its check
    // and its sleep and leave it waiting for good.
    waited = true;
    waiting_on.insert(std::this_thread::get_id());
    waited_once.notify_all();
  };
  const ShareOutcome outcome = share_items(2, 1, [&](std::size_t, unsigned) {
    std::unique_lock lock(mutex);
    // The predicate also covers a callback that ran before the item was taken: the wait then
    // returns at once. If the callback were not run at all, the test would hang instead of
    // failing.
    waited_once.wait(lock, [&] { return waited; });
    return Result<void>();
  }, options);
  EXPECT_TRUE(outcome.result.ok());
  std::lock_guard lock(mutex);
  EXPECT_EQ(waiting_on, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ThreadsFor, NeverMoreThanAskedForTheCoresOrTheItems) {
  // hardware_concurrency() may return 0 when the number is not known; one core is then assumed.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The smallest of the three limits wins: for at most 4 threads and 3 items, a machine with 2
  // cores gives 2 and one with 8 gives 3. No items give 0 threads, not 1.
  const struct {
    unsigned most;
    std::size_t items;
    unsigned expected;
  } rows[] = {
      {4, 0, 0},
      {4, 1, 1},
      {4, 3, std::min(3u, cores)},
      {4, 1000, std::min(4u, cores)},
      {1, 1000, 1},
      {1000, 1000, cores},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(threads_for(row.most, row.items), row.expected) << row.most << " " << row.items;
  }
}

TEST(ThreadPool, StartsThreadsInOrderUntilTheSystemRefuses) {
  constexpr unsigned COUNT = 5;
  // Goes one past COUNT, to a system that would allow more threads than are asked for.
  for (unsigned allowed = 0; allowed <= COUNT + 1; ++allowed) {
    SCOPED_TRACE(allowed);
    auto calls = std::make_shared<unsigned>(0);
    // The mutex and the set are declared outside the pool's block, so they outlive the threads
    // that use them.
    std::mutex mutex;
    std::set<unsigned> ran;
    {
      ThreadPool pool(COUNT, [&](unsigned index) {
        std::lock_guard lock(mutex);
        ran.insert(index);
      }, refusing_after(allowed, calls));
      const unsigned started = std::min(allowed, COUNT);
      EXPECT_EQ(pool.started(), started);
      EXPECT_EQ(pool.start_failure().has_value(), allowed < COUNT);
      // With 2 allowed there are 3 calls, two starts and the refusal; with 5 or 6 allowed there
      // are 5, as no more threads are wanted.
      EXPECT_EQ(*calls, std::min(allowed + 1, COUNT));  // no start tried after a refusal
      // Joined before the set is compared, since a thread that has started may not have recorded
      // its index yet.
      pool.join();
      std::set<unsigned> expected;
      for (unsigned i = 0; i < started; ++i) expected.insert(i);
      std::lock_guard lock(mutex);
      EXPECT_EQ(ran, expected);
    }
  }
}

TEST(ThreadPool, WaitForTellsWhetherEveryThreadHasEnded) {
  std::mutex mutex;
  std::condition_variable released_changed;
  bool released = false;
  ThreadPool pool(3, [&](unsigned) {
    std::unique_lock lock(mutex);
    released_changed.wait(lock, [&] { return released; });
  });
  ASSERT_EQ(pool.started(), 3u);
  // No thread can end while released is false, so this result does not depend on timing.
  EXPECT_FALSE(pool.wait_for(std::chrono::milliseconds(1)));  // all are held
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  released_changed.notify_all();
  // How long the threads take to end is not bounded, so a timeout only means asking again.
  while (!pool.wait_for(std::chrono::milliseconds(10))) {
  }
  // Once all have ended, a wait of no length still answers true.
  EXPECT_TRUE(pool.wait_for(std::chrono::milliseconds(0)));
  pool.join();
  pool.join();  // a second join does nothing
}

TEST(ThreadPool, NoThreadsMeansNothingToWaitFor) {
  bool ran = false;
  ThreadPool pool(0, [&](unsigned) { ran = true; });
  EXPECT_EQ(pool.started(), 0u);
  // No start was tried, so there is no refusal to report: starting nothing is not a failure.
  EXPECT_FALSE(pool.start_failure().has_value());
  EXPECT_TRUE(pool.wait_for(std::chrono::milliseconds(0)));
  pool.join();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quellan
