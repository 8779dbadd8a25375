// What the window layer takes from the desktop and hands to the program: the system colours
// from the toolkit's palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/profile_store.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/test/harness.h"
#include "platform/ui/tablet.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"
#include "test_support.h"

using namespace plat;

namespace {

// Checks what reaches windows from outside, namely palette changes, dropped files and pen packets,
// and how changed settings are written back at idle. The window classes route their messages to
// handlers through a static map chained to Wnd's, and the handlers store what they saw in public
// members for the test to compare. A test builds its harness first, as windows and stores depend
// on it or its app, then stages an event and, where the work is queued, lets the harness pump or
// idle before it looks.
class Listener : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&Listener::OnSysColorChange>(WM_SYSCOLORCHANGE)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<ColorRef> faces;  // the button face each notice found

private:
  LRESULT OnSysColorChange(WPARAM, LPARAM) {
    // Read inside the handler, so the list shows whether the new colour was already in force when
    // the notice came.
    faces.push_back(GetSysColor(COLOR_BTNFACE));
    return 0;
  }
};

}  // namespace

TEST(Desktop, SystemColoursFollowTheToolkitsPaletteAndWindowsHearOfIt) {
  test::Harness h;
  Listener top, child;
  ASSERT_TRUE(top.CreateEx(0, "Top", WS_POPUP | WS_VISIBLE, {10, 10, 200, 200}, nullptr));
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, &top, 3));
  // Fetched before the change and not fetched again, so the later check shows that the same brush
  // object takes the new colour.
  const Brush* face = GetSysColorBrush(COLOR_BTNFACE);
  const ColorRef fixed = GetSysColor(COLOR_BTNFACE);

  uitest::UseFaceColour(Rgb(60, 70, 80));
  h.Pump();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), Rgb(60, 70, 80));
  EXPECT_EQ(face->Color(), Rgb(60, 70, 80));  // held brushes follow
  EXPECT_EQ(top.faces, (std::vector<ColorRef>{Rgb(60, 70, 80)}));
  EXPECT_EQ(child.faces, top.faces);

  uitest::UseFixedLook();
  h.Pump();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), fixed);
  EXPECT_EQ(top.faces.size(), 2u);
}

namespace {

class DropTarget : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&DropTarget::OnDropFiles>(WM_DROPFILES)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<std::string> files;
  Point at;
  std::string firstBytes;  // read through the path, as the program opens it

private:
  LRESULT OnDropFiles(WPARAM w, LPARAM) {
    const auto* drop = reinterpret_cast<const DropFiles*>(w);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    for (uint32_t i = 0, n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr); i < n; ++i) {
      std::string name;
      const uint32_t length = DragQueryFile(drop, i, &name);
      EXPECT_EQ(length, name.size());
      files.push_back(name);
    }
    DragQueryPoint(drop, &at);
    if (!files.empty()) firstBytes = [&] {
      const auto b = lumitest::ReadFileBytes(files[0]);
      return std::string(b.begin(), b.end());
    }();
    // Comes last, because it gives up the drop, which must not be read afterwards.
    DragFinish(drop);
    return 0;
  }
};

}  // namespace

TEST(Desktop, DroppedFilesArriveWithTheirPathsAsTheFileSystemHasThem) {
  test::Harness h;
  lumitest::TempDir dir;
  // A name outside the program's code page still opens as it was dropped.
  const std::string sheet = (dir / "Blätter \xce\xb1\xce\xb2.png").string();
  const std::string other = (dir / "other.lt").string();
  lumitest::WriteFileBytes(sheet, {'P', 'N', 'G'});
  lumitest::WriteFileBytes(other, {'L'});

  DropTarget top;
  ASSERT_TRUE(top.CreateEx(0, "Top", WS_POPUP | WS_VISIBLE, {10, 10, 300, 200}, nullptr));
  // A plain window that does not accept files. It covers 50 to 150 both ways, so the drop at (60,
  // 70) falls on it and has to go up to its parent. The point is then told in the parent's client
  // coordinates, not as (10, 20) in the child's.
  Wnd child;
  ASSERT_TRUE(child.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {50, 50, 150, 150}, &top, 4));
  EXPECT_FALSE(uitest::DropFilesOn(top, {sheet}, {20, 20}));  // not accepting yet

  top.DragAcceptFiles();
  EXPECT_TRUE(top.GetExStyle() & WS_EX_ACCEPTFILES);
  ASSERT_TRUE(uitest::DropFilesOn(top, {sheet, other}, {60, 70}));  // over the child: the top takes it
  EXPECT_EQ(top.files, (std::vector<std::string>{sheet, other}));
  EXPECT_EQ(top.at, (Point{60, 70}));
  EXPECT_EQ(top.firstBytes, "PNG");

  top.DragAcceptFiles(false);
  top.files.clear();
  EXPECT_FALSE(uitest::DropFilesOn(top, {other}, {20, 20}));
  EXPECT_TRUE(top.files.empty());
}

