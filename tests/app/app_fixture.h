// The program's own application object on the headless harness, with its resources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/image_frame.h"
#include "app/main_frame.h"
#include "app/pixwright.h"
#include "foundation/ldocument.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/raster_converters.h"
#include "pixmap/core/pix_map.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/test/harness.h"
#include "resources/kv_res.h"
#include "resources/lumitrac_resources.h"

// Counts the settings-changed message (1036) that reaches it as a child of the main frame.
struct SettingsListener : plat::Wnd {
  static const plat::MessageMap* ThisMap() {
    static constexpr plat::MsgEntry entries[] = {plat::MapMessage<&SettingsListener::OnChanged>(0x40C)};
    static constexpr plat::MessageMap map{&plat::Wnd::ThisMap, entries};
    return &map;
  }
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  plat::LRESULT OnChanged(plat::WPARAM, plat::LPARAM) {
    ++told;
    return 0;
  }
  int told = 0;
};

// A harness around the program's own application object, with its resources.
class AppTest : public ::testing::Test {
public:
  using Wnd = plat::Wnd;
  using App = plat::App;
  using Dialog = plat::Dialog;
  using Rect = plat::Rect;
protected:
  void SetUp() override {
    InstallLumitracResources();
    harness_ = std::make_unique<plat::test::Harness>(
        [this](int argc, char** argv) -> std::unique_ptr<App> { return Make(argc, argv); });
  }
  void TearDown() override {
    harness_.reset();
    plat::RemoveResources(&LumitracResources());
  }
  virtual std::unique_ptr<App> Make(int argc, char** argv) { return std::make_unique<CPixwright>(argc, argv); }

  plat::test::Harness& h() { return *harness_; }
  CPixwright& app() { return static_cast<CPixwright&>(h().app()); }

  // The program started with one image window of three letters in `dir`; its main frame.
  CMainFrame* StartWithLetters(const std::filesystem::path& dir);

  // Answers the next message dialog with `result`, keeping its statement and question.
  void AnswerMessage(int32_t result, std::string* statement = nullptr, std::string* question = nullptr) {
    h().ScriptDialog([=](Wnd& w) {
      if (statement) *statement = w.GetDlgItemText(IDC_MSG_TEXT);
      if (question) *question = w.GetDlgItemText(IDC_MSG_QUESTION);
      static_cast<Dialog&>(w).EndDialog(result);
    });
  }

  static std::string WriteImage(const std::filesystem::path& p, uint32_t type, int32_t w = 40, int32_t h = 30) {
    CPixMap image(Rect{0, 0, w, h}, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image.SetPixel(x, y, 0xff000000u | static_cast<uint32_t>(x * 6 << 16 | y * 8));
    std::unique_ptr<CImageFileConverter> c;
    if (type == kTypePNG) c = std::make_unique<CPNGFileConverter>();
    if (type == kTypeJPEG) c = std::make_unique<CJPEGFileConverter>();
    if (type == kTypeTIFF) c = std::make_unique<CTIFFFileConverter>();
    EXPECT_EQ(c->WritePixMap(p.string(), image), 0);
    return p.string();
  }

  // Dark grey text in DejaVu Sans on a white page, as a scan would show it.
  static std::unique_ptr<CPixMap> TextPage(int32_t w, int32_t h, int32_t decipoints, plat::Point at,
                                           const char* text) {
    plat::Surface s(w, h);
    s.Fill(0xFFFFFFFFu);
    plat::DC dc(&s);
    auto font = plat::Font::CreatePointFont(decipoints, "DejaVu Sans");
    dc.SelectFont(font.get());
    dc.SetBkMode(plat::TRANSPARENT);
    dc.SetTextColor(plat::Rgb(30, 30, 30));
    dc.TextOut(at.x, at.y, text);
    return std::make_unique<CPixMap>(s, true, true);
  }

  // The image window of the first open document.
  static CImageDocFrame* FirstImageFrame() {
    auto* doc = Documents() ? dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1)) : nullptr;
    return doc ? static_cast<CImageDocFrame*>(static_cast<plat::Wnd*>(doc->GetFrame())) : nullptr;
  }

  static size_t Documents() { return LDocument::DocumentList().GetCount(); }
  // The paths of the open documents, in the order they opened.
  static std::vector<std::string> DocumentPaths() {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= static_cast<int32_t>(Documents()); ++i) {
      out.emplace_back();
      (*LDocument::DocumentList().ItemAt(i))->GetFilePath(out.back());
    }
    return out;
  }
  std::vector<std::string> RecentFiles() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < app().RecentFiles().Count(); ++i) out.push_back(app().RecentFiles()[i]);
    return out;
  }

  std::unique_ptr<plat::test::Harness> harness_;
};

inline CMainFrame* AppTest::StartWithLetters(const std::filesystem::path& dir) {
  if (!app().InitInstance()) return nullptr;
  CMainFrame* main = app().MainFrame();
  main->MoveWindow(plat::Rect{0, 0, 960, 720});
  const std::string path = (dir / "letters.png").string();
  std::unique_ptr<CPixMap> page = TextPage(300, 120, 600, plat::Point{16, 20}, "Abg");
  if (CPNGFileConverter().WritePixMap(path, *page) != 0 || !app().OpenDocumentFile(path)) return nullptr;
  h().Pump();
  return main;
}

