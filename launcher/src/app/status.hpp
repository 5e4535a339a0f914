// What the launcher window shows, and the one cell through which the window
// and the update runs share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quellan {

// A run has started and has not reported any download progress yet.
struct Checking {
  friend bool operator==(const Checking&, const Checking&) = default;
};

// Chunks are being fetched: `done` of `total` bytes, exactly as the engine
// reports them (never checked or scaled here; `done` may exceed `total`).
struct Downloading {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const Downloading&, const Downloading&) = default;
};

// The installation matches the site; `game_exe` is what "Play" starts.
struct UpToDate {
  std::filesystem::path game_exe;
  friend bool operator==(const UpToDate&, const UpToDate&) = default;
};

// A run or a game start failed; `message` is the player's one line.
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};

// Always replaced whole: nobody edits a field of the current value in place.
using Status = std::variant<Checking, Downloading, UpToDate, Failed>;

// One Status behind one mutex (the status lock), shared by std::shared_ptr
// between the window and every update run. The lock is held only to replace
// or read the value; no reference to the value ever leaves the lock, so
// callers copy out what they need inside `read`.
class SharedStatus {
 public:
  explicit SharedStatus(Status initial) : value_(std::move(initial)) {}

  SharedStatus(const SharedStatus&) = delete;
  SharedStatus& operator=(const SharedStatus&) = delete;

  // Puts `next` in place of the current value. The old value is destroyed
  // after the lock is released, so freeing a long message never delays a frame.
  void replace(Status next) {
    std::lock_guard lock(mutex_);
    value_.swap(next);
  }

  // Calls `f(const Status&)` under the lock and returns its result. `f` must
  // only look at the value (no I/O, no repaint requests, no other locks) and
  // must not keep a reference to it.
  template <class F>
  auto read(F&& f) const -> std::invoke_result_t<F, const Status&> {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }

 private:
  mutable std::mutex mutex_;
  Status value_;
};

}  // namespace quellan
