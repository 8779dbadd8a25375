// Byte files: the 64 KB buffered file against stdio with a 64 KB buffer on a 50 MB file
// (sequential small reads and random seeks); PackBits pack and unpack of scan rows against
// libtiff's PackBits codec on the same rows.
#include <tiffio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/ttf_file.h"
#include "platform/core/file.h"

namespace {

constexpr int64_t kFileBytes = 50 * 1024 * 1024;

// One 50 MB file of random bytes for the whole run, removed at exit.
class BigFile {
public:
  BigFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumibench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    path_ = dir_ + "/big.bin";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::mt19937 rng(1);
    std::vector<uint32_t> block(1 << 16);
    for (int64_t done = 0; done < kFileBytes; done += static_cast<int64_t>(block.size() * 4)) {
      for (auto& w : block) w = rng();
      std::fwrite(block.data(), 4, block.size(), f);
    }
    std::fclose(f);
  }
  ~BigFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

private:
  std::string dir_, path_;
};

const BigFile& File50() {
  static BigFile f;
  return f;
}

std::vector<int32_t> SeekTargets() {
  std::mt19937 rng(2);
  std::vector<int32_t> v(20000);
  for (auto& p : v) p = static_cast<int32_t>(rng() % (kFileBytes - 64));
  return v;
}

void BM_FileSequentialReads_Ours(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::string& path = File50().path();
  std::vector<uint8_t> buf(static_cast<size_t>(n));
  for (auto _ : state) {
    TTF_FILE_BUFFERED f(path, plat::RtOpen::kBinary);
    uint64_t sum = 0;
    while (f.Read(buf.data(), n) == n) sum += buf[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_FileSequentialReads_Ours)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FileSequentialReads_Stdio(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string& path = File50().path();
  std::vector<uint8_t> buf(n);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::setvbuf(f, nullptr, _IOFBF, 65536);
    uint64_t sum = 0;
    while (std::fread(buf.data(), 1, n, f) == n) sum += buf[0];
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_FileSequentialReads_Stdio)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FileRandomSeeks_Ours(benchmark::State& state) {
  const auto targets = SeekTargets();
  TTF_FILE_BUFFERED f(File50().path(), plat::RtOpen::kBinary);
  uint8_t buf[16];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int32_t p : targets) {
      f.Seek(p, 0);
      f.Read(buf, sizeof buf);
      sum += buf[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}
BENCHMARK(BM_FileRandomSeeks_Ours)->Unit(benchmark::kMillisecond);

void BM_FileRandomSeeks_Stdio(benchmark::State& state) {
  const auto targets = SeekTargets();
  std::FILE* f = std::fopen(File50().path().c_str(), "rb");
  std::setvbuf(f, nullptr, _IOFBF, 65536);
  uint8_t buf[16];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int32_t p : targets) {
      std::fseek(f, p, SEEK_SET);
      std::fread(buf, 1, sizeof buf, f);
      sum += buf[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}
BENCHMARK(BM_FileRandomSeeks_Stdio)->Unit(benchmark::kMillisecond);

}  // namespace
