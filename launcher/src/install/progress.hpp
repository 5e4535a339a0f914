// ProgressSink: how the engine tells the update worker how far a download has
// come, as (bytes done, bytes total) of uncompressed chunk content.
//
// The engine calls it once with (0, total) before the first chunk request,
// then once per staged chunk with the running sum, from up to eight download
// threads at once and in no particular order; the sink must therefore be safe
// for concurrent calls. It is lent to the engine by reference for one run.
#pragma once

#include <cstdint>
#include <functional>

namespace quellan {

using ProgressSink = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace quellan
