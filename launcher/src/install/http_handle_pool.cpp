/*
 * Keeps finished easy handles for reuse and links them through one share handle, whose data curl
 * guards by calling lock() and unlock() here. curl holds this object's address for those calls, so
 * the pool must stay in place.
 */
#include "install/http_handle_pool.hpp"

#include <utility>

namespace quellan {

HttpHandlePool::HttpHandlePool(Configure configure) : configure_(std::move(configure)) {
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpHandlePool::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpHandlePool::unlock);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// Frees idle handles only, so those taken must have been given back by now.
HttpHandlePool::~HttpHandlePool() {
  // Every handle leaves the share before the share goes.
  for (CURL* handle : idle_) curl_easy_cleanup(handle);
  if (share_ != nullptr) curl_share_cleanup(share_);
}

void HttpHandlePool::lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/,
                          void* user) {
  // One mutex per kind of shared data; the access mode is ignored, so readers exclude each other
  // too.
  static_cast<HttpHandlePool*>(user)->share_locks_[static_cast<std::size_t>(data)].lock();
}

void HttpHandlePool::unlock(CURL* /*handle*/, curl_lock_data data, void* user) {
  static_cast<HttpHandlePool*>(user)->share_locks_[static_cast<std::size_t>(data)].unlock();
}

CURL* HttpHandlePool::take() {
  {
    // The guard ends with this block, so making a new handle does not hold up other threads.
    const std::lock_guard guard(idle_lock_);
    if (!idle_.empty()) {
      CURL* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return nullptr;
  curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  configure_(handle);
  return handle;
}

void HttpHandlePool::give_back(CURL* handle) {
  const std::lock_guard guard(idle_lock_);
  idle_.push_back(handle);
}

}  // namespace quellan
