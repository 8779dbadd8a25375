// The scanner link: Select Source and Acquire with their dialogs, pages delivered to the parent
// window in the program's depths, cancels, failures and their messages. A fake scanner plays
// the service; SANE's test backend checks the pages against scanimage's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/dialogs/imagedoc_dialogs_resources.h"
#include "imagedoc/dialogs/scanner_link.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/profile_store.h"
#include "platform/test/harness.h"
#include "fake_scanner.h"
#include "scan_test_backend.h"

using namespace plat;
using scantest::FakeScanner;
using scantest::FakeScript;

namespace {

// Takes the acquired images, or refuses them.
class Receiver : public Wnd {
public:
  // Names &Wnd::ThisMap as the base map, which chains this one to the window's own handlers. Both
  // tables are static, so the returned pointer stays valid after the call.
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&Receiver::OnImage>(twain::kAcquiredImage)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<std::unique_ptr<CPixMap>> images;
  bool refuse = false;
  // Counts refused images too, so a test can tell an image that was offered and refused from one
  // that never came.
  int offered = 0;

private:
  // The LPARAM carries a raw CPixMap pointer, and the reply settles who owns it: -1 says the
  // receiver took it into images, 0 leaves it with the sender, which then has to free it.
  LRESULT OnImage(WPARAM, LPARAM l) {
    ++offered;
    if (refuse) return 0;
    images.emplace_back(reinterpret_cast<CPixMap*>(l));
    return -1;
  }
};

// Rows follow each other without padding and hold the fill byte throughout. A test that wants a
// picture replaces bits afterwards and must keep to bytesPerRow * height bytes.
ScanPage Page(int32_t depth, int32_t width, int32_t height, uint8_t fill = 0) {
  ScanPage p;
  p.width = width;
  p.height = height;
  p.depth = depth;
  // One-bit rows round up to whole bytes: width 10 gives (10 + 7) / 8 = 2. Deeper rows come out
  // exact: width 2 at depth 24 gives 2 * 24 / 8 = 6.
  p.bytesPerRow = depth == 1 ? (width + 7) / 8 : width * depth / 8;
  p.bits.assign(static_cast<size_t>(p.bytesPerRow) * height, fill);
  return p;
}

// A parent window and the link, on the real service unless a test gives another.
class LinkTest : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the link goes before the parent window it points
  // to, and the harness goes last.
  test::Harness h;
  Receiver parent;
  CTWAIN link;

  void SetUp() override {
    InstallImagedocDialogsResources();
    ASSERT_TRUE(parent.CreateEx(0, "Main", WS_POPUP | WS_VISIBLE, {0, 0, 200, 150}, nullptr));
    link.SetParent(&parent);
  }
  void TearDown() override {
    // Closes whatever a test left open while the dialog resources are still installed; removing
    // them first would reverse the order of SetUp.
    link.CloseAll();
    RemoveImagedocDialogsResources();
  }

  // Presses Scan in the source's dialog with the mode's index and the resolution.
  void PressScan(int32_t mode, int32_t dpi) {
    // Needs a successful Acquire before it, since that is what opens the source's dialog. The
    // ASSERTs below leave just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    Dialog* dlg = link.SourceDialog();
    ASSERT_NE(dlg, nullptr);
    auto* combo = dynamic_cast<ComboBox*>(dlg->GetDlgItem(IDC_SCAN_MODE));
    ASSERT_NE(combo, nullptr);
    combo->SetCurSel(mode);
    dlg->SetDlgItemText(IDC_SCAN_RESOLUTION, std::to_string(dpi));
    h.ClickButton(*dlg, IDOK);
  }
};

class ScannerLink : public LinkTest {
protected:
  // Shared with the fake: tests change it after SetUp and the next command sees the change. It is
  // destroyed before the base class's link, so the link has to be closed in TearDown, not later.
  FakeScript script;

  void SetUp() override {
    LinkTest::SetUp();
    link.SetScannerFactory(scantest::FakeFactory(script));
  }
  void TearDown() override {
    // The base class closes the link first; counting live fakes before that would also count one
    // that is still rightly in use.
    LinkTest::TearDown();
    EXPECT_EQ(script.alive, 0) << "the service outlived the link";
  }

