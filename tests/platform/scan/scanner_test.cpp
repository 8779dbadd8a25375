// Scanner acquisition from SANE's test backend: pages in the depths the program takes, read on a
// worker thread; and the frames a scanner sends turned into pages with every size checked.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/scan/scanner.h"
#include "scan_test_backend.h"

using namespace plat;

namespace {

// What the scan callbacks leave for the test. They run while the test thread waits, so m guards
// the fields and cv announces the end; an empty end means that the scan is still running. The
// callbacks hold a reference to it, so it must outlive the scan.
struct Result {
  std::mutex m;
  std::condition_variable cv;
  std::optional<ScanPage> page;
  std::optional<ScanEnd> end;
  std::thread::id pageThread;
};

// Scans one page and waits for its end.
void Scan(Scanner& s, ScanMode mode, Result& r) {
  // ASSERT only returns from Scan, not from the test that called it, which is why callers wrap the
  // call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(s.Sources().size(), 1u);
  ASSERT_TRUE(s.Acquire(s.Sources()[0].name, {mode, 0},
                        [&](ScanPage p) {
                          std::lock_guard lock(r.m);
                          r.page = std::move(p);
                          r.pageThread = std::this_thread::get_id();
                        },
                        [&](const ScanEnd& e) {
                          std::lock_guard lock(r.m);
                          r.end = e;
                          r.cv.notify_all();
                        }));
  std::unique_lock lock(r.m);
  // The predicate is checked before sleeping, so an end that came before this line is not missed.
  // The 30 seconds turn a scan that never ends into a failure instead of a hang.
  ASSERT_TRUE(r.cv.wait_for(lock, std::chrono::seconds(30), [&] { return r.end.has_value(); }));
  // The end callback has released r.m by now, since wait_for returned holding it. Waiting here
  // lets the scan finish before the caller's Result goes out of scope.
  s.Wait();
}

// Tells whether all the checked bytes equal v. At depth 1 it looks at whole bytes of pixels alone:
// a width of 39 gives 39 / 8 = 4 bytes, leaving the last 7 pixels and any padding out. At other
// depths the full row counts, padding included. A page without rows passes, so sizes need their
// own check.
bool All(const ScanPage& p, uint8_t v) {
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < (p.depth == 1 ? p.width / 8 : p.bytesPerRow); ++x)
      if (p.bits[static_cast<size_t>(y) * p.bytesPerRow + x] != v) return false;
  return true;
}

}  // namespace

TEST(Scanner, ColourGreyAndLineArtPagesFromTheTestBackend) {
  lumitest::TempDir conf;
  // The backend's settings have to be in place before MakeScanner is called and the sources are
  // listed.
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Solid white\"\n");
  auto scanner = MakeScanner();
  // Both modes go through one scanner, so the second round also shows that it accepts a new scan
  // once the first is over.
  for (ScanMode mode : {ScanMode::color, ScanMode::grey}) {
    Result r;
    ASSERT_NO_FATAL_FAILURE(Scan(*scanner, mode, r));
    ASSERT_EQ(r.end->status, ScanStatus::done) << r.end->message;
    ASSERT_TRUE(r.page);
    EXPECT_EQ(r.page->depth, mode == ScanMode::color ? 24 : 8);
    EXPECT_NE(r.pageThread, std::this_thread::get_id());  // read on the worker
    // 40 x 30 mm at 25 pixels an inch.
    EXPECT_NEAR(r.page->width, 39, 1);
    EXPECT_NEAR(r.page->height, 30, 1);
    // Rows are packed without padding: a width of 39 takes 117 bytes in colour and 39 in grey.
    EXPECT_EQ(r.page->bytesPerRow, r.page->width * r.page->depth / 8);
    EXPECT_TRUE(All(*r.page, 255));
  }
}

TEST(Scanner, LineArtSetsABitForEveryBlackPixel) {
  lumitest::TempDir conf;
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Solid black\"\ndepth 1\n");
  auto scanner = MakeScanner();
  Result r;
  ASSERT_NO_FATAL_FAILURE(Scan(*scanner, ScanMode::lineart, r));
  ASSERT_EQ(r.end->status, ScanStatus::done) << r.end->message;
  ASSERT_TRUE(r.page);
  EXPECT_EQ(r.page->depth, 1);
  // A set bit is black, so eight black pixels make 0xFF, the same byte that means white in the
  // grey and colour pages.
  EXPECT_TRUE(All(*r.page, 0xFF));
}

TEST(Scanner, ThreePassColourMakesOnePage) {
  lumitest::TempDir conf;
  // The passes come blue first, yet must be joined into one 24-bit page. With 255 in all channels
  // a swap would not show here; the channel order is checked with AssemblePage below.
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Solid white\"\nthree-pass true\nthree-pass-order BGR\n");
  auto scanner = MakeScanner();
  Result r;
  ASSERT_NO_FATAL_FAILURE(Scan(*scanner, ScanMode::color, r));
  ASSERT_EQ(r.end->status, ScanStatus::done) << r.end->message;
  ASSERT_TRUE(r.page);
  EXPECT_EQ(r.page->depth, 24);
  EXPECT_TRUE(All(*r.page, 255));
}

