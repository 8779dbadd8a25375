// What reading a picture from memory costs, measured in a child process (child_cost.h): the
// answer, the most heap held at once, the memory the read wrote at its peak and how much of
// its input it looked at. The input lies in pages that are unreadable until first touched, so
// that every page a reader looks at is counted; the memory written is the growth of the
// resident set's high-water mark. The readers' tables hold each file to such figures.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_cost.h"
#include "foundation/errors.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"
#include "text_sheets.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMI_READ_COST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMI_READ_COST_ASAN 1
#endif
#endif

namespace imagedoc_test {

using Bytes = std::vector<uint8_t>;

// Answers besides the code a reader threw.
inline constexpr int32_t kOpened = 0;
inline constexpr int32_t kNoImage = 1;      // null: the data does not hold up
inline constexpr int32_t kRefused = 2;      // the size check refused it
inline constexpr int32_t kWrongPixels = 3;  // opened, but not with the pixels expected

inline constexpr int32_t kA4Width = textsheets::kPageWidth, kA4Height = textsheets::kPageHeight;

struct ReadCost {
  bool finished = false;  // false: the child crashed, or ran past its time
  int32_t answer = -1;
  int64_t heapPeak = 0;  // bytes held at once
  int64_t written = 0;   // bytes of memory the read wrote, at its peak
  int64_t looked = 0;    // bytes of the input's pages it looked at
  int64_t freed = 0;     // bytes it freed (counted under the address sanitizer only)
};

using DataReader = std::unique_ptr<CPixMap> (*)(const uint8_t*, size_t, ImageSizeCheck, void*);

namespace detail {

inline uint8_t* gInput = nullptr;
inline size_t gInputSize = 0;
inline volatile sig_atomic_t gInputPages = 0;

// A page of the input touched for the first time: readable from now on, and counted.
inline void OnInputFault(int, siginfo_t* info, void*) {
  auto* at = static_cast<uint8_t*>(info->si_addr);
  if (at < gInput || at >= gInput + gInputSize) {
    signal(SIGSEGV, SIG_DFL);  // a real fault: the child dies of it
    return;
  }
  const auto page = reinterpret_cast<uintptr_t>(at) & ~uintptr_t{4095};
  mprotect(reinterpret_cast<void*>(page), 4096, PROT_READ);
  gInputPages = gInputPages + 1;
}

// Blocks freed while a read runs: the address sanitizer keeps them from reuse for a while (its
// quarantine), so what the read makes after them takes fresh memory.
inline std::atomic<bool> gCountFrees{false};
inline std::atomic<int64_t> gFreed{0};
#if LUMI_READ_COST_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
inline void IgnoreMalloc(const volatile void*, size_t) {}
inline void CountFree(const volatile void* p) {
  if (gCountFrees.load(std::memory_order_relaxed))
    gFreed.fetch_add(static_cast<int64_t>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}
inline void CountFrees() { __sanitizer_install_malloc_and_free_hooks(IgnoreMalloc, CountFree); }
inline constexpr bool kSanitizer = true;
#else
inline void CountFrees() {}
inline constexpr bool kSanitizer = false;
#endif

inline int64_t StatusKb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t v = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) v = std::atoll(line + n);
  std::fclose(f);
  return v;
}

// The converters' size check: the widest row of the depth, 32767 rows.
inline bool Limits(void* refused, int32_t width, int32_t height, int32_t depth) {
  if (width <= GetMaxRowPixels(depth) && height <= 0x7fff) return true;
  *static_cast<bool*>(refused) = true;
  return false;
}

}  // namespace detail

// What the address sanitizer adds to the memory a read writes: an eighth of every block made
// as shadow, and the blocks freed that wait in its quarantine (256 MB at most).
inline int64_t SanitizerWrites(const ReadCost& c) {
  return detail::kSanitizer ? c.heapPeak / 8 + std::min<int64_t>(c.freed, int64_t{256} << 20) : 0;
}

// An A4 page scanned at 600 dpi (4960 x 7016): forty lines of text in three families with
// paper grain and dust, as darkness (0 paper .. 255 ink); made once. Empty without the fonts.
inline const std::vector<uint8_t>& A4Page() {
  static const std::vector<uint8_t> page = [] {
    std::vector<uint8_t> d;
    if (!textsheets::CSheet::FontsThere(
            {textsheets::kDejaVuSans, textsheets::kLiberationSerif, textsheets::kNimbusRoman}))
      return d;
    const auto sheet = textsheets::ScannedPage(40);
    d.assign(sheet->darkness.begin(), sheet->darkness.begin() + size_t{kA4Width} * kA4Height);
    return d;
  }();
  return page;
}

// Whether an 8-bit image is the A4 page's darkness, pixel for pixel or (`averageOff`) within
// that many levels on average, as a lossy codec gives it back.
inline bool ShowsA4Darkness(const CPixMap& image, int64_t averageOff = 0) {
  if (image.Width() != kA4Width || image.Height() != kA4Height || image.GetDepth() != 8) return false;
  int64_t off = 0;
  for (int32_t y = 0; y < kA4Height; ++y) {
    const uint8_t* row = image.RowAddress(y);
    const uint8_t* page = A4Page().data() + static_cast<size_t>(y) * kA4Width;
    for (int32_t x = 0; x < kA4Width; ++x) off += std::abs(row[x] - page[x]);
  }
  return off <= averageOff * kA4Width * kA4Height;
}

