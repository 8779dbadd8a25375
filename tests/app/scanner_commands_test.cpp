// File > Import > Select Source and Acquire in the program: enabled while no acquisition runs,
// a page becomes a new untitled image document through the main frame, and closing the main
// window ends an acquisition that is still open.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "fake_scanner.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"

using namespace plat;

namespace {

class ScannerCommands : public AppTest {
protected:
  scantest::FakeScript script;

  bool Enabled(uint32_t id) {
    CmdUI ui(id);
    app().MainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.WasEnableSet() && ui.IsEnabled();
  }
  void Command(uint32_t id) { app().MainFrame()->SendMessage(WM_COMMAND, id, 0); }
};

}  // namespace

TEST_F(ScannerCommands, AnAcquiredPageOpensAsANewImage) {
  ASSERT_TRUE(app().InitInstance());
  app().Twain().SetScannerFactory(scantest::FakeFactory(script));
  ScanPage page;
  page.width = 6;
  page.height = 4;
  page.depth = 8;
  page.bytesPerRow = 6;
  page.bits.assign(24, 40);
  script.page = page;

  EXPECT_TRUE(Enabled(ID_TWAIN_SELECT_SOURCE));
  EXPECT_TRUE(Enabled(ID_TWAIN_ACQUIRE));
  Command(ID_TWAIN_ACQUIRE);
  Dialog* source = app().Twain().SourceDialog();
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(Enabled(ID_TWAIN_SELECT_SOURCE));
  EXPECT_FALSE(Enabled(ID_TWAIN_ACQUIRE));
  h().ClickButton(*source, IDOK);
  h().Pump();
  ASSERT_EQ(Documents(), 1u);
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetView(), nullptr);
  const CPixMap* image = doc->GetView()->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDepth(), 8);
  EXPECT_EQ(image->Width(), 6);
  EXPECT_TRUE(Enabled(ID_TWAIN_ACQUIRE));

  // Without a scanner, Select Source says so.
  script.sources.clear();
  std::string said;
  AnswerMessage(IDOK, &said);
  Command(ID_TWAIN_SELECT_SOURCE);
  EXPECT_EQ(said, "No Source available.");
  EXPECT_EQ(h().PendingAnswers(), 0u);
}

TEST_F(ScannerCommands, ClosingTheMainWindowEndsAnOpenAcquisition) {
  ASSERT_TRUE(app().InitInstance());
  app().Twain().SetScannerFactory(scantest::FakeFactory(script));
  script.hold = true;
  Command(ID_TWAIN_ACQUIRE);
  ASSERT_NE(app().Twain().SourceDialog(), nullptr);
  h().ClickButton(*app().Twain().SourceDialog(), IDOK);
  ASSERT_TRUE(app().Twain().Scanning());
  app().MainFrame()->DestroyWindow();
  EXPECT_EQ(app().Twain().SourceDialog(), nullptr);
  EXPECT_FALSE(app().Twain().ManagerLoaded());
  EXPECT_EQ(script.alive, 0);
}
