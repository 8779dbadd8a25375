// Scripts of mouse, keys and modifiers on a headless image view: points are given in image
// pixels and sent as the user's mouse at their client position.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../views/editor_fixture.h"
#include "editor/tools/cell_tools.h"
#include "editor/views/view_tool.h"
#include "foundation/lhandlestream.h"
#include "platform/core/messages.h"
#include "platform/ui/wnd.h"

// Turns short scripts of input into mouse and key messages for the view, keeping the global key
// states in step with the flags each message carries. View has to be called first, since it sets
// view_, which the input helpers dereference. Press and Release maintain held_, and MoveClient
// reads it, so a move between them arrives as a drag and any other as a hover. Modifiers stay down
// after a mouse helper returns, until the next call of Flags.
class ToolTest : public EditorTest {
protected:
  // Modifiers as the tools see them.
  static constexpr uint32_t kCtrl = 0x1100, kShift = 0x0200, kAlt = 0x0800;

  void SetUp() override {
    EditorTest::SetUp();
    // This rectangle is reached by reference through the class and outlives a test, so it is
    // emptied before each one.
    CScaleTool::RememberedClientRect() = {};
  }

  CImageDocView& View(int32_t zoom = 1, int32_t width = 400, int32_t height = 300, int32_t iw = 120, int32_t ih = 80) {
    CImageDocView& v = MakeView(width, height);
    v.SetImage(Pattern(iw, ih));
    scroller_->SetZoom(zoom, nullptr);
    // The messages are handled before the zoom is checked and before any point is converted with
    // it.
    h().Pump();
    EXPECT_EQ(v.ZoomFactor(), zoom);
    view_ = &v;
    return v;
  }

  plat::Point Client(plat::Point image) const {
    // The parameter is a copy, converted in place and returned.
    view_->ImageToClient(image);
    return image;
  }

  // The key states and the mouse-message flags of a set of modifiers.
  static uint32_t Flags(uint32_t mods) {
    // Control is recognised by the 0x1000 bit alone, though kCtrl has a second bit set. Keys
    // missing from the mask are lifted, so Flags(0) releases all three.
    plat::SetKeyState(plat::VK_CONTROL, (mods & 0x1000) != 0);
    plat::SetKeyState(plat::VK_SHIFT, (mods & 0x0200) != 0);
    plat::SetKeyState(plat::VK_MENU, (mods & 0x0800) != 0);
    return ((mods & 0x1000) ? plat::MK_CONTROL : 0u) | ((mods & 0x0200) ? plat::MK_SHIFT : 0u) |
           ((mods & 0x0800) ? MK_ALT_FLAG : 0u);
  }

  void Move(plat::Point image, uint32_t mods = 0) { MoveClient(Client(image), mods); }
  void MoveClient(plat::Point client, uint32_t mods = 0) {
    h().Mouse(*view_, plat::WM_MOUSEMOVE, client, Flags(mods) | (held_ ? plat::MK_LBUTTON : 0u));
  }
  void Press(plat::Point image, uint32_t mods = 0) {
    // The pointer arrives before the button goes down, as with a real mouse; held_ is still false,
    // so the tool sees a hover.
    Move(image, mods);
    held_ = true;
    plat::SetKeyState(plat::VK_LBUTTON, true);
    h().Mouse(*view_, plat::WM_LBUTTONDOWN, Client(image), Flags(mods) | plat::MK_LBUTTON);
  }
  void Release(plat::Point image, uint32_t mods = 0) {
    // Cleared before the message, which carries no button flag itself.
    held_ = false;
    plat::SetKeyState(plat::VK_LBUTTON, false);
    h().Mouse(*view_, plat::WM_LBUTTONUP, Client(image), Flags(mods));
  }
  void Click(plat::Point image, uint32_t mods = 0) {
    Press(image, mods);
    Release(image, mods);
  }
  void DoubleClick(plat::Point image, uint32_t mods = 0) {
    // Only the second half of a double click; a test that needs the first press and release sends
    // a Click before it.
    h().Mouse(*view_, plat::WM_LBUTTONDBLCLK, Client(image), Flags(mods) | plat::MK_LBUTTON);
    h().Mouse(*view_, plat::WM_LBUTTONUP, Client(image), Flags(mods));
  }
  void Drag(plat::Point from, plat::Point to, uint32_t mods = 0) {
    Press(from, mods);
    Move(to, mods);
    Release(to, mods);
  }
  void Key(uint32_t vk, uint32_t mods = 0) {
    // Unlike the mouse helpers, this one lifts the modifiers itself.
    h().Key(vk, (mods & 0x1000) != 0, (mods & 0x0200) != 0, (mods & 0x0800) != 0, view_);
    Flags(0);
  }

  // The "Shps" bytes of a cell list.
  static std::vector<uint8_t> Shps(const CShapesList& cells) {
    LHandleStream s;
    cells.Save(s);
    std::vector<uint8_t> bytes(static_cast<size_t>(s.GetLength()));
    // Saving leaves the position at the end, so the stream is rewound before reading.
    s.SetPosition(0, kStreamFromStart);
    if (!bytes.empty()) s.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  // The view's surface as the screen shows it, copied at once.
  struct Shot {
    int32_t width = 0;
    std::vector<uint32_t> px;
    // No bounds check: the point has to lie inside the shot.
    uint32_t At(plat::Point p) const { return px[static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)]; }
    friend bool operator==(const Shot&, const Shot&) = default;
  };
  Shot Screen() {
    // Pending messages are handled first, so the picture includes the changes they cause. The top
    // byte is then masked off, so two shots are equal when their colours are.
    h().Pump();
    auto s = h().Render(*view_);
    Shot shot;
    shot.width = s->Width();
    for (int32_t y = 0; y < s->Height(); ++y)
      for (int32_t x = 0; x < s->Width(); ++x) shot.px.push_back(s->At(x, y) & 0xFFFFFF);
    return shot;
  }

  CImageDocView* view_ = nullptr;
  bool held_ = false;
};
