// The image views on the headless harness: a view in its scroller inside a top-level window of
// a given client size, with the views' resources, the GDI table and a fresh settings record.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "editor/editor_resources.h"
#include "editor/views/import_view.h"
#include "editor/views/zoom_scroller.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "platform/core/key_state.h"
#include "platform/test/harness.h"
#include "ui/gdi_resources.h"
#include "ui/small_digits.h"

class EditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallEditorResources();
    harness_ = std::make_unique<plat::test::Harness>();
    plat::SetKeyStateSource([](uint32_t vk) { return plat::GetKeyState(vk); });
    plat::ResetKeyStates();
    CreateGdiResources();
    UndoLimit() = 10;
    CurrentToolId() = 0;  // the tool views start with is shared between them
  }
  void TearDown() override {
    if (scroller_ && scroller_->IsWindow()) scroller_->DestroyWindow();
    scroller_.reset();
    if (top_ && top_->IsWindow()) top_->DestroyWindow();
    top_.reset();
    DeleteSmallDigits();
    DeleteGdiResources();
    plat::ResetKeyStates();
    plat::SetKeyStateSource({});
    harness_.reset();
    RemoveEditorResources();
  }

  // A view of the given client size (the scroller is larger by its bars), fit mode off and
  // factor 1.
  CImageDocView& MakeView(int32_t width = 400, int32_t height = 300) {
    top_ = std::make_unique<plat::Wnd>();
    top_->CreateEx(0, "view", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, {0, 0, width + 60, height + 60}, nullptr);
    scroller_ = std::make_unique<CZoomScroller>();
    scroller_->Create("", plat::WS_CHILD | plat::WS_VISIBLE, top_->GetClientRect(), top_.get(), 59650);
    auto view = std::make_unique<CImageDocView>();
    CImageDocView* raw = view.get();
    EXPECT_EQ(scroller_->CreateChildren(std::move(view), true), 0);
    if (scroller_->zoomControl) scroller_->zoomControl->SetCurrentItem(1);  // not in fit mode
    SizeView(width, height);
    return *raw;
  }

  // The scroller sized so that the view's client area is width x height.
  void SizeView(int32_t width, int32_t height) {
    const int32_t extraX = scroller_->LeftBar()->BarWidth() + plat::GetSystemMetrics(plat::SM_CXVSCROLL);
    const int32_t extraY = scroller_->TopBar()->BarHeight() + plat::GetSystemMetrics(plat::SM_CYHSCROLL);
    scroller_->MoveWindow(plat::Rect{0, 0, width + extraX, height + extraY});
  }

  // A 32-bit image with a pattern that tells every pixel apart.
  static std::unique_ptr<CPixMap> Pattern(int32_t w, int32_t h, int depth = 32) {
    auto image = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, depth);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        image->SetPixel(x, y,
                        depth == 32 ? 0xff000000u | static_cast<uint32_t>((x * 7 & 255) << 16 | (y * 5 & 255) << 8 |
                                                                          ((x + y) * 3 & 255))
                                    : static_cast<uint32_t>((x / 3 + y / 2) & 1));
    return image;
  }

  // Pixel words of an image, for exact comparisons.
  static std::vector<uint32_t> Words(const CPixMap& image) {
    std::vector<uint32_t> w;
    const plat::Rect& b = image.GetBounds();
    w.reserve(static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()));
    for (int32_t y = b.top; y < b.bottom; ++y)
      for (int32_t x = b.left; x < b.right; ++x) w.push_back(image.GetPixelColor(x, y).Word());
    return w;
  }

  plat::test::Harness& h() { return *harness_; }

  plat::ScopedAppSettings settings_;
  std::unique_ptr<plat::test::Harness> harness_;
  std::unique_ptr<plat::Wnd> top_;
  std::unique_ptr<CZoomScroller> scroller_;
};
