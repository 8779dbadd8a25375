// CEditableZoomView: the zoom view as an image editor. It owns the current editing tool and
// switches tools by command, by letter key and by held modifier keys; it owns the selection and
// the undo list; it carries the Edit commands, runs the image actions of the Tools menu on the
// whole image or the selection, keeps a drawing colour per image depth, shows transparency as a
// grid or a colour, and exchanges images with the clipboard and with other views.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/views/hot_lines.h"
#include "editor/views/image_undo.h"
#include "editor/views/selection.h"
#include "editor/views/view_tool.h"
#include "editor/views/zoom_view.h"
#include "foundation/lbroadcaster.h"
#include "pixmap/core/color_rgba.h"
#include "platform/core/stored_records.h"

class CImageAction;
class CImageActionTarget;
class CStEditTool;

// Clipboard formats the views exchange.
uint32_t PixMapClipboardFormat();  // "CPixMap Data"

// The image actions the Tools menu dispatches, registered by the actions' own code. Update
// rules: always enabled, enabled for images deeper than 1 bit, enabled with an outline to work
// on, and the outline's Clear (also disabled with a selection).
enum class ActionRule : int32_t { always, deeperThanOneBit, outline, clearOutline };
using ImageActionFactory = std::unique_ptr<CImageAction> (*)(CImageActionTarget* target);
void RegisterImageAction(uint32_t id, ImageActionFactory make, ActionRule rule);
// The factory of an action class, for RegisterImageAction.
template <class Action>
std::unique_ptr<CImageAction> MakeImageAction(CImageActionTarget* target) {
  return std::make_unique<Action>(target);
}
void UnregisterImageAction(uint32_t id);

// The shared tables of every editable view.
uint32_t& CurrentToolId();
int32_t& KeyboardLockShared();
int32_t& PaletteIndexShared();
// The drawing colour of a depth class: min(5, log2(depth)), plus 5 for a grey palette.
int32_t DepthClass(const CPixMap* image);
SColorRGBA& SharedDrawColor(int32_t depthClass);  // 11 classes; -1: the colour without an image
// The tools of the editable view's tool table (zoom, selection, painting, shape, text and
// eye-dropper tools). Only those ids take a factory; a null factory empties the row.
using ToolFactory = std::unique_ptr<CStEditTool> (*)(CEditableZoomView* view);
bool RegisterEditTool(uint32_t id, ToolFactory make);
// The factory of a tool class, for RegisterEditTool.
template <class T>
std::unique_ptr<CStEditTool> MakeEditTool(CEditableZoomView* view) {
  return std::make_unique<T>(view);
}
ToolFactory EditToolFactory(uint32_t id);
// Who hears that the current tool changed (the shell updates its tool buttons).
using ToolChangedListener = void (*)(uint32_t toolId);
ToolChangedListener SetToolChangedListener(ToolChangedListener listener);
// Who hears that the selection combine mode for the held modifiers changed (the Tool Options
// panel shows it on its mode buttons).
using SelectionModeListener = void (*)(int32_t mode);
SelectionModeListener SetSelectionModeListener(SelectionModeListener listener);
// Runs the tablet options dialog for the Tablet button (the program's own dialog unless
// replaced); without one the command is disabled.
using TabletOptionsHook = void (*)(plat::Wnd* owner);
TabletOptionsHook SetTabletOptionsHook(TabletOptionsHook hook);
// Who hears that the current brush changed (the shell refreshes its brushes panel).
using BrushChangedListener = void (*)();
BrushChangedListener SetBrushChangedListener(BrushChangedListener listener);

