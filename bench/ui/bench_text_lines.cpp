// The line reader over 50 MB of mixed line ends from a memory stream, against glibc's getline
// over the same bytes that also splits at CR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "foundation/lhandlestream.h"
#include "ui/text_services.h"

namespace {

const std::string& MixedText() {
  // Built on the first call and then shared by both benchmarks. The fixed seed gives both the same
  // bytes, and a piece has at least one letter, so no line is empty. The last piece can carry the
  // text at most 81 bytes past 50 << 20.
  static const std::string text = [] {
    std::mt19937 random(50);
    const char* ends[] = {"\n", "\r", "\r\n", "\n\r"};
    std::string s;
    s.reserve(50u << 20);
    while (s.size() < (50u << 20)) {
      const size_t length = 1 + random() % 80;
      for (size_t i = 0; i < length; ++i) s += static_cast<char>('a' + random() % 26);
      s += ends[random() % 4];
    }
    return s;
  }();
  return text;
}

int32_t CountLine(char*, int32_t, int32_t, LineCallbackSlot*, void* user) {
  ++*static_cast<int64_t*>(user);
  return 0;
}

void BM_ReadLines_Ours(benchmark::State& state) {
  const std::string& text = MixedText();
  LHandleStream stream;
  stream.WriteRaw(text.data(), static_cast<int32_t>(text.size()));
  int64_t lines = 0;
  for (auto _ : state) {
    stream.SetPosition(0, kStreamFromStart);
    LineCallbackSlot slot{CountLine};
    // Cleared for each pass, so the counter reports the lines of one pass and not their sum.
    lines = 0;
    ReadLines(stream, &slot, &lines, nullptr);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLines_Ours)->Unit(benchmark::kMillisecond);

void BM_ReadLines_Getline(benchmark::State& state) {
  // A copy, because fmemopen takes a pointer to non-const memory.
  std::string text = MixedText();
  int64_t lines = 0;
  for (auto _ : state) {
    FILE* f = fmemopen(text.data(), text.size(), "r");
    char* line = nullptr;
    size_t room = 0;
    lines = 0;
    for (ssize_t n; (n = getline(&line, &room, f)) > 0;) {
      // Pieces between CRs are lines too.
      for (const char* p = line; p < line + n;) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(line + n - p)));
        const char* end = cr ? cr : line + n;
        // Empty pieces come from two-byte ends and are not counted: "ab\r\n" gives "ab" and then a
        // bare LF, and after "ab\n\r" the next getline starts with the CR. "ab\rcd\n" counts as
        // two.
        if (end > p && *p != '\n') ++lines;
        p = end + 1;
      }
    }
    // getline allocated this buffer and grew it as needed; the next pass starts again from null.
    std::free(line);
    std::fclose(f);
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadLines_Getline)->Unit(benchmark::kMillisecond);

}  // namespace
