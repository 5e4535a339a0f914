// The easy handles of one HttpClient. A request takes one (an idle one, or a
// new one) and gives it back when done, so no handle is ever used by two
// threads at once; every handle joins one share handle, so all of them use
// one connection pool, DNS cache and TLS session cache.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace quellan {

class HttpHandlePool {
 public:
  // Gives a new easy handle the client's fixed settings.
  using Configure = std::function<void(CURL* handle)>;

  // Makes the share handle; ready() tells whether curl managed to.
  explicit HttpHandlePool(Configure configure);
  ~HttpHandlePool();
  HttpHandlePool(const HttpHandlePool&) = delete;
  HttpHandlePool& operator=(const HttpHandlePool&) = delete;

  [[nodiscard]] bool ready() const { return share_ != nullptr; }

  // An idle handle, or a new configured one; nullptr when curl is out of
  // memory. Safe to call from several threads at once.
  [[nodiscard]] CURL* take();

  // Returns a handle from take() to the idle ones. It must no longer point
  // into the finished request (error buffer, callback data).
  void give_back(CURL* handle);

 private:
  static void lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* user);
  static void unlock(CURL* handle, curl_lock_data data, void* user);

  Configure configure_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
  std::mutex idle_lock_;
  std::vector<CURL*> idle_;
};

}  // namespace quellan