TEST(Scanner, ACancelledScanEndsCancelledWithoutAPage) {
  lumitest::TempDir conf;
  // Slow reads, so that the scan is still running when it is cancelled.
  LUMI_USE_SANE_TEST_BACKEND(conf, "resolution 600.0\nbr_x 200.0\nbr_y 200.0\nread-limit true\nread-limit-size 64\n"
                                   "read-delay true\nread-delay-duration 20000\n");
  auto scanner = MakeScanner();
  ASSERT_EQ(scanner->Sources().size(), 1u);
  Result r;
  // The page callback takes no lock, because r.page is read after Wait has returned.
  ASSERT_TRUE(scanner->Acquire(scanner->Sources()[0].name, {}, [&](ScanPage p) { r.page = std::move(p); },
                               [&](const ScanEnd& e) {
                                 std::lock_guard lock(r.m);
                                 r.end = e;
                                 r.cv.notify_all();
                               }));
  EXPECT_TRUE(scanner->Busy());
  EXPECT_FALSE(scanner->Acquire(scanner->Sources()[0].name, {}, {}, {}));  // one at a time
  // Gives the worker time to get into its slow reads, so that Cancel meets a scan in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  scanner->Cancel();
  // Cancel asks for the stop and Wait sees it through; the fields of r are read without the lock
  // after this.
  scanner->Wait();
  // A cancelled scan still reports its end, so code that waits for one is not left hanging.
  ASSERT_TRUE(r.end);
  EXPECT_EQ(r.end->status, ScanStatus::cancelled);
  EXPECT_FALSE(r.page);
  EXPECT_FALSE(scanner->Busy());
}

TEST(Scanner, WithoutScannersThereIsNothingToAcquire) {
  auto none = MakeNullScanner();
  EXPECT_FALSE(none->Available());
  EXPECT_FALSE(none->Acquire("test:0", {}, {}, {}));
  lumitest::TempDir conf;
  // The backend choice holds for the whole process, so a test that ran earlier may have settled
  // it. The null scanner has been checked by this point either way.
  if (!scantest::UseNoBackend(conf)) GTEST_SKIP() << "SANE was set up otherwise in this process: run this test alone";
  auto empty = MakeScanner();
  EXPECT_FALSE(empty->Available());
  EXPECT_FALSE(empty->Acquire("test:0", {}, {}, {}));
}

TEST(ScanPages, FramesBecomePagesOnlyWhenTheirSizesAgree) {
  // Three one-channel passes of 16-bit samples (host order) make one RGB page of their high bytes.
  auto frame = [](ScanFrame::Format f, uint16_t v) {
    ScanFrame s;
    s.format = f;
    s.pixelsPerLine = 2;
    s.bytesPerLine = 4;
    s.depth = 16;
    for (int i = 0; i < 4; ++i) s.data.insert(s.data.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
    return s;
  };
  // The passes are given as blue, red, green and must come out as red, green, blue. 0x20FF gives
  // 0x20, which shows that the low byte is dropped and not rounded up to 0x21.
  auto page = AssemblePage({frame(ScanFrame::blue, 0x3000), frame(ScanFrame::red, 0x1000), frame(ScanFrame::green, 0x20FF)});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->depth, 24);
  EXPECT_EQ(page->height, 2);
  EXPECT_EQ(page->bits, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30}));

  ScanFrame grey;
  grey.pixelsPerLine = 3;
  grey.bytesPerLine = 4;  // one byte of padding
  // The 9s stand in the padding byte of each line and must be gone from the page.
  grey.data = {1, 2, 3, 9, 4, 5, 6, 9};
  page = AssemblePage({grey});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bits, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  struct Case {
    const char* why;
    std::vector<ScanFrame> frames;
  };
  // The bad frames below start as copies of grey, which has just been accepted, so a refusal comes
  // from what is changed: here 2 bytes for 3 pixels, then 7 bytes in lines of 4, then the depth.
  ScanFrame shortLine = grey;
  shortLine.bytesPerLine = 2;
  ScanFrame partial = grey;
  partial.data.pop_back();
  ScanFrame odd = grey;
  odd.depth = 4;
  // Claims a line of 2^30 bytes but brings 1024, so the claimed size must be held against the data
  // before it is relied on.
  ScanFrame wide = grey;
  wide.pixelsPerLine = 1 << 30;
  wide.bytesPerLine = 1 << 30;
  wide.data.assign(1 << 10, 0);
  const Case bad[] = {
      {"no frames", {}},
      {"a line shorter than its pixels", {shortLine}},
      {"a partial line", {partial}},
      {"a depth no scanner sends", {odd}},
      {"two passes of one colour", {frame(ScanFrame::red, 1), frame(ScanFrame::red, 1), frame(ScanFrame::blue, 1)}},
      {"a pass missing", {frame(ScanFrame::red, 1), frame(ScanFrame::green, 1)}},
      {"a one-channel pass followed by a grey frame", {frame(ScanFrame::red, 1), frame(ScanFrame::green, 1), frame(ScanFrame::grey, 1)}},
      {"lines claimed beyond the bytes", {wide}},
  };
  for (const Case& c : bad) EXPECT_FALSE(AssemblePage(c.frames)) << c.why;
  // The page made from grey has 6 bytes of pixels, one more than the limit of 5.
  EXPECT_FALSE(AssemblePage({grey}, 5)) << "larger than allowed";
}