class CEditableZoomView : public CZoomView, public virtual LListener {
public:
  CEditableZoomView();
  ~CEditableZoomView() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  // ---- virtual operations ----
  virtual void ResetEditing();
  virtual void SetModified(bool flag) { modified = flag ? 1 : 0; }
  virtual void NotifyChanged() {}
  virtual void ResetAfterImageChange();
  virtual bool CanBeginAction(bool geometry) {
    (void)geometry;
    return true;
  }
  virtual TOperation<CEditableZoomView>* CreateFullImageUndo(bool geometry);
  // A whole-image record that keeps no pixels, with what else the view keeps for a change of
  // geometry.
  virtual TOperation<CEditableZoomView>* WrapImageUndo(bool geometry, std::unique_ptr<CViewOperation> image) {
    (void)geometry;
    return image.release();
  }
  virtual int32_t GetSelectionMode(int32_t bits);
  virtual void AdjustPastePosition(const plat::Rect& rect, plat::Point& point) {
    (void)rect;
    (void)point;
  }
  virtual std::unique_ptr<CStEditTool> CreateViewTool(uint32_t id) {
    (void)id;
    return nullptr;
  }
  // Whether a tool command builds a tool: one without shows disabled, since choosing it
  // would leave the view without a tool.
  virtual bool MakesTool(uint32_t id) const;
  virtual uint32_t GetToolAfterPaste() const;
  virtual bool ToolForKey(uint32_t character);
  virtual plat::Rect GetSelectionBounds() const { return selection.Bounds(); }
  virtual void SelectAll();
  virtual void Deselect();
  virtual void SelectInverse();
  virtual void Cut();
  virtual void Copy();
  virtual void Paste();
  virtual void Delete();
  virtual void OnBeforeCopy() {}
  virtual bool KeepsPastePosition(plat::Point point) const {
    (void)point;
    return false;
  }
  virtual bool IsKeyboardLocked() const;
  virtual bool DropLastOperation(bool undo);
  virtual bool CanTrace() const { return true; }
  virtual void OnImageReplaced() {}
  virtual void UpdateSelectAll(plat::CmdUI* ui) { ui->Enable(true); }
  virtual void UpdateSelectionCommand(plat::CmdUI* ui) { ui->Enable(HasSelection()); }
  virtual void UpdateCopy(plat::CmdUI* ui) { ui->Enable(image != nullptr); }
  virtual void UpdatePaste(plat::CmdUI* ui);

  // ---- overrides of the zoom view ----
  void ResendMousePosition() override;
  void SetViewCursor(int32_t x, int32_t y, int32_t bits) override;
  void SetDrawMode(int32_t mode) override;
  void LoadDisplaySettings() override;
  void UpdateViewCommand(uint32_t id, plat::CmdUI* ui) override;
  int32_t OnViewCommand(uint32_t id) override;
  void TrackTools(plat::Point zoomed, int32_t bits) override;
  void NewImage(int32_t width, int32_t height, int32_t originX, int32_t originY, int32_t depth,
                const PaletteRef& palette, bool invalidate) override;
  void SetImage(CPixMap* image, int32_t originX, int32_t originY, bool invalidate, bool owns) override;
  void ReplaceImage(CPixMap* image) override;
  bool NormalizeImageOrigin(bool ownCorner) override;
  void FreeImage() override;
  void CommitChanges() override;
  const SColorRGBA* GetTransparencyPattern() const override;
  bool IsToolBusy() const override;
  void ToolMouseDown(plat::Point zoomed, int32_t bits, bool doubleClick) override;
  int32_t ToolMouseUp(plat::Point zoomed, int32_t bits) override;
  void OnMouseMoveEx(uint32_t flags, int32_t x, int32_t y) override;
  void WriteState(LStream& stream) const override;
  void ReadState(LStream& stream) override;
  void AttachScroller() override;
  void StartIdleTimers() override;
  void StopIdleTimers() override;
  void DrawSelectionFrame(CDrawDC& dc, const plat::Rect& client) override;
  // Guide lines: asked first on every mouse event, drawn over the image.
  bool HotLinesMouseDown(plat::Point client, int32_t bits) override { return hotLines.MouseDown(client, bits); }
  bool HotLinesMouseMove(plat::Point client, int32_t bits) override { return hotLines.MouseMove(client, bits); }
  bool HotLinesMouseUp(plat::Point client, int32_t bits) override { return hotLines.MouseUp(client, bits); }
  void DrawHotLines(CDrawDC& dc, const plat::Rect& client, int32_t code) override {
    hotLines.Draw(dc, client, code == 2);
  }
  bool DrawsOverlay() const override { return !hotLines.IsEmpty(); }
  bool HasSelection() const override { return !selection.IsEmpty(); }
  void OnTimerId(uintptr_t id) override;
  int32_t FillColorMeter(SColorMeterInfo& info) const override;
  int32_t GetDragKind(int32_t x, int32_t y) override;

