// The Palette panel: a colour picker for the active image window. Above a strip that sets the
// alpha, a colour map built from a named palette (for images deeper than 8 bits each column
// runs from black through the palette colour to almost white); for indexed images the map
// shows the image's own colours, or a grid of its palette's swatches. A click sets the drawing
// colour of the active image view.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "editor/views/color_meter.h"
#include "pixmap/core/palette.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/bevel_button.h"
#include "ui/dialogs/check_button.h"

class CPixMap;
class CPalettePanel;

// The base of the palette views: a kind pair and a hook the idle update calls.
class CCmdZoomViewPalette : public plat::Wnd {
public:
  virtual std::pair<int32_t, int32_t> PaletteKind() const { return {150, 0}; }
  virtual void IdleSynchronise() {}
};

class CCmdPaletteView : public CCmdZoomViewPalette, public CColorMeterMixIn {
public:
  CCmdPaletteView();
  ~CCmdPaletteView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool Create(const plat::Rect& rect, plat::Wnd* parent, uint32_t id);

  // Follows the active view's image and drawing colour (a new image rebuilds the panel).
  void Synchronise();
  // Runs only after the first synchronisation.
  void IdleSynchronise() override;
  // Deletes the map and forgets the image, so that the next synchronisation builds anew.
  void ForgetMap();
  // The map and the strip for an image of the depth and palette, over the client area.
  void BuildColorMap(int depth, const PaletteRef& imagePalette);
  // The map built again at the client size, with the same depth and palette.
  virtual void Relayout();
  virtual void Paint(plat::DC& dc);
  int32_t FillColorMeter(SColorMeterInfo& info) const override;

  void LayoutSwatches();
  plat::Rect SwatchRect(int32_t index) const;
  SColorRGBA SwatchColor(int32_t index) const;
  // The highest swatch containing the point, or -1.
  int32_t SwatchHit(plat::Point p) const;
  bool ShowsSwatches() const { return indexed && swatchMode; }

  const CPixMap* ColorMap() const { return map_.get(); }
  const plat::Rect& AlphaStrip() const { return alphaStrip_; }
  const plat::Rect& MapRect() const { return mapRect_; }

  SColorRGBA currentColor = SColorRGBA::FromWord(0xff000000u);
  int32_t swatchMode = 0;
  int32_t indexed = 0;
  int32_t swatchLayoutValid = 0;
  int16_t swatchColumns = 0;
  int16_t swatchCount = 0;
  PaletteRef paletteTable;
  int16_t pressedSwatch = -1;
  CPalettePanel* owner = nullptr;
  int32_t synchronised = 0;
  int32_t oneBit = 0;

private:
  void OnPaintMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnLButtonDown(uint32_t flags, plat::Point p);
  void OnLButtonUp(uint32_t flags, plat::Point p);
  void OnLButtonDblClk(uint32_t flags, plat::Point p);
  void OnRButtonDown(uint32_t, plat::Point) {}
  plat::LRESULT OnCaptureChanged(plat::WPARAM, plat::LPARAM);
  bool OnSetCursorMsg(plat::Wnd* w, uint32_t hit, uint32_t msg);
  // The alpha at a strip column; -1 outside the strip.
  int32_t AlphaAt(int32_t x) const;
  // The pick ends: the colour reaches the active view.
  void FinishPick();
  void PaintSwatches(plat::DC& dc);
  void PaintAlphaStrip(plat::DC& dc);

  std::unique_ptr<CPixMap> map_;
  // The image the map was made for: compared, never read.
  const CPixMap* image_ = nullptr;
  int imageDepth_ = 0;
  uint64_t imagePaletteSerial_ = 0;
  plat::Rect alphaStrip_, mapRect_;
  bool picking_ = false;
};

class CPalettePanel : public plat::Dialog {
public:
  explicit CPalettePanel(plat::Wnd* parent = nullptr);
  ~CPalettePanel() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}

  // The palette menu refilled, the settings' palette chosen again and the view rebuilt for the
  // active image; the main frame calls it on every activation of an image window.
  void Rebuild();
  void SelectPaletteItem(uint32_t id);
  void UpdateEnableState();
  void Layout(int32_t width, int32_t height);

  CCmdPaletteView& View() { return view_; }
  CBevelButton& PaletteButton() { return paletteButton_; }

  int32_t initialised = 0;
  // 1-based into the application's palette list.
  int32_t paletteIndex = 1;
  int32_t showSwatchButton = 0;
  int32_t showPaletteChoice = 0;

private:
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  plat::LRESULT OnIdleUpdate(plat::WPARAM, plat::LPARAM);
  void OnPaletteCommand(uint32_t id);
  void OnSwatchButton();

  CCmdPaletteView view_;
  CBevelButton paletteButton_;
  CCheckButton swatchButton_;
  // The bottom row's margin and height, from the template.
  int32_t margin_ = 0;
  int32_t rowHeight_ = 0;
};
