// Download of the chunks no local source supplied: fetched on
// DOWNLOAD_THREADS threads, decoded, checked against their length and id,
// and handed on while still in memory.
//
// Each thread has one request in flight and waits for its whole body, so the
// threads are what keeps a long, fast link full: at 200 Mbit/s and 300 ms of
// round trip 7.5 MB are in flight, more than eight 1 MiB requests carry.
// What they hold is bounded by bytes (IN_FLIGHT_BYTES) and decoding by
// DECODE_BUFFERS, not by the thread count alone.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "files/decompress.hpp"
#include "install/fetcher.hpp"
#include "install/progress.hpp"
#include "patch/src/error.hpp"
#include "patch/src/manifest.hpp"

namespace quellan {

inline constexpr unsigned DOWNLOAD_THREADS = 16;
// Chunk bytes (by the manifest's sizes) the threads may hold at once, from
// the request to the hand-off: each chunk is held at most twice over (its
// payload and its content) while it is decoded.
inline constexpr std::uint64_t IN_FLIGHT_BYTES = 32ull << 20;
// Chunks decoded at once; each buffer keeps up to a chunk's size.
inline constexpr unsigned DECODE_BUFFERS = 8;

// The verified content of `chunk` from its payload as fetched: the payload
// decoded into `buffer` (reused from chunk to chunk), then checked for the
// chunk's length and id (length first). No chunk is ever longer than
// MAX_CHUNK_SIZE, so decoding never produces more than that (plus the one
// byte that shows an overrun), whatever `size` the manifest claims. Fails
// with the decoder's error, or "chunk {} arrived corrupted" for a wrong
// length or id. The bytes returned live in `buffer`.
[[nodiscard]] Result<std::span<const std::uint8_t>> decode_chunk(std::span<const std::uint8_t> payload,
                                                                 const ChunkRef& chunk, DecodeBuffer& buffer);

// Takes chunk `item`'s verified bytes, valid during the call only; called
// from the download threads, several at once.
using ChunkReceiver = std::function<Result<void>(std::size_t item, std::span<const std::uint8_t> bytes)>;

// Downloads every chunk of `chunks` (each hash once), in list order as far
// as the threads keep an order, and hands each one's verified bytes to
// `receive`. After each chunk received the progress sink gets (bytes done
// so far, total). Returns once all threads have ended: success, or the
// error of the lowest-numbered thread that failed (a failure of `receive`
// counts as the thread's). A failing thread takes no more chunks; the
// others go on, so everything that can be fetched is received. When the
// system cannot start all threads, those that did start (or the calling
// thread) do the work, and the call then fails with "failed to start a
// download thread: {}" unless one of them failed first.
[[nodiscard]] Result<void> download_chunks(std::span<const ChunkRef* const> chunks, const Fetcher& fetcher,
                                           const ProgressSink& progress, std::uint64_t total,
                                           const ChunkReceiver& receive);

}  // namespace quellan