  // LListener: the colour strip and the buttons of the bars.
  void ReceiveMessage(int32_t message, void* param) override;

  // ---- non-virtual ----
  uint32_t GetCurrentToolId() const;
  CStEditTool* GetCurrentTool() const { return currentTool.get(); }
  void SwitchTool(uint32_t id);
  SColorRGBA GetDrawColor() const;
  void SetDrawColor(SColorRGBA colour, bool force);
  void StepBrushSize(int32_t n);
  void SetSelectionFromMask(const CPixMap& figure, int32_t mode);
  void SetSelectionFromRect(const plat::Rect& rect, int32_t mode);
  void SetSelectionFromPolygon(const plat::Point* points, int32_t count, int32_t mode);
  void SelectByColor(int32_t x, int32_t y, int32_t mode);
  void MoveSelection(int32_t dx, int32_t dy, bool withoutUndo);
  // Hands the selection to the drag protocol from the last mouse position; the view's own
  // capture goes, the drag takes the mouse.
  void StartSelectionDragOut();
  int32_t HitTestSelection(plat::Point p) const { return selection.HitTest(p); }
  // Floats the picture at the point as one undo step; a picture that cannot float there (too
  // wide at the image's depth, or past what image records reach) is refused, the user is
  // told, nothing changes and false comes back.
  bool PastePixMap(const CPixMap& pasted, plat::Point point, const CPixMap* pastedMask);
  bool PasteBitmap(const plat::Surface& bitmap, plat::Point point);
  // Pastes "CPixMap Data" bytes at the point; false (nothing changed) for bytes that do not
  // read as an image with its mask, or for a picture that cannot float there.
  bool PastePixMapData(const std::vector<uint8_t>& bytes, plat::Point point);
  // The clipboard's "CPixMap Data" form of the selection (or the whole image without one).
  std::vector<uint8_t> CopyData();
  void FillSelection();
  void InvertImage();
  // The text tool's text: rendered now, or after 500 ms when deferred (timer 180).
  void SetTextAnchor(plat::Point anchor) { textAnchor = anchor; }
  void SetText(const std::string& newText, bool deferred);
  void RenderText();
  void SetTextFont(const plat::FontRecord& font);
  const plat::FontRecord& GetTextFont() const { return textFont; }
  int32_t AddOperation(TOperation<CEditableZoomView>* record);
  CViewOperationList* UndoList() const { return undoList.get(); }
  void OnMouseWheel(uint32_t keyFlags, int16_t delta, plat::Point screen);
  // Runs the registered action of a Tools command; false for an id without one.
  bool RunImageAction(uint32_t id);
  // Runs an action's command; what it throws is told to the user and goes no further.
  void RunGuarded(const std::function<void()>& run);
  void TraceBitmap();

  // Fields.
  int32_t altState = 0, shiftState = 0;
  CEditViewSelection selection;
  int32_t antPhase = 0;
  int32_t modified = 0;
  int32_t toolMouseDown = 0;
  int32_t textTimerRunning = 0;
  // The text was too large to place and the user has been told.
  int32_t textRefused = 0;
  std::string text;
  plat::Point textAnchor;
  plat::FontRecord textFont;
  int32_t selectionMode = 0;
  int32_t chosenSelectionMode = 0;
  int32_t transparencyAsGrid = 1;
  int32_t gridSize = 2;
  plat::ColorRef transparencyColor = 0xFFFFFF;
  plat::Wnd* dragSource = nullptr;
  std::unique_ptr<CViewOperationList> undoList;
  std::unique_ptr<CStEditTool> currentTool;
  int32_t pastePending = 0;
  uint32_t savedToolId = 0;
  int16_t imageDepth = 0;
  int32_t mouseOver = 0;
  plat::Button* keyboardLockButton = nullptr;
  int32_t keyboardLocked = 0;
  int32_t selectionDragOut = 0;
  CColorWnd* colorStrip = nullptr;
  // No line of the program's own: guides come from classes derived from the list's.
  CHotLinesList hotLines{this};

protected:
  bool PreTranslateMessage(plat::Msg& msg) override;
  void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags);
  // The view's window went: tool, image and undo list with it.
  void CleanUpEditing();
  // The current tool's drag is cancelled, its feedback erased, and it goes.
  void DropCurrentTool();
  // Drags between views; a view that takes more kinds answers the rest through these.
  plat::LRESULT OnDragData(plat::WPARAM type, plat::LPARAM source);
  plat::LRESULT OnDropMsg(plat::WPARAM type, plat::LPARAM data);
  plat::LRESULT OnDragAcceptsMsg(plat::WPARAM type, plat::LPARAM source);

