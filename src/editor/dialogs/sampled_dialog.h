// The parameter dialogs of the image actions: each shows the action applied to the part of the
// image its preview window shows, recomputed from the modal loop once the user paused (more
// than 30 ms since the last change, with the left button up), so that a slider drag is
// previewed when it stops. Parameters live in process-wide records that the dialogs write while
// the user edits: the values previewed are the values the action runs with.
//
//   CSeparateShapesDialog dlg(&action);   // a CSampledActionDialog<...>
//   if (dlg.DoModal() != IDOK) return false;
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/tick_count.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/pixmap_view.h"

class CBmpFont;
class CFontAction;
class CGlyph;
class CImageAction;
class CPixMap;

// Controls every parameter template has.
inline constexpr uint32_t kPreviewControl = 1368;
inline constexpr uint32_t kZoomInButton = 1225;
inline constexpr uint32_t kZoomOutButton = 1394;
inline constexpr uint32_t kZoomCaption = 1229;
inline constexpr uint32_t kWholeFontCheck = 1353;
inline constexpr uint32_t kOutlineTooCheck = 1312;
// The preview waits this long after the last change.
inline constexpr uint32_t kPreviewPauseMs = 30;

// A drop-down list's entries.
void FillComboBox(plat::Dialog& dlg, uint32_t id, const char* const* items, size_t count);
// Zoom buttons show a magnifier and say what they do in a tip.
void DressZoomButtons(plat::Dialog& dlg, uint32_t zoomIn, uint32_t zoomOut, plat::ToolTipCtrl& tips);

// The check box "Apply to all glyphs in the font" over the shared scope flag; image actions hide
// it.
class CSimpleWholeFontDialog : public plat::Dialog {
public:
  explicit CSimpleWholeFontDialog(uint32_t templateId, plat::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;

  int32_t showWholeFont = 1;
  int32_t enableWholeFont;
};

// A bitmap font's glyph drawn in its cell, framed by the font's ascender and descender.
SPreviewGlyph RenderPreviewGlyph(CBmpFont& font, CGlyph* glyph);

// The preview half of a parameter dialog, whatever its base. An image action previews the
// visible part of its target's image; a font action previews a sample glyph of its font, a copy
// of which it changes.
class CActionPreview {
public:
  // Both throw the image library's 0x61737274 for a null action.
  explicit CActionPreview(CImageAction* action);
  explicit CActionPreview(CFontAction* action);
  ~CActionPreview();
  CActionPreview(const CActionPreview&) = delete;
  CActionPreview& operator=(const CActionPreview&) = delete;

  // Puts the preview window in place of the template's static 1368.
  void Create(plat::Dialog& dialog);
  void MarkChanged(plat::Dialog& dialog);
  // From the modal loop: recomputes when due.
  void OnIdle(uint32_t now);
  void Update();
  void UpdateGlyph();
  void Zoom(plat::Dialog& dialog, int32_t step);  // 0: back to 100%
  void UpdateZoomCaption(plat::Dialog& dialog);
  // The sample's dominant colour (0x00BBGGRR); false without a sample.
  bool SampleDominantColour(uint32_t& colour) const;

  CImageAction* action = nullptr;
  CFontAction* fontAction = nullptr;
  int32_t isFontAction = 0;
  CBmpFont* sampleFont = nullptr;
  CGlyph* sampleGlyph = nullptr;
  std::unique_ptr<CGlyph> previewGlyph;
  CPixMap* sample = nullptr;
  std::unique_ptr<CPixMap> result;
  int32_t dirty = 0;
  std::unique_ptr<CPixMapView> preview;
  plat::ToolTipCtrl tips;
  uint32_t editTime = 0;
  int32_t initialised = 0;
  // How many previews were computed (for the dialogs' owners and tests).
  int32_t updates = 0;
  // A dialog that shows more than the picture follows each preview.
  std::function<void()> afterUpdate;
};

template <class Base>
class CSampledActionDialog : public Base {
public:
  CSampledActionDialog(CImageAction* action, uint32_t templateId, plat::Wnd* parent = nullptr)
      : Base(templateId, parent), sampled(action) {
    HideWholeFont(this);
  }
  CSampledActionDialog(CFontAction* action, uint32_t templateId, plat::Wnd* parent = nullptr)
      : Base(templateId, parent), sampled(action) {}

  static const plat::MessageMap* ThisMap() {
    static constexpr plat::MsgEntry entries[] = {
        plat::MapCommand<&CSampledActionDialog::OnZoomIn>(kZoomInButton),
        plat::MapCommand<&CSampledActionDialog::OnZoomOut>(kZoomOutButton),
        plat::MapCommand<&CSampledActionDialog::OnZoomReset>(kZoomCaption),
        plat::MapCommand<&CSampledActionDialog::OnPreviewDragged>(kPreviewDragEnded),
    };
    static constexpr plat::MessageMap map{&Base::ThisMap, entries};
    return &map;
  }
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override {
    sampled.Create(*this);
    const bool r = Base::OnInitDialog();
    MarkChanged();
    sampled.initialised = 1;
    sampled.UpdateZoomCaption(*this);
    this->SetModalWake(10);
    return r;
  }
  bool ContinueModal() override {
    const bool r = Base::ContinueModal();
    sampled.OnIdle(plat::TickCount());
    return r;
  }
  // Every change ends here: the values saved, the preview due after the pause.
  void MarkChanged() {
    this->UpdateData(true);
    sampled.MarkChanged(*this);
  }
  CPixMapView* Preview() const { return sampled.preview.get(); }

  CActionPreview sampled;

protected:
  // Image actions act on one image: the whole-font check box has no meaning for them.
  static void HideWholeFont(CSimpleWholeFontDialog* d) { d->showWholeFont = 0; }
  static void HideWholeFont(void*) {}
  void OnZoomIn() { sampled.Zoom(*this, 1), MarkChanged(); }
  void OnZoomOut() { sampled.Zoom(*this, -1), MarkChanged(); }
  void OnZoomReset() { sampled.Zoom(*this, 0), MarkChanged(); }
  void OnPreviewDragged() { MarkChanged(); }
};

using CWholeFontDialog = CSampledActionDialog<CSimpleWholeFontDialog>;

// Adds "Apply to outline layer too" (the shared outline flag), shown only when the action would
// change an outline: an image action that follows the outline on a target that has one (or
// always does), a font action over glyphs with outlines.
class CWholeFontOutlineDialog : public CWholeFontDialog {
public:
  using CWholeFontDialog::CWholeFontDialog;
  bool OnInitDialog() override;
  void DoDataExchange(plat::DataExchange* dx) override;
  // Whether the action would process an outline.
  bool ActsOnOutline() const;
};