// Reads `data` with `read` under the converters' size check in a child; `check` judges the
// pixels of what opened, after the figures are taken.
inline ReadCost CostOfReading(DataReader read, const Bytes& data,
                              const std::function<bool(const CPixMap&)>& check = {}) {
  auto* figures = static_cast<ReadCost*>(
      mmap(nullptr, sizeof(ReadCost), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (figures == MAP_FAILED) return {};
  *figures = ReadCost{};
  const lumitest::ChildCost cost = lumitest::CostInChild(
      [&]() -> int32_t {
        using namespace detail;
        gInputSize = (data.size() + 4095) / 4096 * 4096;
        gInput = static_cast<uint8_t*>(mmap(nullptr, std::max<size_t>(gInputSize, 4096),
                                            PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (gInput == MAP_FAILED) return -1;
        if (!data.empty()) std::memcpy(gInput, data.data(), data.size());
        mprotect(gInput, gInputSize, PROT_NONE);
        struct sigaction onFault = {};
        onFault.sa_sigaction = OnInputFault;
        onFault.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &onFault, nullptr);
        FILE* reset = std::fopen("/proc/self/clear_refs", "w");
        if (!reset || std::fputs("5", reset) < 0 || std::fclose(reset) != 0) return -1;
        CountFrees();
        const int64_t before = StatusKb("VmRSS:");
        bool refused = false;
        std::unique_ptr<CPixMap> image;
        int32_t answer = kOpened;
        gCountFrees = true;
        try {
          image = read(gInput, data.size(), Limits, &refused);
          if (!image) answer = refused ? kRefused : kNoImage;
        } catch (const CodedError& e) {
          answer = e.Code();
        }
        gCountFrees = false;
        figures->written = (StatusKb("VmHWM:") - before) * 1024;
        figures->heapPeak = lumitest::HeapPeak();
        figures->looked = std::min<int64_t>(int64_t{gInputPages} * 4096, static_cast<int64_t>(data.size()));
        figures->freed = gFreed;
        if (image && check && !check(*image)) answer = kWrongPixels;
        return answer;
      },
      120);
  ReadCost out = *figures;
  munmap(figures, sizeof(ReadCost));
  out.finished = cost.finished;
  out.answer = cost.result;
  return out;
}

inline std::string Describe(const ReadCost& c) {
  char text[200];
  std::snprintf(text, sizeof text,
                "answer %d, heap %.1f MB, written %.1f MB, looked at %.1f KB, freed %.1f MB", c.answer,
                c.heapPeak / 1048576.0, c.written / 1048576.0, c.looked / 1024.0, c.freed / 1048576.0);
  return text;
}

// A row of a reader's table: what reading a file must answer, and what it may cost besides
// its own data (which it may hold and copy once): the most heap, the most memory written and
// the most of the input looked at (0: all of it).
struct Expected {
  int32_t answer;
  int64_t heap;
  int64_t written;
  int64_t looked = 0;
};

inline void ExpectCost(const ReadCost& cost, const Expected& want, size_t fileSize, const std::string& what) {
  // The allocator's and the libraries' own small state, and pages the allocator touches on
  // first use.
  constexpr int64_t kHeapSlack = 2 << 20, kWrittenSlack = 8 << 20;
  const auto data = static_cast<int64_t>(fileSize);
  ASSERT_TRUE(cost.finished) << what;
  EXPECT_EQ(cost.answer, want.answer) << what << ": " << Describe(cost);
  EXPECT_LE(cost.heapPeak, want.heap + data + kHeapSlack) << what << ": " << Describe(cost);
  EXPECT_LE(cost.written, want.written + data + kWrittenSlack + SanitizerWrites(cost))
      << what << ": " << Describe(cost);
  EXPECT_LE(cost.looked, want.looked ? want.looked : data) << what << ": " << Describe(cost);
}

// A file of a reader's table, what reading it must answer and cost, and (`pixels`) what it
// must show when it opens. Rows of the A4 page say so.
struct ReadRow {
  std::string what;
  std::function<Bytes()> make;
  Expected want;
  std::function<bool(const CPixMap&)> pixels = {};
  bool page = false;
};

// Reads every row's file in a child and holds it to its row. Without the fonts of the A4
// page its rows are left out and the test is marked skipped.
inline void ExpectReads(DataReader read, const std::vector<ReadRow>& rows) {
  const bool page = !A4Page().empty();
  for (const ReadRow& row : rows) {
    if (row.page && !page) continue;
    const Bytes file = row.make();
    ASSERT_FALSE(file.empty()) << row.what;
    ExpectCost(CostOfReading(read, file, row.pixels), row.want, file.size(), row.what);
  }
  if (!page) GTEST_SKIP() << "the fonts of the A4 page are missing: its rows were not read";
}

}  // namespace imagedoc_test
