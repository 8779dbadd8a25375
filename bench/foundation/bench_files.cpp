// Byte files: the 64 KB buffered file against stdio with a 64 KB buffer on a 50 MB file
// (sequential small reads and random seeks), stdio both with its locking calls and with the
// unlocked ones (fread_unlocked; the file is never shared between threads here); PackBits pack and unpack of scan rows against
// libtiff's PackBits codec on the same rows.
#include <tiffio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/data_packer.h"
#include "foundation/lhandlestream.h"
#include "foundation/ttf_file.h"
#include "platform/core/file.h"

namespace {

// Times two kinds of work on data built in memory or in a temporary file: whole-file and random
// reads, then packing and unpacking of synthetic scan rows. The test data comes from fixed seeds
// and sits in function-local statics, so it is built on first use and both sides of a comparison
// work on the same bytes. Read benchmarks fold the first byte of a read into a sum, which keeps
// the work from being optimised away. The unpack benchmarks first pack the rows with their own
// side's packer, and after the timed loop they compare the last output with the source rows.
constexpr int64_t kFileBytes = 50 * 1024 * 1024;

// One 50 MB file of random bytes for the whole run, removed at exit.
class BigFile {
public:
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string. A
  // directory that can't be made ends the run, since no read benchmark could go on without the
  // file.
  BigFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumibench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    path_ = dir_ + "/big.bin";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::mt19937 rng(1);
    std::vector<uint32_t> block(1 << 16);
    // A block is 65,536 words or 262,144 bytes, and 200 of them make exactly kFileBytes. A size
    // that is no multiple of the block would leave the file longer than the constant that the
    // throughput figures use.
    for (int64_t done = 0; done < kFileBytes; done += static_cast<int64_t>(block.size() * 4)) {
      for (auto& w : block) w = rng();
      std::fwrite(block.data(), 4, block.size(), f);
    }
    std::fclose(f);
  }
  // The error_code overload keeps a failed removal from throwing during static destruction, where
  // an exception would terminate the program.
  ~BigFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

private:
  std::string dir_, path_;
};

// The file is created on the first call, so a run filtered down to the PackBits benchmarks doesn't
// write it. Callers fetch the path before their timed loop, which keeps the creation out of the
// measurements.
const BigFile& File50() {
  static BigFile f;
  return f;
}

std::vector<int32_t> SeekTargets() {
  std::mt19937 rng(2);
  std::vector<int32_t> v(20000);
  // The modulus keeps targets at or below 52,428,735, so the 16 bytes read there end well inside
  // the file, and an offset fits in 32 bits.
  for (auto& p : v) p = static_cast<int32_t>(rng() % (kFileBytes - 64));
  return v;
}

