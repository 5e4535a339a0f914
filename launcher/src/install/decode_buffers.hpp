// DecodeBuffers: a fixed set of decode buffers shared by the download
// threads. There are more download threads than buffers (most of them wait
// on the network), so at most `count` chunks are decoded at once and the
// memory the buffers keep between chunks stays bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "files/decompress.hpp"

namespace quellan {

class DecodeBuffers {
 public:
  explicit DecodeBuffers(std::size_t count);

  // One buffer, held until the Lease goes; waits while all are lent out.
  class Lease {
   public:
    Lease(DecodeBuffers& owner, std::unique_ptr<DecodeBuffer> buffer)
        : owner_(owner), buffer_(std::move(buffer)) {}
    ~Lease() { owner_.give_back(std::move(buffer_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    [[nodiscard]] DecodeBuffer& buffer() { return *buffer_; }

   private:
    DecodeBuffers& owner_;
    std::unique_ptr<DecodeBuffer> buffer_;
  };

  [[nodiscard]] Lease lend();

 private:
  void give_back(std::unique_ptr<DecodeBuffer> buffer);

  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<DecodeBuffer>> idle_;
};

}  // namespace quellan
