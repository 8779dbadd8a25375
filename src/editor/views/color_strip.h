// The colour strip across the top of an image view: a swatch of the drawing colour, then the
// colours of the chosen palette and, for images deeper than 1 bit, an 8-pixel alpha row above
// them. A click or drag picks a colour and tells the parent (command 1035); a double click on
// an image deeper than 8 bits opens the colour dialog; the right button lists the palettes.
// The view listens to it and takes its colour as the drawing colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/views/zoom_view.h"
#include "foundation/lbroadcaster.h"
#include "pixmap/core/color_rgba.h"
#include "pixmap/core/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

class CPixMap;
class CPixMapPalette;
namespace plat {
class DragFrame;
}

inline constexpr uint32_t kColorStripId = 888;
inline constexpr int32_t kAlphaRowHeight = 8;

// What a strip drag asks of the program's panels when it leaves the strip (0 the Info panel,
// 1 the Palette panel): whether one may be torn off now (hidden, over an image window), its
// size, and showing it at a screen point. Without a hook no panel is torn off.
struct SStripPanels {
  bool (*canTearOff)(int32_t panel) = nullptr;
  plat::Size (*size)(int32_t panel) = nullptr;
  void (*tearOff)(int32_t panel, plat::Point screen) = nullptr;
};
SStripPanels& StripPanels();

class CSelectColorView : public plat::Wnd, public LBroadcaster, public CColorMeterMixIn {
public:
  CSelectColorView();
  ~CSelectColorView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // The image's flags and colour table, and the palette it calls for; null: no image.
  void SetImage(const CPixMap* image);
  void SetPalette(CPixMapPalette* palette, bool owned);
  void SetColor(SColorRGBA colour);
  SColorRGBA GetColor() const { return color_; }
  // Sets the colour from the strip at a client point and tells the parent; false where the
  // strip has nothing (the swatch, no palette, no width).
  bool PickColorAt(plat::Point p, bool alphaRow);
  // The colour the strip gives at a client point, from the target colour.
  bool ColorAt(plat::Point p, bool alphaRow, SColorRGBA& colour) const;
  int32_t FillColorMeter(SColorMeterInfo& info) const override;
  std::string TipText(plat::Point p) const;

  // Layout: the swatch is the square at the left, the strip the rest.
  plat::Rect SwatchRect() const;
  plat::Rect StripRect() const;
  bool InAlphaRow(plat::Point p) const { return colorImage && p.y < StripRect().top + kAlphaRowHeight; }

  CPixMapPalette* palette = nullptr;
  int32_t ownsPalette = 0;
  std::unique_ptr<CPixMap> picture;
  int32_t colorImage = 0;
  int32_t indexed = 0;
  int32_t imageDepth = 0;
  PaletteRef imageTable;
  int32_t menuOpen = 0;
  std::unique_ptr<plat::ToolTipCtrl> tips;
  std::string tipText;

protected:
  void Paint(plat::DC& dc);
  // What the right button's menu chose; the window that forwards it.
  virtual void OnPaletteCommand(uint32_t id) { (void)id; }

private:
  void OnPaintMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnLButtonDblClk(uint32_t flags, plat::Point p);
  void OnMouseMove(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnRButtonDown(uint32_t flags, plat::Point p);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  void Notify();
  void DragOut(plat::Point p);
  void FollowWithFrame(plat::Point p);
  void RelayToTips(uint32_t message, plat::Point p);
public:
  // The outline that follows the mouse while a panel is dragged off the strip, or null.
  const plat::DragFrame* PanelDragFrame() const { return dragFrame_.get(); }
private:

  SColorRGBA color_ = SColorRGBA::FromWord(0xff000000u);
  // The press being followed: 0 none, 1 the swatch, 2 the strip.
  int32_t pressed_ = 0;
  int32_t pressInAlpha_ = 0;
  SColorRGBA beforePress_;
  plat::Point lastPick_{INT32_MIN, INT32_MIN};
  // The panel dragged out meanwhile (-1 none), and its outline at the mouse.
  int32_t draggedPanel_ = -1;
  std::unique_ptr<plat::DragFrame> dragFrame_;
  plat::Point mouse_{INT32_MIN, INT32_MIN};
};

// The strip in the top bar; the palette menu's commands go to the bar.
class CColorWnd : public CSelectColorView {
protected:
  void OnPaletteCommand(uint32_t id) override;
};