void BM_FileSequentialReads_Ours(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const std::string& path = File50().path();
  std::vector<uint8_t> buf(static_cast<size_t>(n));
  for (auto _ : state) {
    // Opening and closing the file is part of the timed work, here and in the stdio version,
    // because an iteration is one complete pass.
    TTF_FILE_BUFFERED f(path, plat::RtOpen::kBinary);
    // The loop below stops at the first read that returns something other than n. Both argument
    // values divide the file size, so a pass with 4-byte reads makes 13,107,200 full reads before
    // that.
    uint64_t sum = 0;
    while (f.Read(buf.data(), n) == n) sum += buf[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_FileSequentialReads_Ours)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// stdio with a 64 KB buffer, reading through the given call (locking or not).
template <class Read>
void StdioSequentialReads(benchmark::State& state, Read read) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::string& path = File50().path();
  std::vector<uint8_t> buf(n);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // setvbuf has to come straight after fopen, because stdio allows the buffering to be changed
    // only before other operations on the stream.
    std::setvbuf(f, nullptr, _IOFBF, 65536);
    uint64_t sum = 0;
    while (read(buf.data(), 1, n, f) == n) sum += buf[0];
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// Both stdio calls share fread's signature, so one template body serves them and the locking is
// the only difference between the two runs.
void BM_FileSequentialReads_Stdio(benchmark::State& state) { StdioSequentialReads(state, std::fread); }
BENCHMARK(BM_FileSequentialReads_Stdio)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// The same without stdio's lock on every call.
void BM_FileSequentialReads_StdioUnlocked(benchmark::State& state) { StdioSequentialReads(state, fread_unlocked); }
BENCHMARK(BM_FileSequentialReads_StdioUnlocked)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FileRandomSeeks_Ours(benchmark::State& state) {
  const auto targets = SeekTargets();
  // Unlike the sequential case, the file stays open across iterations, so the timing covers seeks
  // and reads alone.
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
  // One item is a seek plus a 16-byte read, 20,000 of them per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}
BENCHMARK(BM_FileRandomSeeks_Ours)->Unit(benchmark::kMillisecond);

template <class Read>
void StdioRandomSeeks(benchmark::State& state, Read read) {
  const auto targets = SeekTargets();
  std::FILE* f = std::fopen(File50().path().c_str(), "rb");
  std::setvbuf(f, nullptr, _IOFBF, 65536);
  uint8_t buf[16];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int32_t p : targets) {
      std::fseek(f, p, SEEK_SET);
      read(buf, 1, sizeof buf, f);
      sum += buf[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}

void BM_FileRandomSeeks_Stdio(benchmark::State& state) { StdioRandomSeeks(state, std::fread); }
BENCHMARK(BM_FileRandomSeeks_Stdio)->Unit(benchmark::kMillisecond);

void BM_FileRandomSeeks_StdioUnlocked(benchmark::State& state) { StdioRandomSeeks(state, fread_unlocked); }
BENCHMARK(BM_FileRandomSeeks_StdioUnlocked)->Unit(benchmark::kMillisecond);

// ---- PackBits on scan rows

constexpr int32_t kRowWidth = 2480;  // an A4 sheet at 300 dpi, 8-bit grey
constexpr int32_t kRows = 1000;

// Rows of a cleaned scanned sheet: white paper, black strokes with a grey pixel or two at
// their edges, and a little dust.
const std::vector<uint8_t>& ScanRows() {
  static const std::vector<uint8_t> rows = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kRowWidth) * kRows, 255);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < kRows; ++y) {
      uint8_t* row = v.data() + static_cast<size_t>(y) * kRowWidth;
      // Rows 41 to 59 of each group of 60 stay blank. They also draw no random numbers, so
      // changing this test changes the strokes of the rows after them.
      if (y % 60 > 40) continue;  // between lines of text
      for (int32_t x = static_cast<int32_t>(rng() % 40); x < kRowWidth;) {
        // Strokes are 2 to 11 pixels long and clipped at the right edge. The edge greys run from
        // 40 to 239, so they are neither pure black nor paper white.
        int32_t len = 2 + static_cast<int32_t>(rng() % 10);
        if (x > 0) row[x - 1] = static_cast<uint8_t>(rng() % 200 + 40);
        for (int32_t k = 0; k < len && x + k < kRowWidth; ++k) row[x + k] = 0;
        if (x + len < kRowWidth) row[x + len] = static_cast<uint8_t>(rng() % 200 + 40);
        // The gap is at least two pixels, so neighbouring grey edges don't overwrite each other. A
        // stroke at x = 10 with length 5 blackens 10 to 14 and greys 9 and 15; the next one starts
        // at 17 or later and greys 16.
        x += len + 2 + static_cast<int32_t>(rng() % 50);
      }
      // Dust goes in last so that no later stroke covers it. About one text row in seven gets a
      // single dark pixel, which may also land on a stroke.
      if (rng() % 7 == 0) row[rng() % kRowWidth] = static_cast<uint8_t>(rng() % 128);
    }
    return v;
  }();
  return rows;
}

LHandleStream PackOurs() {
  LHandleStream s;
  LDataPacker packer;
  const auto& rows = ScanRows();
  // Rows are packed one by one into a single stream, so they must be unpacked in the same order
  // and with the same width.
  for (int32_t y = 0; y < kRows; ++y) packer.Pack(rows.data() + static_cast<size_t>(y) * kRowWidth, kRowWidth, s);
  return s;
}

void BM_PackBitsPack_Ours(benchmark::State& state) {
  int64_t packed = 0;
  for (auto _ : state) {
    LHandleStream s = PackOurs();
    packed = s.GetLength();
    benchmark::DoNotOptimize(s.GetDataHandle()->data);
  }
  // Throughput counts unpacked bytes for both packing and unpacking, which keeps the figures
  // comparable whatever size a codec produces.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ScanRows().size()));
  state.counters["packed_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_PackBitsPack_Ours)->Unit(benchmark::kMillisecond);

void BM_PackBitsUnpack_Ours(benchmark::State& state) {
  LHandleStream s = PackOurs();
  std::vector<uint8_t> out(ScanRows().size());
  LDataPacker packer;
  for (auto _ : state) {
    // Unpacking moves the stream position on, so without this rewind the second iteration would
    // start behind the last row.
    s.SetPosition(0, kStreamFromStart);
    for (int32_t y = 0; y < kRows; ++y) packer.Unpack(s, out.data() + static_cast<size_t>(y) * kRowWidth, kRowWidth);
    benchmark::DoNotOptimize(out.data());
  }
  // A mismatch turns the result into an error, so a fast but wrong unpack doesn't show up as a
  // time.
  if (out != ScanRows()) state.SkipWithError("rows differ");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ScanRows().size()));
}
BENCHMARK(BM_PackBitsUnpack_Ours)->Unit(benchmark::kMillisecond);

