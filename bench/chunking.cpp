// Throughput of the chunk rule and of chunk ids over 256 MiB of seeded random
// bytes, on one thread. Read bytes_per_second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "patch/src/chunk/chunk_id.hpp"
#include "patch/src/chunk/fastcdc.hpp"

namespace {

// A multiple of 8, so the eight-byte steps in random_buffer end exactly at the last byte and never
// write past it.
constexpr std::size_t BUFFER_SIZE = std::size_t{256} << 20;

// Filled once, on the first call, then shared by both benchmarks. Each fetches it before its timed
// loop, so the fill is not measured, and the fixed seed gives the same bytes on every run.
const std::vector<std::uint8_t>& random_buffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> bytes(BUFFER_SIZE);
    std::mt19937_64 generator(20240601);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      std::uint64_t word = generator();
      for (std::size_t j = 0; j < 8; ++j, word >>= 8) {
        // Shifting takes the lowest byte first, so the content does not depend on the host's byte
        // order.
        bytes[i + j] = static_cast<std::uint8_t>(word);
      }
    }
    return bytes;
  }();
  return buffer;
}

void split_chunks_throughput(benchmark::State& state) {
  const std::span<const std::uint8_t> bytes = random_buffer();
  for (auto _ : state) {
    std::uint64_t cuts = 0;
    for (const quellan::ChunkCut cut : quellan::split_chunks(bytes)) {
      benchmark::DoNotOptimize(cut);
      ++cuts;
    }
    // Assigned, not added up: it shows the cuts of one pass, however many iterations run.
    state.counters["cuts"] = static_cast<double>(cuts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(split_chunks_throughput)->Unit(benchmark::kMillisecond)->UseRealTime();

void chunk_id_throughput(benchmark::State& state) {
  const std::span<const std::uint8_t> bytes = random_buffer();
  for (auto _ : state) {
    std::string id = quellan::chunk_id(bytes);
    benchmark::DoNotOptimize(id);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(chunk_id_throughput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
