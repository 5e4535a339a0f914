#include "files/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <utility>

#include "files/os_error.hpp"

namespace quellan {

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

ThreadPool::ThreadPool(unsigned count, std::function<void(unsigned index)> body,
                       const ThreadStarter& start)
    : body_(std::move(body)) {
  threads_.reserve(count);
  for (unsigned index = 0; index < count; ++index) {
    {
      std::lock_guard lock(mutex_);
      ++running_;  // before the thread can end and count itself out
    }
    try {
      threads_.push_back(start([this, index] {
        body_(index);
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
      }));
    } catch (const std::exception& e) {
      // Usually std::system_error: the system has no thread to spare. Those
      // already running carry the work.
      std::lock_guard lock(mutex_);
      --running_;
      start_failure_ = e.what();
      break;
    }
  }
}

ThreadPool::~ThreadPool() { join(); }

bool ThreadPool::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void ThreadPool::join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

namespace {

// A failure to allocate ends the item's thread with an error, as any other
// failure does, rather than the process.
Result<void> run_item(const ItemWork& work, std::size_t item, unsigned thread) {
  try {
    return work(item, thread);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace

ShareOutcome share_items(unsigned threads, std::size_t items, const ItemWork& work,
                         const ShareOptions& options) {
  std::atomic<std::size_t> next{0};
  // One slot per thread, written only by its thread and read after the join.
  std::vector<Result<void>> outcomes(std::max(1u, threads));
  const auto take_items = [&](unsigned thread) {
    for (std::size_t item = next.fetch_add(1); item < items; item = next.fetch_add(1)) {
      if (Result<void> done = run_item(work, item, thread); !done) {
        outcomes[thread] = std::move(done);
        return;
      }
    }
  };

  ShareOutcome outcome;
  {
    ThreadPool pool(threads, take_items, options.start);
    outcome.start_failure = pool.start_failure();
    if (pool.started() == 0) {
      take_items(0);
    } else if (options.while_waiting) {
      while (!pool.wait_for(options.interval)) options.while_waiting();
    }
  }  // joined here, thread 0 first
  for (Result<void>& slot : outcomes) {
    if (!slot) {
      outcome.result = std::move(slot);
      break;
    }
  }
  return outcome;
}

unsigned threads_for(unsigned most, std::size_t items) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({most, cores, items}));
}

}  // namespace quellan
