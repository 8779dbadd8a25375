// What the tests of the panel controls share: a harness with the library's resources, a
// top-level window and a window that logs the messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/key_state.h"
#include "platform/test/harness.h"
#include "ui/dialogs/ui_dialogs_resources.h"
#include "ui/gdi_resources.h"

// Keeps the messages in the given range, answers `answer` to one of them when asked to.
class LogWnd : public plat::Wnd {
public:
  struct Entry {
    uint32_t msg;
    plat::WPARAM wParam;
    plat::LPARAM lParam;
  };
  plat::LRESULT WindowProc(uint32_t msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
    if (msg >= from && msg <= to) {
      log.push_back({msg, wParam, lParam});
      if (msg == answerMsg) return answer;
      return 0;
    }
    return Wnd::WindowProc(msg, wParam, lParam);
  }
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> m;
    for (const Entry& e : log) m.push_back(e.msg);
    return m;
  }
  uint32_t from = plat::WM_COMMAND, to = plat::WM_COMMAND;
  uint32_t answerMsg = 0;
  plat::LRESULT answer = 0;
  std::vector<Entry> log;
};

class PanelTest : public ::testing::Test {
protected:
  std::unique_ptr<plat::test::Harness> h;
  LogWnd top;
  void SetUp() override {
    InstallUiDialogsResources();
    h = std::make_unique<plat::test::Harness>();
    plat::SetKeyStateSource([](uint32_t vk) { return plat::GetKeyState(vk); });
    plat::ResetKeyStates();
    CreateGdiResources();
    ASSERT_TRUE(top.CreateEx(0, "Top", plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  }
  void TearDown() override {
    if (top.IsWindow()) top.DestroyWindow();
    DeleteGdiResources();
    plat::ResetKeyStates();
    plat::SetKeyStateSource({});
    h.reset();
    plat::RemoveResources(&UiDialogsResources());
  }
};
