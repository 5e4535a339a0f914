// A fixed number of threads started together and joined together, for work
// that several threads share out among themselves. Nothing here throws: a
// thread the system cannot start is reported as text, and the work still gets
// done by the threads that did start (or by the calling thread).
//
// Two shapes:
//   share_items  items 0..n-1 shared out by one atomic counter, one result
//                slot per thread, the failure of the lowest-numbered thread
//                wins. For work known up front (downloads, checks of files).
//   ThreadPool   the threads alone, each running body(index) until it returns;
//                the caller supplies what they share (for instance a bounded
//                queue that a producer fills) and may do its own work, such as
//                reporting progress, while it waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patch/src/error.hpp"

namespace quellan {

// Starts a thread running `body`, or throws std::system_error as std::thread's
// constructor does when the system cannot start one. Tests pass a starter
// that fails on purpose.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// The system's way: a std::thread.
[[nodiscard]] std::thread start_system_thread(std::function<void()> body);

// Threads numbered 0..count-1 in start order, each running body(its number)
// once. The destructor joins them.
class ThreadPool {
 public:
  // Starts the threads in order. The first that cannot be started ends the
  // starting: threads 0..started()-1 run, the others never do, and
  // start_failure() holds the system's text. A count of 0 starts nothing.
  ThreadPool(unsigned count, std::function<void(unsigned index)> body,
             const ThreadStarter& start = start_system_thread);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  [[nodiscard]] unsigned started() const { return static_cast<unsigned>(threads_.size()); }
  [[nodiscard]] const std::optional<std::string>& start_failure() const { return start_failure_; }

  // Waits until every started thread has ended, or `timeout` has passed;
  // true once they all have. A caller that reports progress meanwhile wakes
  // as soon as the work is done instead of sleeping out its interval.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout);

  // Waits for every started thread and joins them, 0 first. Later calls do nothing.
  void join();

 private:
  std::function<void(unsigned)> body_;
  std::vector<std::thread> threads_;
  std::optional<std::string> start_failure_;
  std::mutex mutex_;  // guards running_
  std::condition_variable ended_;
  unsigned running_ = 0;
};

// How many threads to share `items` out among for work that keeps a
// processor busy: at most `most`, and no more than the machine's cores or the
// items themselves (0 for no items).
[[nodiscard]] unsigned threads_for(unsigned most, std::size_t items);

// One item's work, done on thread number `thread`. A failure ends that
// thread's share of the items.
using ItemWork = std::function<Result<void>(std::size_t item, unsigned thread)>;

struct ShareOptions {
  // Called on the calling thread every `interval` while the threads work (to
  // show progress, say); never when the calling thread does the work itself.
  std::function<void()> while_waiting;
  std::chrono::milliseconds interval{100};
  ThreadStarter start = start_system_thread;
};

struct ShareOutcome {
  // Success, or the failure of the lowest-numbered thread that failed; the
  // failures of higher-numbered threads are dropped.
  Result<void> result;
  // Why fewer threads ran than were asked for (the system's text). The items
  // were shared among those that did start all the same.
  std::optional<std::string> start_failure;
};

// Shares items 0..items-1 out among `threads` threads. Each thread takes the
// next item from one atomic counter (the only state they share besides the
// caller's own), so every item is taken at most once; a thread whose work
// fails takes no further item, while the others go on until none is left.
// Returns once every thread has ended, joined in order. When no thread at all
// can be started, or `threads` is 0, the calling thread does every item itself
// as thread 0.
[[nodiscard]] ShareOutcome share_items(unsigned threads, std::size_t items, const ItemWork& work,
                                       const ShareOptions& options = {});

}  // namespace quellan
