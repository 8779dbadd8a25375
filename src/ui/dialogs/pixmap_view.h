// CPixMapView: the live preview of a parameter dialog. It shows the source image or the
// action's result at an integer zoom (n > 1 is n:1, n < 0 is 1:-n), and shows the source while
// the left button or Ctrl is held so that the user can compare. The dialog makes it in place of
// its static 1368 and owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pixmap/core/color_rgba.h"
#include "ui/dialogs/zoom_wnd.h"

class CPixMap;

// A glyph of a bitmap font drawn for the preview's glyph mode: its picture, its origin in the
// picture, the end of its advance and the box the view frames it by.
struct SPreviewGlyph {
  std::unique_ptr<CPixMap> picture;
  plat::Point origin;
  int32_t advanceEnd = 0;
  plat::Rect box;
};

// The command the preview sends its owner when a drag in it ended.
inline constexpr uint32_t kPreviewDragEnded = 1036;
// The compare timer.
inline constexpr uintptr_t kCompareTimer = 555;

class CPixMapView : public CZoomWnd {
public:
  CPixMapView();
  ~CPixMapView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // A visible child window in the rectangle (owner's client coordinates).
  bool CreatePreview(const plat::Rect& rect, plat::Wnd* owner, uint32_t id);

  void GetPictureRect(plat::Rect& rect) const override;
  void RenderPicture(plat::Surface& tile, const plat::Rect& picture) override;
  void DrawOverlay(plat::DC& dc, const plat::Rect& client, int32_t numerator, int32_t denominator,
                   int32_t offsetX, int32_t offsetY) override;
  void ZoomIn() override { StepZoom(1); }
  void ZoomOut() override { StepZoom(-1); }

  // Neither is owned. The first pixmaps fit the source into the window. Ends glyph mode.
  void SetPixMaps(const CPixMap* source, const CPixMap* result);
  // Glyph mode: a font's glyph before and after the action, with their metric lines. A font
  // other than the last one shown fits the shown glyph's box; the same font keeps the user's
  // zoom and place.
  void SetGlyphs(const void* font, SPreviewGlyph before, SPreviewGlyph after);
  bool InGlyphMode() const { return glyphMode != 0; }
  void SetZoom(int32_t n);
  void SetZoomAt(int32_t n, plat::Point centre, bool repaint);
  void StepZoom(int32_t delta);
  static std::string FormatZoom(int32_t zoom);
  std::string FormatZoom() const { return FormatZoom(zoom); }
  void ParseZoom(std::string_view text);
  void FitRect(const plat::Rect& rect, bool repaint);
  // Scrolls so that the picture point lies at the anchor (the client centre without one).
  void CentreOn(int32_t x, int32_t y, const plat::Point* anchor, bool repaint);
  void SetShowSource(bool show);
  // Ctrl (0x1000 in the key flags) asks for the source.
  void KeyStateChanged(uint32_t keyFlags);
  // The result has another size than the source: no comparing, and the scale factors relate
  // the two.
  void SetResultGeometry(bool other);
  // Frames a single pixmap on its first display by a glyph box: `size` pixels high about
  // `baseline` (0: the pixmap's own height).
  void SetGlyphBox(int32_t size, int32_t baseline) {
    glyphBoxSize = size;
    glyphBaseline = baseline;
  }
  // The hand, the source cursor with Alt, the compare cursor with Ctrl alone (key flags as
  // KeyStateChanged takes them); answers the cursor shown.
  virtual const plat::Cursor* SetPreviewCursor(uint32_t keyFlags);
  void SetBackground(const SColorRGBA* pattern);
  void Refresh();

  const CPixMap* ShownPixMap() const;
  int32_t GetZoom() const { return zoom; }
  bool ShowsSource() const { return showSource != 0; }
  // The visible part in image coordinates.
  void GetVisibleImageRect(plat::Rect& rect) const;
  // Picture and window lengths at the zoom.
  int32_t ImageToWindow(int32_t v) const;
  int32_t WindowToImage(int32_t v) const;

  int32_t compareTimer = 0;
  plat::Wnd* owner = nullptr;
  int32_t mouseDown = 0;
  const CPixMap* source = nullptr;
  const CPixMap* result = nullptr;
  int32_t glyphBoxSize = 0;
  int32_t glyphBaseline = 0;
  int32_t fitPending = 1;
  plat::Point savedCentre;
  double scaleX = 1.0, scaleY = 1.0;
  const SColorRGBA* background = nullptr;
  int32_t zoom = 1;
  plat::Point viewCentre;
  int32_t showSource = 0;
  int32_t resultGeometry = 0;
  int32_t glyphMode = 0;
  const void* lastFont = nullptr;
  SPreviewGlyph glyphs[2];  // before, after (owning their pictures)

private:
  const SPreviewGlyph* ShownGlyph() const;
  void EndGlyphMode();
  // The bounds whose corner is the picture's (0, 0).
  plat::Rect PictureBounds() const;
  plat::Point CurrentCentre() const;
  void ApplyZoom(int32_t n);
  void OnTimerMsg(uintptr_t id);
  void OnPaintPreview();
  void OnLButtonDownPreview(uint32_t flags, plat::Point p);
  void OnLButtonUpPreview(uint32_t flags, plat::Point p);
  void OnDestroyMsg();
  plat::LRESULT OnSetCursorPreview(plat::WPARAM, plat::LPARAM);
};
