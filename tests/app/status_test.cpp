/*
 * Checks that SharedStatus hands out and replaces its value as a unit, first on one thread and
 * then with several writers racing a reader. Tests look at the value through a function passed to
 * read, and copy it out when they need it afterwards. The concurrent test writes only values whose
 * parts agree with each other, so a half-replaced one can be recognised.
 */
#include "app/status.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quellan {
namespace {

// Returns a copy, so the comparison happens after read has returned and does not depend on a
// reference into the shared value.
Status current(const SharedStatus& status) {
  return status.read([](const Status& s) { return s; });
}

TEST(SharedStatus, HoldsTheInitialValueUntilReplacedWhole) {
  SharedStatus status(Checking{});
  EXPECT_EQ(current(status), Status(Checking{}));

  status.replace(Downloading{5, 10});
  EXPECT_EQ(current(status), Status(Downloading{5, 10}));
  status.replace(Failed{"no home directory to install into"});
  EXPECT_EQ(current(status), Status(Failed{"no home directory to install into"}));
  status.replace(UpToDate{"/games/quellan/quellan"});
  EXPECT_EQ(current(status), Status(UpToDate{"/games/quellan/quellan"}));
  status.replace(Checking{});
  EXPECT_EQ(current(status), Status(Checking{}));
}

TEST(SharedStatus, ReadReturnsWhatTheFunctionComputes) {
  SharedStatus status(Downloading{3, 4});
  const std::uint64_t done =
      status.read([](const Status& s) { return std::get<Downloading>(s).done; });
  EXPECT_EQ(done, 3u);
}

// Writers on several threads replace the value while a reader looks at it:
// every value read is one that was written whole (run under TSan as well).
TEST(SharedStatus, ConcurrentWritersAndReadersSeeWholeValues) {
  auto status = std::make_shared<SharedStatus>(Checking{});
  constexpr int WRITERS = 4;
  constexpr std::uint64_t WRITES = 2000;
  std::atomic<bool> stop{false};
  // Counted on the reader thread and checked after the join, so a torn value does not stop the
  // race early.
  std::atomic<int> torn{0};

  std::thread reader([status, &stop, &torn] {
    while (!stop) {
      status->read([&torn](const Status& s) {
        if (const auto* d = std::get_if<Downloading>(&s); d != nullptr && d->done != d->total) ++torn;
        if (const auto* f = std::get_if<Failed>(&s); f != nullptr && f->message != std::string(f->message.size(), 'x')) ++torn;
      });
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < WRITERS; ++w) {
    writers.emplace_back([status] {
      for (std::uint64_t i = 1; i <= WRITES; ++i) {
        if (i % 3 == 0) {
          // The length varies from 20 to 116, for example 23 at i = 3, so replacements keep
          // changing the string's size. A message holding anything but 'x' would show a mixed or
          // stale buffer.
          status->replace(Failed{std::string(i % 97 + 20, 'x')});
        } else {
          status->replace(Downloading{i, i});
        }
      }
    });
  }
  // The reader is stopped only after every writer has finished, so it keeps reading throughout
  // their writes.
  for (std::thread& writer : writers) writer.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  status->replace(Checking{});
  EXPECT_EQ(current(*status), Status(Checking{}));
}

}  // namespace
}  // namespace quellan