TEST(Desktop, ChangedSettingsAreSavedAtIdleAndAFailureIsToldOnce) {
  test::Harness h;
  lumitest::TempDir dir;
  ProfileStore store((dir / "Korvane" / "Lumitrac5.conf").string());
  h.app().SetAutoSaveProfile(&store);
  h.Idle();
  EXPECT_FALSE(std::filesystem::exists(store.Path()));  // nothing changed, nothing written
  store.WriteInt("General", "UndoLevels", 12);
  h.Idle();
  EXPECT_FALSE(store.IsDirty());
  // A second store on the same path has to read the file, so the value is shown to be on disk and
  // not just in the first store's memory.
  EXPECT_EQ(ProfileStore(store.Path()).GetInt("General", "UndoLevels"), 12);

  // A settings file that cannot be written: told once, the change kept.
  ProfileStore blocked((dir / "taken" / "p.conf").string());
  // A plain file now has the name of the directory the settings need, so p.conf cannot be created
  // below it.
  lumitest::WriteFileBytes(dir / "taken", {'x'});
  h.app().SetAutoSaveProfile(&blocked);
  blocked.WriteInt("General", "UndoLevels", 13);
  // Queued before the idle pass that brings up the box. One answer is given, and a box without one
  // fails the test, so a second report would show here too.
  h.AnswerMessageBox(IDOK);
  h.Idle();
  h.Advance(5000);
  h.Idle();  // no second report for the same change
  ASSERT_EQ(h.AskedSoFar().size(), 1u);
  EXPECT_NE(h.AskedSoFar()[0].text.find("could not be saved"), std::string::npos);
  EXPECT_TRUE(blocked.IsDirty());
  // Once the way is clear, the next save writes what was kept.
  std::filesystem::remove(dir / "taken");
  EXPECT_TRUE(h.app().SaveProfileNow());
  EXPECT_EQ(ProfileStore(blocked.Path()).GetInt("General", "UndoLevels"), 13);
  // The app holds a bare pointer, and both stores are destroyed before the harness, so it has to
  // be let go here.
  h.app().SetAutoSaveProfile(nullptr);
}

namespace {

// Reads the pen as the main frame does: pressure from each packet, proximity from its message.
class PenReader : public Wnd {
public:
  static const MessageMap* ThisMap() {
    static constexpr MsgEntry entries[] = {MapMessage<&PenReader::OnPacket>(WT_PACKET),
                                           MapMessage<&PenReader::OnProximity>(WT_PROXIMITY)};
    static constexpr MessageMap map{&Wnd::ThisMap, entries};
    return &map;
  }
  const MessageMap* GetMessageMap() const override { return ThisMap(); }
  std::vector<uint16_t> pressures;
  std::vector<int> proximity;
  Point last;

private:
  LRESULT OnPacket(WPARAM serial, LPARAM context) {
    TabletPacket p;
    // The message brings just a serial number and a context; the packet is fetched with them. If
    // the fetch fails, nothing is recorded.
    if (GetTabletPacket(static_cast<uintptr_t>(context), static_cast<uint32_t>(serial), &p)) {
      pressures.push_back(p.normalPressure);
      last = p.screen;
    }
    return 0;
  }
  LRESULT OnProximity(WPARAM, LPARAM l) {
    proximity.push_back(LOWORD(static_cast<uintptr_t>(l)));
    return 0;
  }
};

}  // namespace

TEST(Desktop, PenPressureAndProximityReachTheContextsWindow) {
  test::Harness h;
  PenReader frame;
  ASSERT_TRUE(frame.CreateEx(0, "Frame", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300}, nullptr));
  EXPECT_FALSE(IsTabletPresent());  // the headless platform knows no tablet
  uitest::TabletInput(frame, {10, 10}, 0.5, true);  // no context yet: nobody hears
  // Pumped before the context is opened, so a packet wrongly queued would arrive now and be
  // noticed.
  h.Pump();
  EXPECT_TRUE(frame.pressures.empty());

  const uintptr_t context = OpenTabletContext(&frame);
  ASSERT_NE(context, 0u);
  uitest::TabletProximity(true);
  uitest::TabletInput(frame, {20, 30}, 0.0, false);
  uitest::TabletInput(frame, {21, 30}, 0.5, true);
  uitest::TabletInput(frame, {22, 31}, 1.0, true);
  uitest::TabletProximity(false);
  h.Pump();
  EXPECT_TRUE(IsTabletPresent());
  // Pressure from 0 to 1 is spread over 0 to 255 and rounded: 0.5 gives 127.5, which becomes 128.
  EXPECT_EQ(frame.pressures, (std::vector<uint16_t>{0, 128, 255}));
  EXPECT_EQ(frame.proximity, (std::vector<int>{1, 0}));
  Point at{22, 31};
  frame.ClientToScreen(at);
  // The input was given in client coordinates, but the packet holds a screen point, hence the
  // conversion.
  EXPECT_EQ(frame.last, at);

  CloseTabletContext(context);
  uitest::TabletInput(frame, {20, 30}, 0.7, true);
  h.Pump();
  EXPECT_EQ(frame.pressures.size(), 3u);
}
