/*
 * Shows the splash and the products picture, each as a popup sized to its bitmap. Both windows own
 * themselves: destroying the window leads to PostNcDestroy, which deletes the object, and the
 * destructor clears the file's pointer to it. These pointers are how the static functions find the
 * windows and keep each to one at a time. The splash goes on a timer tick or through
 * FilterMessage, which has to be given the messages; the products window watches for presses in
 * its own PreTranslateMessage.
 */
#include "app/splash_wnd.h"

#include "platform/core/string_table.h"
#include "platform/core/text.h"
#include "platform/gdi/picture.h"
#include "platform/ui/app.h"
#include "resources/kv_res.h"

using namespace plat;

namespace {

// Presses outside the client area; the toolkit draws the frames itself and reports none, but
// the filter takes them when a caller sends them.
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1, WM_NCRBUTTONDOWN = 0x00A4, WM_NCMBUTTONDOWN = 0x00A7;

bool gSplashEnabled = true;
CSplashWnd* gSplash = nullptr;
CProductsWnd* gProducts = nullptr;
// Held outside the window, so a status set before the splash appears is there for its first paint.
std::string gStatusText;

void UpdateMainWindow() {
  if (App* app = App::Get(); app && app->GetMainWnd() && app->GetMainWnd()->IsWindow()) app->GetMainWnd()->UpdateWindow();
}

std::unique_ptr<Font> SplashFont(int32_t weight) {
  FontDesc d;
  d.height = -10;
  d.weight = weight;
  d.charSet = 1;
  d.quality = NONANTIALIASED_QUALITY;
  d.pitchAndFamily = FF_SWISS;
  d.faceName = "Verdana";
  return std::make_unique<Font>(d);
}

}  // namespace

bool IsPressMessage(uint32_t message) {
  switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return true;
    default: return false;
  }
}

// ---- the splash ----

const MessageMap* CSplashWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {
      MapMessage<&CSplashWnd::OnPaintMsg>(WM_PAINT),
      MapMessage<&CSplashWnd::OnTimerMsg>(WM_TIMER),
  };
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

void CSplashWnd::EnableSplashScreen(bool enable) { gSplashEnabled = enable; }
bool CSplashWnd::SplashScreenEnabled() { return gSplashEnabled; }
CSplashWnd* CSplashWnd::Current() { return gSplash; }

void CSplashWnd::ShowSplashScreen(Wnd* parent, bool autoHide) {
  if (!gSplashEnabled || gSplash) return;
  auto* splash = new CSplashWnd;
  // Until Make succeeds there is no window to trigger PostNcDestroy, so the object is deleted by
  // hand here.
  if (!splash->Make(parent, autoHide)) {
    delete splash;
    return;
  }
  // Paints at once instead of waiting for a message loop, which may not be running yet during
  // start-up.
  splash->UpdateWindow();
}

// Has an effect only while an auto-hiding splash is up; the timer's first tick, after 100 ms,
// dismisses it.
void CSplashWnd::StartAutoHide() {
  if (gSplash && gSplash->autoHide_) gSplash->SetTimer(kHideTimer, 100);
}

bool CSplashWnd::Make(Wnd* parent, bool autoHide) {
  const Picture* picture = LoadResourcePicture(IDB_SPLASH, ImageKind::bitmap);
  if (!picture) return false;
  const std::string title = LoadStringResource(IDR_MAINFRAME).value_or("Lumitrac 5");
  if (!CreateEx(0, title, WS_POPUP | WS_VISIBLE, Rect{0, 0, picture->Width(), picture->Height()}, parent)) return false;
  // Set only once the window exists, so a failed attempt leaves the way open for another.
  gSplash = this;
  autoHide_ = autoHide;
  normal_ = SplashFont(FW_NORMAL);
  bold_ = SplashFont(FW_BOLD);
  CenterWindow();
  return true;
}

CSplashWnd::~CSplashWnd() {
  if (gSplash == this) gSplash = nullptr;
}

void CSplashWnd::PostNcDestroy() { delete this; }

// The object is gone after the first call, so no member may be used from there on; the second is a
// free function for that reason. It repaints the main window where the splash had covered it.
void CSplashWnd::Dismiss() {
  DestroyWindow();  // deletes this
  UpdateMainWindow();
}

// The band is 14 pixels high, from 266 to the text's bottom line at 280, and runs from the text's
// left edge to the right border.
Rect CSplashWnd::StatusBand(int32_t clientWidth) { return Rect{kTextX, kStatusTop, clientWidth, kStatusY}; }

