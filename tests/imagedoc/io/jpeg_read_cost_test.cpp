// What a JPEG read may cost. Scans that repeat or skip a step of their progression, or run past
// what any writer writes, make a damaged file; data that ends early ends the read at once; a
// file read in more than one scan must carry a bit for each block it holds before libjpeg
// allocates the blocks. Files cut short with an end marker appended, or with garbled data,
// still open with grey as every peer opens them, and big honest pictures open.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../imagedoc_fakes.h"
#include "child_cost.h"
#include "imagedoc/io/raster_converters.h"
#include "jpeg_fixtures.h"
#include "page_rows.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

namespace {

using lumitest::GreyScan;
using lumitest::JpegBytes;

constexpr int64_t kMB = 1 << 20;

lumitest::GreyRowMaker Page(int32_t width) {
  return [width](int32_t y, uint8_t* row) { lumitest::ScannedPageRow(y, width, row); };
}

// White with a black square: a picture whose repeated scans stay small.
lumitest::GreyRowMaker Quiet(int32_t width) {
  return [width](int32_t y, uint8_t* row) {
    std::memset(row, 255, static_cast<size_t>(width));
    if (y >= width / 8 && y < width / 4) std::memset(row + width / 8, 0, static_cast<size_t>(width / 8));
  };
}

lumitest::GreyRowMaker Blank(int32_t width) {
  return [width](int32_t, uint8_t* row) { std::memset(row, 255, static_cast<size_t>(width)); };
}

// Each coefficient first at a tenth of its bits, then refined bit by bit: 694 scans, every one
// a step of the progression.
std::vector<jpeg_scan_info> BitByBitScans() {
  std::vector<jpeg_scan_info> s = {GreyScan(0, 0, 0, 0)};
  for (int k = 1; k <= 63; ++k) s.push_back(GreyScan(k, k, 0, 10));
  for (int a = 10; a >= 1; --a)
    for (int k = 1; k <= 63; ++k) s.push_back(GreyScan(k, k, a, a - 1));
  return s;
}

// A progressive picture of 8191 x 32767 whose one scan is of its AC coefficients: runs of
// 32,767 empty blocks, each a one-bit code and 14 bits.
JpegBytes NoDcScan() {
  JpegBytes f = lumitest::GreyJpegHead(0xC2, 8191, 32767, {{0x10, 0xE0}}, 1, 63, 0);
  lumitest::JpegBitWriter bits;
  for (int64_t left = int64_t{1024} * 4096; left > 0; left -= 32767) bits.Put(0x3FFF, 15);
  const JpegBytes data = bits.Finish();
  f.insert(f.end(), data.begin(), data.end());
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

// A baseline header of 8191 x 32767 and the data of 64 empty blocks, then nothing.
JpegBytes BaselineHeaderAlone() {
  JpegBytes f = lumitest::GreyJpegHead(0xC0, 8191, 32767, {{0x00, 0x00}, {0x10, 0x00}}, 0, 63, 0);
  f.insert(f.end(), 16, 0);
  return f;
}

JpegBytes CutWithEndMarker(const JpegBytes& file, size_t keep) {
  JpegBytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(keep));
  cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// Bytes of the entropy-coded data changed, none into a marker.
JpegBytes Garbled(JpegBytes file) {
  for (size_t i = file.size() / 3; i < file.size() / 3 + 4000 && i + 2 < file.size(); i += 97)
    if (file[i - 1] != 0xFF && file[i] != 0xFF)
      file[i] = static_cast<uint8_t>(lumitest::PageHash(static_cast<uint32_t>(i)) % 255);
  return file;
}

enum Answer : int32_t { kOpens = 1, kDamaged = 0, kBoxShown = -1 };

struct Expect {
  Answer answer;
  int64_t maxWork;  // blocks the scans covered and rows decoded
  int64_t maxHeap;
};

// The read in a child: its answer, its work and the most heap it held. A damaged file gives no
// message of the reader's own (the converter then shows its read error).
lumitest::ChildCost CostOfReading(const JpegBytes& file) {
  return lumitest::CostInChild([&file]() -> lumitest::ChildResult {
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    JpegReadWork work;
    const std::unique_ptr<CPixMap> image = ReadJpegData(file.data(), file.size(), nullptr, nullptr, &work);
    const Answer answer = image ? kOpens : prompter.Asked().empty() ? kDamaged : kBoxShown;
    return {answer, work.scannedBlocks + work.rows};
  });
}

void ExpectCost(const JpegBytes& file, const Expect& e) {
  const lumitest::ChildCost cost = CostOfReading(file);
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, e.answer);
  EXPECT_LE(cost.count, e.maxWork);
  EXPECT_LE(cost.peakBytes, e.maxHeap);
}

// Before: 500 repeated refinement scans of an 8000 x 8000 picture took 29 s, 12,000 of them
// 457 s, every one a pass over all blocks; an AC scan of 8191 x 32767 without a DC scan opened
// after 12 s at 1.5 GB, and a baseline header of that size with 16 bytes of data failed after
// writing 1 GB of made-up rows. Now each ends at the scan or the byte that shows it.
TEST(JpegReadCost, ScansAndDataThatCannotMakeThePictureEndTheRead) {
  const int32_t side = 1024;  // 16,384 blocks
  const int64_t blocks = 16384, picture = int64_t{side} * side * 4;
  const JpegBytes simple =
      lumitest::EncodeGreyJpeg(side, side, Quiet(side), lumitest::SimpleGreyProgression());
  const JpegBytes twoScans =
      lumitest::EncodeGreyJpeg(side, side, Quiet(side), {GreyScan(0, 0, 0, 0), GreyScan(1, 63, 0, 0)});
  const JpegBytes bitByBit = lumitest::EncodeGreyJpeg(side, side, Quiet(side), BitByBitScans());
  const int64_t held = picture + 4 * blocks * 128 + 4 * kMB;  // the picture, the blocks and the rest
  struct Case {
    const char* what;
    JpegBytes file;
    Expect expect;
  } const cases[] = {
      // libjpeg's six scans, then its last refinement again and again: the first repeat ends it.
      {"500 repeated refinement scans",
       lumitest::WithLastScanRepeated(simple, 495),
       {kDamaged, 7 * blocks, held}},
      {"12,000 repeated refinement scans",
       lumitest::WithLastScanRepeated(simple, 11995),
       {kDamaged, 7 * blocks, held}},
      // A band coded from the top again: libjpeg takes it without a word.
      {"300 first scans of the same band",
       lumitest::WithLastScanRepeated(twoScans, 299),
       {kDamaged, 3 * blocks, held}},
      // Every scan a step, but far more than a writer makes: 128 passes over the blocks at most.
      {"694 scans, one bit at a time", bitByBit, {kDamaged, 129 * blocks, held}},
      // Refused before anything is allocated for its 4 million blocks.
      {"an AC scan without a DC scan, 8191 x 32767", NoDcScan(), {kDamaged, 0, kMB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectCost(c.file, c.expect);
  }
}

// A baseline header of 8191 x 32767 with 16 bytes of data: the picture it declares is allocated
// (1 GB) but comes from the allocator untouched, and not a row is made up: the read ends at the
// end of the data. Resident memory grows by what the sanitizer marks when the block is freed
// (an eighth of its size), nowhere near the picture's.
TEST(JpegReadCost, AHeaderAloneCostsNoRows) {
  const JpegBytes file = BaselineHeaderAlone();
  const lumitest::ChildCost cost = lumitest::CostInChild([&file]() -> lumitest::ChildResult {
    auto residentKb = [](const char* field) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
          return static_cast<int64_t>(std::stoll(line.substr(std::strlen(field))));
      return int64_t{-1};
    };
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak back to what is resident now
    const int64_t before = residentKb("VmRSS:");
    JpegReadWork work;
    const bool opened = ReadJpegData(file.data(), file.size(), nullptr, nullptr, &work) != nullptr;
    return {opened || work.rows != 0 || work.scans != 1 ? -1 : kDamaged, residentKb("VmHWM:") - before};
  });
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, kDamaged);
  EXPECT_LE(cost.peakBytes, int64_t{8191} * 4 * 32767 + 4 * kMB);
  EXPECT_GE(cost.count, 0);
  EXPECT_LT(cost.count, 256 * 1024) << "KB touched";
}

// What every peer opens still opens; pictures of real size open whole. Sizes are kept small
// enough for the sanitizer build: nothing here depends on the size but the pictures' own
// cost (the bench measures 8000 x 8000 ones).
TEST(JpegReadCost, CutGarbledAndBigHonestPicturesOpen) {
  const int32_t side = 1024;
  const int64_t blocks = 16384;
  const JpegBytes baseline = lumitest::EncodeGreyJpeg(side, side, Page(side));
  const JpegBytes progressive =
      lumitest::EncodeGreyJpeg(side, side, Page(side), lumitest::SimpleGreyProgression());
  const int32_t big = 4000, honest = 2048;
  const int64_t bigBlocks = 500 * 500, honestBlocks = 256 * 256;
  struct Case {
    const char* what;
    JpegBytes file;
    int32_t side;
    int64_t work;     // blocks the scans covered and rows decoded
    bool greyBottom;  // the last row made up in grey
  } const cases[] = {
      // Rows past the cut come out grey, as every peer shows them.
      {"baseline cut at half, end marker appended", CutWithEndMarker(baseline, baseline.size() / 2), side,
       blocks + side, true},
      {"progressive cut at three quarters, end marker appended",
       CutWithEndMarker(progressive, progressive.size() * 3 / 4), side, 6 * blocks + side, false},
      {"baseline with garbled data", Garbled(baseline), side, blocks + side, false},
      {"baseline, 4000 x 4000", lumitest::EncodeGreyJpeg(big, big, Page(big)), big, bigBlocks + big, false},
      {"progressive, 94 scans, 2048 x 2048",
       lumitest::EncodeGreyJpeg(honest, honest, Page(honest), lumitest::NinetyFourGreyScans()), honest,
       94 * honestBlocks + honest, false},
      // One bit a block in its DC scan, the least a file can hold: the data bound at its tightest.
      {"blank progressive, 4000 x 4000",
       lumitest::EncodeGreyJpeg(big, big, Blank(big), {GreyScan(0, 0, 0, 0), GreyScan(1, 63, 0, 0)}), big,
       2 * bigBlocks + big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t picture = int64_t{c.side} * c.side * 4;
    const lumitest::ChildCost cost = lumitest::CostInChild([&c]() -> lumitest::ChildResult {
      JpegReadWork work;
      const std::unique_ptr<CPixMap> image =
          ReadJpegData(c.file.data(), c.file.size(), nullptr, nullptr, &work);
      if (!image) return {kDamaged, 0};
      if (image->Width() != c.side || image->Height() != c.side) return {-2, 0};
      if (c.greyBottom) {
        const uint8_t* row = image->RowAddress(c.side - 1);
        for (int32_t x = 0; x < c.side; ++x)
          if (row[4 * x] != 128 || row[4 * x + 1] != 128 || row[4 * x + 2] != 128) return {-3, 0};
      }
      return {kOpens, work.scannedBlocks + work.rows};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, kOpens);
    EXPECT_LE(cost.count, c.work);
    // The picture and its blocks (two bytes a pixel), and a little more.
    EXPECT_LE(cost.peakBytes, picture * 3 / 2 + 8 * kMB);
  }
}

// The verdict "damaged" reaches the user as the converter's read error alone.
TEST(JpegReadCost, DamagedFilesGiveOnlyTheReadError) {
  lumitest::TempDir dir;
  imagedoc_test::FakeHost host;
  const JpegBytes quiet =
      lumitest::EncodeGreyJpeg(1024, 1024, Quiet(1024), lumitest::SimpleGreyProgression());
  const JpegBytes page = lumitest::EncodeGreyJpeg(512, 512, Page(512));
  for (const auto& [name, file] :
       {std::pair{"nodc.jpg", NoDcScan()},
        std::pair{"repeated.jpg", lumitest::WithLastScanRepeated(quiet, 2)},
        std::pair{"cut.jpg", JpegBytes(page.begin(), page.begin() + page.size() / 2)}}) {
    const auto path = dir / name;
    lumitest::WriteFileBytes(path, file);
    plat::ScriptedPrompter prompter;
    prompter.Answer(1);
    prompter.Answer(1);
    EXPECT_EQ(host.registry.FindStorageByType(kTypeJPEG, 1)->Open(&host.registry, path.string()), nullptr);
    ASSERT_EQ(prompter.Asked().size(), 1u) << name;
    EXPECT_EQ(prompter.Asked()[0].text, "Cannot read from the file '" + path.string() +
                                            "'.\nFile is damaged or contains invalid data.");
  }
}

}  // namespace