  void Scan(int32_t mode = 1, int32_t dpi = 100) {
    ASSERT_NO_FATAL_FAILURE(PressScan(mode, dpi));
    // The click only starts the scan. Pumping lets the link handle its outcome, so callers can
    // check the images or messages as soon as Scan returns.
    h.Pump();
  }
  // Gathers the texts since the start of the test, oldest first, and leaves out dialogs without a
  // text. The list grows with each message, so tests look at back() or at the final count.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const test::Asked& a : h.AskedSoFar())
      if (a.kind == test::Answer::Kind::dialog && !a.text.empty()) out.push_back(a.text);
    return out;
  }
};

}  // namespace

// Return code 1 is the one that looks at the condition code and gives a C- number; the others with
// a number give S-. Numbers are four hexadecimal digits, so condition 12 reads C-000C. Condition 5
// and return codes 0, 3 and 6 give an empty text, meaning nothing is to be shown.
TEST(ScannerLinkMessages, EveryCodeHasItsText) {
  struct Case {
    uint16_t rc, cc;
    const char* text;
  } cases[] = {
      {1, 2, "Not enough free memory to complete operation."},
      {1, 3, "No Source available."},
      {1, 4, "No free connections to Source available."},
      {1, 5, ""},
      {1, 6, "Internal error. Communication with TWAIN failed (C-0006)."},
      {1, 12, "Internal error. Communication with TWAIN failed (C-000C)."},
      {1, 7, "Internal error. Communication with TWAIN failed due to an unknown reason (C-0007)."},
      {1, 0x109, "Internal error. Communication with TWAIN failed due to an unknown reason (C-0109)."},
      {0, 0, ""},
      {3, 0, ""},
      {6, 0, ""},
      {0xA000, 0, "Unable to initialize TWAIN SourceManager.\nMake sure TWAIN installed properly."},
      {0xA002, 0, "Can't acquire color and grayscale images.\nOnly monochrome images are supported."},
      {0xA004, 0,
       "Lumitrac can't configure Source for uncompressed data transfer.\nLumitrac does not support compressed data "
       "transfer, operation aborted."},
      {0xA005, 0,
       "Lumitrac can't configure Source for uncompressed data transfer.\nLumitrac does not support compressed data "
       "transfer, operation aborted."},
      {0xA001, 0, "Internal error. Communication with TWAIN failed (S-A001)."},
      {0xA003, 0, "Internal error. Communication with TWAIN failed (S-A003)."},
      {8, 0, "Internal error. Communication with TWAIN failed (S-0008)."},
  };
  // Prints the pair in decimal, so a failure for 0xA001 shows up as 40961/0.
  for (const Case& c : cases) EXPECT_EQ(twain::ErrorText(c.rc, c.cc), c.text) << c.rc << "/" << c.cc;
}