// libtiff's PackBits codec, one scanline at a time, over a TIFF kept in memory.
struct MemTiff {
  std::vector<uint8_t> bytes;
  size_t pos = 0;

  // The count is clamped to what is left: with 100 bytes stored and the position at 90, a request
  // for 20 returns 10. At or past the end it returns 0.
  static tsize_t Read(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    size_t k = std::min(static_cast<size_t>(n), m->bytes.size() - std::min(m->pos, m->bytes.size()));
    std::memcpy(buf, m->bytes.data() + m->pos, k);
    m->pos += k;
    return static_cast<tsize_t>(k);
  }
  static tsize_t Write(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    // Writing past the end grows the buffer, while a write inside it overwrites in place. libtiff
    // needs the second case when it goes back to fill in offsets it did not know earlier.
    if (m->pos + static_cast<size_t>(n) > m->bytes.size()) m->bytes.resize(m->pos + static_cast<size_t>(n));
    std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
    m->pos += static_cast<size_t>(n);
    return n;
  }
  static toff_t Seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemTiff*>(h);
    // The position is not clamped to the size. Read treats a position past the end as end of file,
    // and Write fills the gap with zeros through resize.
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes.size() + off;
    return m->pos;
  }
  // There is nothing to release: the bytes belong to the MemTiff and remain after TIFFClose, which
  // is how a packed image can be reopened for reading.
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t h) { return static_cast<MemTiff*>(h)->bytes.size(); }
  // Returning 0 tells libtiff that no memory mapping is available, so it fetches data through
  // Read, and Unmap has nothing to undo.
  static int Map(thandle_t, tdata_t*, toff_t*) { return 0; }
  static void Unmap(thandle_t, tdata_t, toff_t) {}

  TIFF* Open(const char* mode) {
    // Rewinding lets one object be written and then opened for reading. libtiff keeps the pointer
    // to this object, so it must stay where it is until TIFFClose.
    pos = 0;
    return TIFFClientOpen("mem", mode, this, Read, Write, Seek, Close, Size, Map, Unmap);
  }
};

void PackTiff(MemTiff& m) {
  // clear keeps the vector's capacity, so later iterations can write into memory that is already
  // allocated.
  m.bytes.clear();
  TIFF* t = m.Open("w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kRowWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // One strip holds the whole image. The fields have to be set before the first scanline, since
  // the strip layout and the codec depend on them.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
  const auto& rows = ScanRows();
  for (int32_t y = 0; y < kRows; ++y)
    TIFFWriteScanline(t, const_cast<uint8_t*>(rows.data()) + static_cast<size_t>(y) * kRowWidth, static_cast<uint32_t>(y), 0);
  // Closing flushes the strip and writes the directory; until then the bytes are not a readable
  // TIFF.
  TIFFClose(t);
}

void BM_PackBitsPack_Libtiff(benchmark::State& state) {
  TIFFSetWarningHandler(nullptr);
  MemTiff m;
  for (auto _ : state) {
    PackTiff(m);
    benchmark::DoNotOptimize(m.bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ScanRows().size()));
  // This is the size of the whole TIFF, header and directory included, while the counter of
  // BM_PackBitsPack_Ours is the length of the packed stream alone.
  state.counters["packed_bytes"] = static_cast<double>(m.bytes.size());
}
BENCHMARK(BM_PackBitsPack_Libtiff)->Unit(benchmark::kMillisecond);

void BM_PackBitsUnpack_Libtiff(benchmark::State& state) {
  TIFFSetWarningHandler(nullptr);
  MemTiff m;
  PackTiff(m);
  std::vector<uint8_t> out(ScanRows().size());
  for (auto _ : state) {
    // Opening parses the header and directory again, so that cost is part of the unpacking time.
    TIFF* t = m.Open("r");
    for (int32_t y = 0; y < kRows; ++y)
      TIFFReadScanline(t, out.data() + static_cast<size_t>(y) * kRowWidth, static_cast<uint32_t>(y), 0);
    TIFFClose(t);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != ScanRows()) state.SkipWithError("rows differ");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ScanRows().size()));
}
BENCHMARK(BM_PackBitsUnpack_Libtiff)->Unit(benchmark::kMillisecond);

}  // namespace