void CSplashWnd::SetSplashStatusText(std::string_view text) {
  gStatusText = std::string(text);
  if (gSplash && gSplash->IsWindow() && gSplash->IsWindowVisible()) {
    const Rect band = StatusBand(gSplash->GetClientRect().Width());
    // Nothing is erased first, as OnPaintMsg draws the picture again and that covers the old text.
    // The immediate update lets the line change while start-up work keeps the loop from running.
    gSplash->InvalidateRect(&band, false);
    gSplash->UpdateWindow();
  }
}

const std::string& CSplashWnd::SplashStatusText() { return gStatusText; }

// Draws the picture first and the texts over it with a transparent background, so each paint
// starts from a fresh picture.
void CSplashWnd::OnPaintMsg() {
  PaintDC dc(this);
  if (const Picture* picture = LoadResourcePicture(IDB_SPLASH, ImageKind::bitmap)) DrawPicture(*dc, 0, 0, *picture);
  dc->SetTextColor(0x404040);
  dc->SetBkMode(TRANSPARENT);
  // With TA_UPDATECP the coordinates given to TextOut are ignored: text starts at the current
  // position and moves it on. This lets the bold number follow the version label without measuring
  // it, and MoveTo starts each new line. TA_BOTTOM makes the y values bottom edges.
  dc->SetTextAlign(TA_UPDATECP | TA_BOTTOM);
  const Font* old = dc->SelectFont(normal_.get());
  dc->MoveTo(kTextX, kVersionY);
  dc->TextOut(0, 0, LoadStringResource(IDS_SPLASH_VERSION).value_or("Version "));
  dc->SelectFont(bold_.get());
  dc->TextOut(0, 0, "5.0.0");
  dc->SelectFont(normal_.get());
  dc->MoveTo(kTextX, kBuildY);
  dc->TextOut(0, 0, FormatC(LoadStringResource(IDS_SPLASH_BUILD).value_or("Build %d").c_str(), static_cast<int>(kBuildNumber)));
  dc->MoveTo(kTextX, kStatusY);
  dc->TextOut(0, 0, gStatusText);
  // The window's fonts must not stay selected in a device context that is about to end.
  dc->SelectFont(old);
}

void CSplashWnd::OnTimerMsg(uintptr_t id) {
  if (id == kHideTimer) Dismiss();
}

bool CSplashWnd::FilterMessage(const Msg& msg) {
  if (!gSplash || !gSplash->IsWindow() || !IsPressMessage(msg.message)) return false;
  // Compared before Dismiss, which deletes the splash and leaves gSplash null. A press meant for
  // another window closes the splash too, but false lets it go on to its target.
  const bool forSplash = msg.hwnd == gSplash;
  gSplash->Dismiss();
  return forSplash;
}

// ---- the products window ----

const MessageMap* CProductsWnd::ThisMap() {
  static constexpr MsgEntry entries[] = {MapMessage<&CProductsWnd::OnPaintMsg>(WM_PAINT)};
  static constexpr MessageMap map{&Wnd::ThisMap, entries};
  return &map;
}

CProductsWnd* CProductsWnd::Current() { return gProducts; }

CProductsWnd* CProductsWnd::Show(Wnd* parent) {
  const Picture* picture = LoadResourcePicture(IDB_PRODUCTS, ImageKind::bitmap);
  if (!picture) return nullptr;
  if (gProducts) return gProducts;
  auto* w = new CProductsWnd;
  if (!w->CreateEx(0, {}, WS_POPUP | WS_VISIBLE, Rect{0, 0, picture->Width(), picture->Height()}, parent)) {
    delete w;
    return nullptr;
  }
  gProducts = w;
  w->CenterWindow();
  w->SetActiveWindow();
  w->SetFocus();
  // Capture brings mouse presses outside the picture to this window as well, so they can close it.
  w->SetCapture();
  w->UpdateWindow();
  return w;
}

CProductsWnd::~CProductsWnd() {
  if (gProducts == this) gProducts = nullptr;
}

void CProductsWnd::PostNcDestroy() { delete this; }

bool CProductsWnd::PreTranslateMessage(Msg& msg) {
  if (!IsPressMessage(msg.message)) return Wnd::PreTranslateMessage(msg);
  // Capture is given up while the window still exists; after DestroyWindow no member may be
  // touched. Returning true uses up the press, so it does nothing else.
  if (GetCapture() == this) ReleaseCapture();
  DestroyWindow();  // deletes this
  return true;
}

void CProductsWnd::OnPaintMsg() {
  PaintDC dc(this);
  if (const Picture* picture = LoadResourcePicture(IDB_PRODUCTS, ImageKind::bitmap)) DrawPicture(*dc, 0, 0, *picture);
}

void CloseSplashWindows() {
  // Destroys directly instead of through Dismiss, so the main window is not repainted.
  if (gSplash && gSplash->IsWindow()) gSplash->DestroyWindow();
  if (gProducts && gProducts->IsWindow()) gProducts->DestroyWindow();
}