TEST_F(ScannerLink, SelectSourceListsTheSourcesAndKeepsTheChoice) {
  ProfileStore store;
  Profile* previous = SetAppProfile(&store);
  // Puts the old profile back even when an ASSERT leaves the test early. Declared after store, it
  // runs before store is destroyed, so the program's profile never points at a dead object.
  struct Restore {
    Profile* p;
    ~Restore() { SetAppProfile(p); }
  } restore{previous};
  // Adds to the source the script starts with, hence the count of 2 below. The list shows vendor,
  // model and then the device name in brackets.
  script.sources.push_back({"fake:1", "Acme", "Sheetfeeder", "sheetfed scanner"});
  // Has to be queued before SelectSource, which does not return until the chooser is closed. The
  // lambda runs while the chooser is up.
  h.ScriptDialog([&](Wnd& w) {
    auto* list = dynamic_cast<ListBox*>(w.GetDlgItem(IDC_SCAN_SOURCES));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetText(1), "Acme Sheetfeeder (fake:1)");
    EXPECT_EQ(list->GetCurSel(), 0);
    // While the chooser is up, another command does nothing.
    EXPECT_FALSE(link.CanAcquire());
    // A nested call returns 0 at once instead of opening a second chooser over the first.
    EXPECT_EQ(link.SelectSource(), 0);
    list->SetCurSel(1);
    h.ClickButton(w, IDOK);
  }, "Select Source");
  EXPECT_EQ(link.SelectSource(), 1);
  EXPECT_EQ(link.SourceName(), "fake:1");
  // The service is needed just to list the sources, so it is gone again once the chooser closes.
  EXPECT_FALSE(link.ManagerLoaded());
  EXPECT_EQ(script.alive, 0);

  // The choice comes preselected; Cancel keeps it and says nothing.
  h.ScriptDialog([&](Wnd& w) {
    EXPECT_EQ(dynamic_cast<ListBox*>(w.GetDlgItem(IDC_SCAN_SOURCES))->GetCurSel(), 1);
    h.ClickButton(w, IDCANCEL);
  });
  EXPECT_EQ(link.SelectSource(), 0);
  EXPECT_EQ(link.ReturnCode(), twain::kCancel);
  EXPECT_EQ(link.SourceName(), "fake:1");
  EXPECT_TRUE(Messages().empty());

  // Acquire reads from the chosen one.
  script.page = Page(8, 4, 2);
  // A return of 1 means that the source's dialog is open, not that a page has come; the page
  // follows after Scan.
  ASSERT_EQ(link.Acquire(), 1);
  // Uses values other than Scan's defaults, so the settings read back below must come from this
  // press. The page stays 8 bits deep although line art is asked for, and it is still delivered.
  ASSERT_NO_FATAL_FAILURE(Scan(2, 600));
  EXPECT_EQ(script.source, "fake:1");
  EXPECT_EQ(parent.images.size(), 1u);

  // The next run starts from the same choices.
  CTWAIN next;
  // A second link with neither parent nor scanner: what it knows can only come from the profile
  // that the first one wrote.
  next.LoadChoices();
  EXPECT_EQ(next.SourceName(), "fake:1");
  EXPECT_EQ(next.Settings().mode, ScanMode::lineart);
  EXPECT_EQ(next.Settings().dpi, 600);
}

TEST_F(ScannerLink, CommandsThatCannotStartSayWhy) {
  // No scanner at all.
  script.sources.clear();
  // Answers are queued before the command, because the message box appears inside the call.
  h.AnswerDialog(IDOK);
  EXPECT_EQ(link.SelectSource(), 0);
  h.AnswerDialog(IDOK);
  EXPECT_EQ(link.Acquire(), 0);
  // No service.
  script.make = false;
  h.AnswerDialog(IDOK);
  EXPECT_EQ(link.Acquire(), 0);
  // No parent window.
  script.make = true;
  // The link still holds its pointer to the parent object; what is missing is the window behind
  // it.
  parent.DestroyWindow();
  h.AnswerDialog(IDOK);
  EXPECT_EQ(link.Acquire(), 0);
  // Compares the whole list, so a command that shows two messages, or none, fails as well as one
  // with the wrong text.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "No Source available.", "No Source available.",
                            "Unable to initialize TWAIN SourceManager.\nMake sure TWAIN installed properly.",
                            "Internal error. Communication with TWAIN failed (S-A001)."}));
  EXPECT_FALSE(link.ManagerLoaded());
  EXPECT_TRUE(link.CanSelectSource());
  // True although the parent window is gone: these two tell whether another command is in
  // progress, while a missing window is reported by Acquire itself.
  EXPECT_TRUE(link.CanAcquire());
}

