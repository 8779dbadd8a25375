// A page scanned on a worker thread reaches the window that asked for it while the UI thread
// goes on pumping its messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/gdi/bitmap.h"
#include "platform/scan/scanner.h"
#include "platform/test/harness.h"
#include "scan_test_backend.h"

using namespace plat;

namespace {

constexpr uint32_t WM_SCANNED = 1816;

// Takes a scanned page into a surface, as the program's image documents do.
class ScanTarget : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&ScanTarget::OnScanned>(WM_SCANNED)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::unique_ptr<Surface> picture;
  int32_t depth = 0;

private:
  LRESULT OnScanned(WPARAM, LPARAM l) {
    std::unique_ptr<ScanPage> page(reinterpret_cast<ScanPage*>(l));
    depth = page->depth;
    picture = std::make_unique<Surface>(page->width, page->height);
    for (int32_t y = 0; y < page->height; ++y)
      for (int32_t x = 0; x < page->width; ++x) {
        const uint8_t* p = page->bits.data() + static_cast<size_t>(y) * page->bytesPerRow;
        picture->At(x, y) = page->depth == 24 ? Surface::WordOf(Rgb(p[3 * x], p[3 * x + 1], p[3 * x + 2]))
                                              : Surface::WordOf(Rgb(p[x], p[x], p[x]));
      }
    return -1;  // taken
  }
};

}  // namespace

TEST(ScanOnAWorker, APageArrivesWhileTheUiThreadPumps) {
  lumitest::TempDir conf;
  // Slow reads: the page takes some 30 ms to come.
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Color pattern\"\nread-limit true\nread-limit-size 256\n"
                                   "read-delay true\nread-delay-duration 2000\n");
  test::Harness h;
  ScanTarget target;
  ASSERT_TRUE(target.CreateEx(0, "Target", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, nullptr));
  auto scanner = MakeScanner();
  ASSERT_TRUE(scanner->Available());
  const uint64_t serial = target.Serial();
  std::atomic<bool> ended = false;
  std::thread::id reader;
  ASSERT_TRUE(scanner->Acquire(scanner->Sources()[0].name, {ScanMode::color, 0},
                               [serial, &reader](ScanPage p) {
                                 reader = std::this_thread::get_id();
                                 auto* page = new ScanPage(std::move(p));
                                 if (!Wnd::PostTo(serial, WM_SCANNED, 0, reinterpret_cast<LPARAM>(page))) delete page;
                               },
                               [&](const ScanEnd&) { ended = true; }));
  // The call returns at once; the page comes later, through the window's message queue.
  EXPECT_TRUE(scanner->Busy() || ended);
  EXPECT_FALSE(target.picture);
  int pumps = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!target.picture && std::chrono::steady_clock::now() < give_up) {
    h.Pump();
    ++pumps;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  scanner->Wait();
  ASSERT_TRUE(target.picture);
  EXPECT_TRUE(ended);
  EXPECT_GE(pumps, 1);
  EXPECT_NE(reader, std::this_thread::get_id());
  EXPECT_EQ(target.depth, 24);
  // The colour pattern has more than one colour.
  const uint32_t first = target.picture->At(0, 0);
  bool other = false;
  for (int32_t y = 0; y < target.picture->Height() && !other; ++y)
    for (int32_t x = 0; x < target.picture->Width() && !other; ++x) other = target.picture->At(x, y) != first;
  EXPECT_TRUE(other);
}
