// The Tools menu's filters and transforms on the harness: registered, with their parameters as
// a program start leaves them, and the helpers that answer their dialogs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../views/editor_fixture.h"
#include "editor/actions/filter_actions.h"
#include "editor/actions/transform_actions.h"
#include "editor/views/image_action.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

inline constexpr double kDegree = 0.017453292519943295;

// A value typed into a field (an empty text clicks the check box of the id instead), and what
// the field shows afterwards when that matters.
struct STyped {
  uint32_t id;
  const char* text;
  const char* shown = nullptr;
};

class CommandTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    ResetFilterParameters();
    ResetTransformParameters();
    ApplyToOutline() = 1;
    RegisterFilterActions();
    RegisterTransformActions();
  }
  void TearDown() override {
    ResetFilterParameters();
    ResetTransformParameters();
    EditorTest::TearDown();
  }

  // Dark marks on light, uneven paper with specks: every filter has something to change.
  static std::unique_ptr<CPixMap> InkPage(int32_t w, int32_t h) {
    auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool ink = (x / 6 + y / 9) % 3 == 0 || (x * 7 + y * 13) % 53 == 0;
        const uint32_t v = ink ? 30 + (x * 5 + y) % 40 : 200 + (x * 3 + y * 7) % 50;
        image->SetPixel(x, y, 0xff000000u | v << 16 | ((v + x) & 255) << 8 | ((v + y) & 255));
      }
    return image;
  }

  static void Choose(plat::Wnd& dlg, uint32_t id, int32_t index) {
    auto* combo = dynamic_cast<plat::ComboBox*>(dlg.GetDlgItem(id));
    ASSERT_NE(combo, nullptr) << id;
    combo->SetCurSel(index);
    dlg.SendMessage(plat::WM_COMMAND, plat::MAKEWPARAM(id, plat::CBN_SELCHANGE), reinterpret_cast<plat::LPARAM>(combo));
  }

  static void Toggle(plat::Wnd& dlg, uint32_t id) {
    auto* b = dynamic_cast<plat::Button*>(dlg.GetDlgItem(id));
    ASSERT_NE(b, nullptr) << id;
    b->SetCheck(b->GetCheck() ? 0 : 1);
    dlg.SendMessage(plat::WM_COMMAND, plat::MAKEWPARAM(id, plat::BN_CLICKED), reinterpret_cast<plat::LPARAM>(b));
  }

  // Queues the answer of the dialog of that caption: the fields typed in order, then OK.
  void AnswerTyped(const char* caption, std::vector<STyped> typed) {
    h().ScriptDialog(
        [typed, this](plat::Wnd& w) {
          for (const STyped& t : typed) {
            if (!*t.text) {
              Toggle(w, t.id);
              continue;
            }
            w.SetDlgItemText(t.id, t.text);
            if (t.shown) {
              EXPECT_EQ(w.GetDlgItemText(t.id), t.shown) << t.id;
            }
          }
          h().ClickButton(w, plat::IDOK);
        },
        caption);
  }

  // A view of its own for each case of a table.
  CImageDocView& FreshView(std::unique_ptr<CPixMap> image) {
    if (scroller_ && scroller_->IsWindow()) scroller_->DestroyWindow();
    if (top_ && top_->IsWindow()) top_->DestroyWindow();
    CImageDocView& v = MakeView(200, 150);
    v.SetImage(std::move(image));
    return v;
  }
};