private:
  plat::LRESULT OnIdleUpdate(plat::WPARAM, plat::LPARAM);
  void OnKeyUpMsg2(uint32_t key, uint32_t repeat, uint32_t flags);
  plat::LRESULT OnCharMsg(plat::WPARAM c, plat::LPARAM);
  plat::LRESULT OnEraseBackground(plat::WPARAM, plat::LPARAM) { return 1; }
  void OnUndo();
  void OnRedo();
  void OnUpdateUndo(plat::CmdUI* ui);
  void OnUpdateRedo(plat::CmdUI* ui);
  void OnPaste() { Paste(); }
  void OnCopy() { Copy(); }
  void OnCut() { Cut(); }
  void OnDelete() { Delete(); }
  void OnSelectAll() { SelectAll(); }
  void OnDeselect() { Deselect(); }
  void OnSelectInverse() { SelectInverse(); }
  void OnUpdatePasteCmd(plat::CmdUI* ui) { UpdatePaste(ui); }
  void OnUpdateCopyCmd(plat::CmdUI* ui) { UpdateCopy(ui); }
  void OnUpdateDelete(plat::CmdUI* ui) { ui->Enable(true); }
  void OnUpdateSelectAllCmd(plat::CmdUI* ui) { UpdateSelectAll(ui); }
  void OnUpdateSelectionCmd(plat::CmdUI* ui) { UpdateSelectionCommand(ui); }
  void OnPasteOpaque();
  void OnPasteTransparent();
  void OnUpdatePasteOpaque(plat::CmdUI* ui);
  void OnUpdatePasteTransparent(plat::CmdUI* ui);
  void OnSelectionModeButton(uint32_t id);
  void OnTabletSetup();
  void OnUpdateTabletSetup(plat::CmdUI* ui);
  void OnUpdateSelectionModeButton(plat::CmdUI* ui);
  void OnToolCommand(uint32_t id) { SwitchTool(id); }
  void OnUpdateToolCommand(plat::CmdUI* ui);
  void OnFillSelection() { FillSelection(); }
  void OnInvert() { InvertImage(); }
  void OnUpdateInvert(plat::CmdUI* ui) { ui->Enable(true); }
  bool OnImageActionCommand(uint32_t id) { return RunImageAction(id); }
  void OnUpdateImageAction(plat::CmdUI* ui);
  bool OnTraceCommand(uint32_t id);
  void OnUpdateTrace(plat::CmdUI* ui);
  void OnUpdatePaneX(plat::CmdUI* ui);
  void OnUpdatePaneY(plat::CmdUI* ui);
  plat::LRESULT OnDragEnterMsg(plat::WPARAM, plat::LPARAM);
  plat::LRESULT OnDragSourceMsg(plat::WPARAM, plat::LPARAM source);
  bool ViewCommandRange(uint32_t id) { return OnViewCommand(id) != 0; }
  void UpdateViewCommandRange(plat::CmdUI* ui) { UpdateViewCommand(ui->Id(), ui); }

  // Whether pixels of the size can float at the point: their rows at the depth (a picture from
  // outside comes at 32 bits), and the paste's undo record must hold where they land.
  static bool FloatingFits(plat::Point at, plat::Size size, int depth = 32);
  // Reads image and mask from "CPixMap Data" bytes; false when they do not hold together.
  static bool ReadPixMapData(const std::vector<uint8_t>& bytes, CPixMap& pasted, CPixMap& pastedMask);
};