TEST_F(ScannerLink, PagesBecomeImagesOfTheProgramsDepths) {
  // Grey 8 bits with the grey palette, colour 24 bits as 32, 1 bit with set bits black.
  ScanPage grey = Page(8, 3, 2);
  grey.bits = {0, 128, 255, 10, 20, 30};
  ScanPage colour = Page(24, 2, 1);
  colour.bits = {255, 0, 0, 1, 2, 3};
  ScanPage ink = Page(1, 10, 2);
  // Two bytes a row, the highest bit leftmost. In row 0, 0x80 sets x = 0 and 0x40 sets x = 9. In
  // row 1, 0xFF sets x = 8 and 9, and its other six bits are padding beyond the width.
  ink.bits = {0x80, 0x40, 0x00, 0xFF};
  struct Case {
    ScanPage page;
    // Index in the dialog's mode list: 0 colour, 1 grey, 2 line art. It must reach the scanner as
    // the ScanMode in asked.
    int32_t mode;
    ScanMode asked;
    int depth;
  } cases[] = {{grey, 1, ScanMode::grey, 8}, {colour, 0, ScanMode::color, 32}, {ink, 2, ScanMode::lineart, 1}};
  for (const Case& c : cases) {
    script.page = c.page;
    ASSERT_EQ(link.Acquire(), 1);
    EXPECT_TRUE(link.SourceEnabled());
    EXPECT_FALSE(link.CanSelectSource());
    EXPECT_EQ(link.SelectSource(), 0) << "Select Source during an acquisition does nothing";
    ASSERT_NO_FATAL_FAILURE(Scan(c.mode, 150));
    EXPECT_EQ(script.settings.mode, c.asked);
    EXPECT_EQ(script.settings.dpi, 150);
    // Delivered, and the source closed.
    ASSERT_EQ(parent.images.size(), 1u) << c.depth;
    EXPECT_FALSE(link.ManagerLoaded());
    EXPECT_EQ(link.SourceDialog(), nullptr);
    EXPECT_EQ(link.ReturnCode(), twain::kTransferDone);
    const CPixMap& image = *parent.images[0];
    EXPECT_EQ(image.GetDepth(), c.depth);
    EXPECT_EQ(image.Width(), c.page.width);
    EXPECT_EQ(image.Height(), c.page.height);
    for (int32_t y = 0; y < image.Height(); ++y) {
      std::vector<SColorRGBA> row(static_cast<size_t>(image.Width()));
      image.GetRowRGBA(0, y, image.Width(), row.data());
      for (int32_t x = 0; x < image.Width(); ++x) {
        const uint8_t* p = c.page.bits.data() + static_cast<size_t>(y) * c.page.bytesPerRow;
        const SColorRGBA got = row[static_cast<size_t>(x)];
        if (c.depth == 1) {
          // For x = 9 this reads byte 1 and shifts by 7 - 1 = 6, which brings 0x40 down to 1.
          const bool set = (p[x / 8] >> (7 - x % 8)) & 1;
          EXPECT_EQ(image.GetPixel(x, y), set ? 1u : 0u) << x << "," << y;
        } else if (c.depth == 8) {
          // The pixel is compared as a colour, so the grey value must survive the trip through the
          // palette in all three channels.
          EXPECT_EQ((std::array{got.red, got.green, got.blue}), (std::array{p[x], p[x], p[x]})) << x << "," << y;
        } else {
          EXPECT_EQ((std::array{got.red, got.green, got.blue}), (std::array{p[3 * x], p[3 * x + 1], p[3 * x + 2]}));
        }
      }
    }
    if (c.depth == 8) {
      EXPECT_TRUE(image.HasGrayPalette());
    }
    // Frees the image and lets the next round expect a count of 1 again.
    parent.images.clear();
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ScannerLink, AnImageTheParentRefusesIsFreed) {
  parent.refuse = true;
  script.page = Page(8, 5, 5);
  ASSERT_EQ(link.Acquire(), 1);
  ASSERT_NO_FATAL_FAILURE(Scan());
  EXPECT_EQ(parent.offered, 1);  // and the sanitizer sees no leak
  // A refusal ends the acquisition just as a delivery does: the source is closed.
  EXPECT_FALSE(link.ManagerLoaded());
}

TEST_F(ScannerLink, ACancelledScanDeliversNothingAndTheNextOneWorks) {
  // Keeps the fake from finishing its page, so the scan is still running after the pump in Scan.
  script.hold = true;
  script.page = Page(8, 4, 4);
  ASSERT_EQ(link.Acquire(), 1);
  ASSERT_NO_FATAL_FAILURE(Scan());
  EXPECT_TRUE(link.Scanning());
  Dialog* dlg = link.SourceDialog();
  // Scan is disabled during a scan so that a second one cannot be started on top of the first.
  EXPECT_FALSE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
  EXPECT_EQ(dlg->GetDlgItemText(IDC_SCAN_STATUS), "Scanning...");
  // Cancel stops the scan; the dialog stays for another.
  h.ClickButton(*dlg, IDCANCEL);
  h.Pump();
  EXPECT_FALSE(link.Scanning());
  EXPECT_EQ(link.ReturnCode(), twain::kCancel);
  EXPECT_EQ(parent.offered, 0);
  // The same dialog object, not a reopened one, so the user's choices in it stay.
  ASSERT_EQ(link.SourceDialog(), dlg);
  EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
  script.hold = false;
  // Scans again without a new Acquire, since cancelling the scan left the source open. Delivery
  // then closes it, which is why the next step has to call Acquire.
  ASSERT_NO_FATAL_FAILURE(Scan());
  EXPECT_EQ(parent.images.size(), 1u);
  EXPECT_TRUE(Messages().empty());

  // Cancel with no scan running closes the source.
  ASSERT_EQ(link.Acquire(), 1);
  h.ClickButton(*link.SourceDialog(), IDCANCEL);
  h.Pump();
  EXPECT_EQ(link.SourceDialog(), nullptr);
  EXPECT_FALSE(link.ManagerLoaded());
  EXPECT_TRUE(link.CanAcquire());
}

// Acquire is called once, and the rounds all scan from that one dialog. The last case shows how a
// fault of kind other is numbered: library code 9 appears as C-0109, that is 0x100 + 9.
TEST_F(ScannerLink, EachFailureShowsItsTextAndLeavesTheSourceReady) {
  struct Case {
    ScanFault fault;
    int32_t code;
    const char* text;
  } cases[] = {
      {ScanFault::noMemory, 10, "Not enough free memory to complete operation."},
      {ScanFault::noDevice, 4, "No Source available."},
      {ScanFault::deviceBusy, 3, "No free connections to Source available."},
      {ScanFault::badPage, 0, "Internal error. Communication with TWAIN failed (S-A003)."},
      {ScanFault::other, 9, "Internal error. Communication with TWAIN failed due to an unknown reason (C-0109)."},
  };
  script.page = Page(8, 4, 4);
  ASSERT_EQ(link.Acquire(), 1);
  for (const Case& c : cases) {
    // The last field is the library's own wording; the exact comparison below proves that it does
    // not get into the message.
    script.end = {ScanStatus::failed, c.fault, c.code, "library text"};
    h.AnswerDialog(IDOK);
    ASSERT_NO_FATAL_FAILURE(Scan());
    // Calling back() on an empty vector is undefined, so the list is checked first.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), c.text);
    EXPECT_EQ(parent.offered, 0);
    EXPECT_NE(link.SourceDialog(), nullptr);
  }
  // A failed page does not stop the next.
  script.end = {};
  ASSERT_NO_FATAL_FAILURE(Scan());
  EXPECT_EQ(parent.images.size(), 1u);
  // One answer was queued per failure. A failure that showed no message would leave its answer
  // waiting here.
  EXPECT_EQ(h.PendingAnswers(), 0u);
}

// Colour pages arrive with 24 bits but become 32-bit images, so their limit is asked for depth 32.
// The one-bit page is 40 pixels wide and goes over by its height of 32768, yet gets the same kind
// of text. The last page lies exactly on the limit and passes, which is why its text is null.
TEST_F(ScannerLink, PagesBeyondTheLimitsShowTheWidthText) {
  struct Case {
    ScanPage page;
    const char* text;
  } cases[] = {
      {Page(24, GetMaxRowPixels(32) + 1, 1), "for the Million Colors image the width limit is 8192 pixels"},
      {Page(8, GetMaxRowPixels(8) + 1, 1), "for the 256 Colors image the width limit is 32767 pixels"},
      {Page(1, 40, 32768), "for the Black&White image the width limit is 32768 pixels"},
      {Page(8, GetMaxRowPixels(8), 1), nullptr},
  };
  for (const Case& c : cases) {
    script.page = c.page;
    ASSERT_EQ(link.Acquire(), 1);
    if (c.text) h.AnswerDialog(IDOK);
    ASSERT_NO_FATAL_FAILURE(Scan());
    if (c.text) {
      ASSERT_FALSE(Messages().empty());
      EXPECT_NE(Messages().back().find(c.text), std::string::npos) << Messages().back();
      // rfind with position 0 tests for a prefix: the message must open with these words, not
      // merely contain them.
      EXPECT_EQ(Messages().back().rfind("The image width exceeded the limit for the selected color mode", 0), 0u);
      EXPECT_EQ(parent.offered, 0);
      // After a failure the dialog stays open, and the next round's Acquire needs a closed source.
      // A delivered page closes it by itself.
      link.CloseAll();
    } else {
      EXPECT_EQ(parent.images.size(), 1u);
    }
  }
  EXPECT_EQ(Messages().size(), 3u);
}

// ---- SANE's test backend against scanimage ----

namespace {

struct Pnm {
  char kind = 0;  // '4' bits, '5' grey, '6' colour
  int32_t width = 0, height = 0;
  std::string data;
};

std::optional<Pnm> ReadPnm(const std::string& bytes) {
  std::istringstream in(bytes);
  // Returns the next word of the header. A word that starts with # drops the rest of its line, and
  // the end of the input gives an empty string, which atoi then turns into 0.
  auto field = [&]() {
    std::string f;
    while (in >> f) {
      if (f[0] != '#') return f;
      std::string rest;
      std::getline(in, rest);
    }
    return std::string();
  };
  Pnm p;
  const std::string magic = field();
  if (magic.size() != 2 || magic[0] != 'P') return std::nullopt;
  p.kind = magic[1];
  p.width = std::atoi(field().c_str());
  p.height = std::atoi(field().c_str());
  if (p.kind != '4') field();  // maximum value
  // Exactly one whitespace byte separates header and pixels. Skipping more would eat pixels whose
  // value happens to be a space or a newline, such as 0x0A.
  in.get();
  p.data.assign(std::istreambuf_iterator<char>(in), {});
  return p;
}

// scanimage's page with the same backend settings and options.
std::optional<Pnm> ScanImage(const lumitest::TempDir& conf, const std::string& options) {
  // Without the tool there is nothing to compare with; the empty result makes the calling test
  // skip.
  if (!std::filesystem::exists("/usr/bin/scanimage")) return std::nullopt;
  return ReadPnm(lumitest::CommandOutput("SANE_CONFIG_DIR='" + conf.path().string() +
                                         "' /usr/bin/scanimage -d test:0 --format=pnm " + options + " 2>/dev/null"));
}

// Waits for the worker's page while pumping.
void PumpUntil(test::Harness& h, const std::function<bool()>& done) {
  // Gives up after 20 seconds without reporting a failure, so callers have to check afterwards
  // whether the condition came true.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    h.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

class SaneScannerLink : public LinkTest {
protected:
  lumitest::TempDir conf;

  // One page through the source's dialog; the image the parent got.
  const CPixMap* Acquire(int32_t mode, int32_t dpi) {
    // Drops the previous page first, so a failed scan cannot hand back an old image. It also ends
    // the life of the pointer that the previous call returned.
    parent.images.clear();
    if (link.Acquire() != 1) return nullptr;
    PressScan(mode, dpi);
    // The source closes itself once the page is delivered, so an unloaded manager marks the end.
    // If PressScan failed, the wait runs its full time and the result is null.
    PumpUntil(h, [&] { return !link.ManagerLoaded(); });
    // The image still belongs to parent.images; the pointer is good until that list is cleared.
    return parent.images.empty() ? nullptr : parent.images[0].get();
  }

  static void ExpectSame(const CPixMap& image, const Pnm& pnm) {
    ASSERT_EQ(image.Width(), pnm.width);
    ASSERT_EQ(image.Height(), pnm.height);
    const int32_t w = pnm.width;
    // Counts the differing pixels and reports once, as a shifted page would otherwise print a
    // failure for nearly each pixel.
    int64_t differ = 0;
    for (int32_t y = 0; y < pnm.height; ++y) {
      std::vector<SColorRGBA> row(static_cast<size_t>(w));
      image.GetRowRGBA(0, y, w, row.data());
      for (int32_t x = 0; x < w; ++x) {
        // Read as unsigned: where char is signed, a byte of 0xFF would compare as -1 and not as
        // 255.
        const auto* d = reinterpret_cast<const uint8_t*>(pnm.data.data());
        const SColorRGBA c = row[static_cast<size_t>(x)];
        bool same = false;
        if (pnm.kind == '4') {
          // Bitmap rows also fill whole bytes, and a set bit is black, which matches index 1 in
          // the image.
          const bool black = (d[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
          same = image.GetPixel(x, y) == (black ? 1u : 0u);
        } else if (pnm.kind == '5') {
          const uint8_t g = d[static_cast<size_t>(y) * w + x];
          same = c.red == g && c.green == g && c.blue == g;
        } else {
          const uint8_t* p = d + (static_cast<size_t>(y) * w + x) * 3;
          same = c.red == p[0] && c.green == p[1] && c.blue == p[2];
        }
        differ += same ? 0 : 1;
      }
    }
    EXPECT_EQ(differ, 0) << "pixels that differ from scanimage's";
  }
};

}  // namespace

TEST_F(SaneScannerLink, GreyAndColourPagesEqualScanimages) {
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Color pattern\"\n");
  // The dialog's index, scanimage's name for the same mode and the image's depth have to agree in
  // each row; colour comes out at 32 bits.
  for (auto [mode, name, depth] : {std::tuple{1, "Gray", 8}, std::tuple{0, "Color", 32}}) {
    const CPixMap* image = Acquire(mode, 30);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->GetDepth(), depth);
    // Acquire has waited for the link to close the source, so the two programs do not use the
    // device at the same time.
    const std::optional<Pnm> pnm = ScanImage(conf, std::string("--mode ") + name + " --resolution 30");
    if (!pnm) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    ASSERT_EQ(pnm->kind, mode == 1 ? '5' : '6');
    ExpectSame(*image, *pnm);
  }
  EXPECT_TRUE(h.AskedSoFar().empty());
}

TEST_F(SaneScannerLink, OneBitPagesEqualScanimagesAndCancelDeliversNothing) {
  // Slow reads, so that the cancel below comes while the page is read.
  LUMI_USE_SANE_TEST_BACKEND(conf, "test-picture \"Grid\"\ndepth 1\nread-limit true\nread-limit-size 4096\n"
                                   "read-delay true\nread-delay-duration 5000\n");
  const CPixMap* image = Acquire(2, 50);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDepth(), 1);
  // No mode is passed here; scanimage gets its one bit a pixel from the depth 1 line in the shared
  // settings, and the check for kind 4 confirms it.
  const std::optional<Pnm> pnm = ScanImage(conf, "--resolution 50");
  if (!pnm) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
  ASSERT_EQ(pnm->kind, '4');
  ExpectSame(*image, *pnm);

  // A page cancelled while it is read: nothing comes and nothing is said.
  parent.images.clear();
  ASSERT_EQ(link.Acquire(), 1);
  Dialog* dlg = link.SourceDialog();
  // A high resolution makes a large page, so with the delays above the reading lasts well beyond
  // the two clicks.
  dlg->SetDlgItemText(IDC_SCAN_RESOLUTION, "1200");
  h.ClickButton(*dlg, IDOK);
  // Checked before any wait: the scan has to be running already, or the next click would close the
  // source instead of stopping a scan.
  ASSERT_TRUE(link.Scanning());
  h.ClickButton(*dlg, IDCANCEL);
  // Cancelling is only a request to the worker, so the test pumps until the scan has really ended.
  PumpUntil(h, [&] { return !link.Scanning(); });
  EXPECT_FALSE(link.Scanning());
  EXPECT_EQ(link.ReturnCode(), twain::kCancel);
  EXPECT_TRUE(parent.images.empty());
  EXPECT_TRUE(h.AskedSoFar().empty());
}
