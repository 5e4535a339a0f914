// parse_manifest throughput on a generated manifest of 10,000 files, written
// by write_manifest as the publisher writes it. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "patch/src/manifest.hpp"
#include "patch/src/manifest_json.hpp"
#include "patch/src/manifest_writer.hpp"

namespace {

std::string hex_id(std::mt19937_64& random) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string id(64, '0');
  // One draw per digit; 16 divides the generator's 2^64 values evenly, so each digit is equally
  // likely.
  for (char& c : id) c = HEX[random() % 16];
  return id;
}

// Mostly small files of one chunk, some large ones of many (about 1 MiB per
// chunk), a few empty ones.
quellan::FileEntry generated_file(std::mt19937_64& random, std::size_t index) {
  quellan::FileEntry entry;
  char path[96];
  // The full index in the name keeps paths distinct while 97 folders share the files: index 100
  // gives data/pack_003/asset_00100.bin.
  std::snprintf(path, sizeof path, "data/pack_%03zu/asset_%05zu.%s", index % 97, index,
                index % 3 == 0 ? "pak" : "bin");
  entry.path = path;
  entry.hash = hex_id(random);
  const std::uint64_t bucket = random() % 100;
  // Of 100 buckets, 2 give empty files, 88 give 1 to 400,000 bytes and 10 give anything below
  // 200,000,000.
  entry.size = bucket < 2 ? 0 : bucket < 90 ? random() % 400'000 + 1 : random() % 200'000'000;
  entry.executable = index % 1000 == 0;
  // Rounds down and adds one: 400,000 bytes give 1 chunk, 3,000,000 give 3.
  const std::uint64_t chunks = entry.size == 0 ? 0 : entry.size / 1'048'576 + 1;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    entry.chunks.push_back(quellan::ChunkRef{hex_id(random), random() % 4'194'304 + 1});
  }
  return entry;
}

std::string generated_manifest(std::size_t files) {
  std::mt19937_64 random(7);
  quellan::Manifest manifest;
  manifest.version = "2024.05.01-build.1234";
  manifest.launcher = generated_file(random, 0);
  // Index 0 is used again for the first game file, so the launcher's generated path is replaced to
  // avoid a duplicate.
  manifest.launcher.path = "quellan-launcher.exe";
  for (std::size_t i = 0; i < files; ++i) manifest.game.push_back(generated_file(random, i));
  // Needs at least one file, since front() on an empty list is undefined. That file has index 0,
  // so it is marked executable.
  manifest.executable = manifest.game.front().path;
  return quellan::write_manifest(manifest);
}

void BM_ParseManifest(benchmark::State& state) {
  const std::string document = generated_manifest(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    quellan::Result<quellan::Manifest> manifest = quellan::parse_manifest(document);
    if (!manifest.ok()) {
      state.SkipWithError("the generated manifest does not parse");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
  state.counters["document_MB"] = static_cast<double>(document.size()) / 1e6;
  // The value is for one document; the flag makes the library multiply it by the iterations and
  // divide by the time.
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(document.size()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseManifest)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
