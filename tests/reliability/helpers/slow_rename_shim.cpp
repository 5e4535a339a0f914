// A slow rename, for a program started with LD_PRELOAD pointing at this
// library: a rename whose source is a file named QUELLAN_SLOW_RENAME_NAME
// first waits QUELLAN_SLOW_RENAME_MS milliseconds, as behind a slow disk.
// The crash torture holds a launcher this way in moments that pass too
// quickly to be hit otherwise (its new executable's ".part" file before the
// rename, the new executable complete beside the running one before the
// swap), so a kill lands there every time.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "shim_calls.hpp"

namespace {

using quellan::shim::next;

struct Settings {
  std::string_view name;
  std::chrono::milliseconds wait{0};
};

const Settings& settings() {
  static const Settings loaded = [] {
    Settings s;
    const char* name = std::getenv("QUELLAN_SLOW_RENAME_NAME");
    const char* ms = std::getenv("QUELLAN_SLOW_RENAME_MS");
    if (name == nullptr || ms == nullptr) return s;
    s.name = name;
    s.wait = std::chrono::milliseconds(std::atoll(ms));
    return s;
  }();
  return loaded;
}

void wait_if_named(const char* path) {
  const Settings& s = settings();
  if (s.name.empty() || path == nullptr) return;
  const std::string_view whole(path);
  const auto slash = whole.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
  if (name == s.name) std::this_thread::sleep_for(s.wait);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  wait_if_named(from);
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  wait_if_named(from);
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  wait_if_named(from);
  return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      from_dir, from, to_dir, to, flags);
}

}  // extern "C"
