// Replays a fuzz target's corpus, then feeds it deterministic mutations of the corpus files:
// bit flips, truncations, byte runs, inserted and duplicated chunks and boundary values. The
// run is repeatable, so a finding in CI can be reproduced with the same binary and corpus.
// Usage: fuzz_<name> <corpus folder or file>...   (LUMI_FUZZ_RUNS sets the mutation count)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Run(const Bytes& b) {
  // A copy of exactly the input's size lets AddressSanitizer catch reads past its end.
  uint8_t* data = new uint8_t[b.size() ? b.size() : 1];
  std::copy(b.begin(), b.end(), data);
  LLVMFuzzerTestOneInput(data, b.size());
  delete[] data;
}

Bytes Mutate(const Bytes& src, std::mt19937& rng) {
  Bytes b = src;
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits; ++e) {
    switch (pick(7)) {
      case 0:  // flip one bit
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:  // truncate
        b.resize(pick(b.size() + 1));
        break;
      case 2: {  // overwrite with a boundary value
        static const uint8_t kVals[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff};
        if (!b.empty()) b[pick(b.size())] = kVals[pick(sizeof kVals)];
        break;
      }
      case 3: {  // 32-bit boundary value in either byte order
        static const uint32_t kWords[] = {0, 1, 0x7fffffff, 0x80000000u, 0xffffffffu, 0xffff, 0x10000};
        if (b.size() >= 4) {
          size_t at = pick(b.size() - 3);
          uint32_t w = kWords[pick(sizeof kWords / sizeof kWords[0])];
          bool big = pick(2);
          for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (big ? 24 - 8 * i : 8 * i));
        }
        break;
      }
      case 4: {  // insert random bytes
        size_t at = pick(b.size() + 1), n = 1 + pick(16);
        Bytes ins(n);
        for (auto& x : ins) x = static_cast<uint8_t>(rng());
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
        break;
      }
      case 5: {  // duplicate a chunk
        if (b.empty()) break;
        size_t from = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - from));
        size_t at = pick(b.size() + 1);
        Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
        break;
      }
      default: {  // erase a chunk
        if (b.empty()) break;
        size_t from = pick(b.size()), n = 1 + pick(std::min<size_t>(64, b.size() - from));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) corpus.push_back(ReadAll(f));
    } else if (fs::is_regular_file(p)) {
      corpus.push_back(ReadAll(p));
    }
  }
  if (corpus.empty()) corpus.push_back({});

  for (const auto& b : corpus) Run(b);

  long runs = 2000;
  if (const char* s = std::getenv("LUMI_FUZZ_RUNS"); s && *s) runs = std::strtol(s, nullptr, 10);
  std::mt19937 rng(20261212);
  for (long r = 0; r < runs; ++r) Run(Mutate(corpus[static_cast<size_t>(r) % corpus.size()], rng));
  // Plain random inputs too, for readers whose corpus is all valid.
  for (long r = 0; r < runs / 10; ++r) {
    Bytes b(std::uniform_int_distribution<size_t>(0, 256)(rng));
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    Run(b);
  }
  std::printf("%zu corpus inputs and %ld mutations ran clean\n", corpus.size(), runs + runs / 10);
  return 0;
}
