// Two borderless picture windows: the splash, shown while the program starts and again by
// Help > About Lumitrac, with the version, the build and one line of status; and the products
// window of Help > About Korvane Products, which goes at the first click or key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/wnd.h"

namespace plat {
class Picture;
}

class CSplashWnd : public plat::Wnd {
public:
  static constexpr uintptr_t kHideTimer = 1;
  static constexpr uint32_t kBuildNumber = 3058;
  // Where the texts go (bottom-left corners) and the band the status repaints in.
  static constexpr int32_t kTextX = 315, kVersionY = 150, kBuildY = 162, kStatusY = 280, kStatusTop = 266;

  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // Start-up passes the command line's splash flag; off, no splash ever shows.
  static void EnableSplashScreen(bool enable);
  static bool SplashScreenEnabled();
  // Nothing when disabled or one is shown already. An auto-hiding splash goes at the first
  // tick of its timer, which starts with StartAutoHide once the program's loop runs.
  static void ShowSplashScreen(plat::Wnd* parent, bool autoHide);
  static void StartAutoHide();
  // The splash on the screen, or null.
  static CSplashWnd* Current();
  // Kept for the splash's next paint; repaints the status band now when the splash shows.
  static void SetSplashStatusText(std::string_view text);
  static const std::string& SplashStatusText();
  // A mouse-button or key press while the splash shows dismisses it; true (consumed) only
  // when the press was aimed at the splash itself.
  static bool FilterMessage(const plat::Msg& msg);

  static plat::Rect StatusBand(int32_t clientWidth);

protected:
  void PostNcDestroy() override;

private:
  CSplashWnd() = default;
  ~CSplashWnd() override;
  bool Make(plat::Wnd* parent, bool autoHide);
  void Dismiss();
  void OnPaintMsg();
  void OnTimerMsg(uintptr_t id);

  bool autoHide_ = false;
  std::unique_ptr<plat::Font> normal_;
  std::unique_ptr<plat::Font> bold_;
};

class CProductsWnd : public plat::Wnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // A window that owns itself; null when the picture is missing.
  static CProductsWnd* Show(plat::Wnd* parent);
  static CProductsWnd* Current();
  bool PreTranslateMessage(plat::Msg& msg) override;

protected:
  void PostNcDestroy() override;

private:
  CProductsWnd() = default;
  ~CProductsWnd() override;
  void OnPaintMsg();
};

// Takes both windows down (the program ends).
void CloseSplashWindows();

// The eight presses that end the picture windows: mouse buttons in and outside the client
// area, and keys.
bool IsPressMessage(uint32_t message);
