// The editable view's exchange with the clipboard: copy, cut, delete and the pastes of the
// view's own image data or of a plain picture.
#include "editor/views/editable_view.h"

#include <optional>

#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_serializer.h"
#include "platform/core/user_prompt.h"
#include "platform/ui/clipboard.h"

using namespace plat;

namespace {

constexpr uint32_t kProgramTitle = 51566;

std::vector<uint8_t> StreamBytes(LHandleStream& s) {
  std::vector<uint8_t> bytes(static_cast<size_t>(s.GetLength()));
  s.SetPosition(0, kStreamFromStart);
  if (!bytes.empty()) s.ReadRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

void TellTooLargeToPaste() {
  ShowMessageDlg(0, "The picture on the clipboard is too large to be pasted into the image.", kProgramTitle,
                 MB_ICONSTOP);
}

}  // namespace

uint32_t PixMapClipboardFormat() { return RegisterClipboardFormat("CPixMap Data"); }

bool CEditableZoomView::FloatingFits(Point at, Size size, int depth) {
  return size.cx <= GetMaxRowPixels(depth) &&
         CPixMapSerializer::Holds({at.x, at.y, at.x + size.cx, at.y + size.cy});
}

void CEditableZoomView::UpdatePaste(CmdUI* ui) {
  ui->Enable(IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(PixMapClipboardFormat()));
}

std::vector<uint8_t> CEditableZoomView::CopyData() {
  LHandleStream stream;
  if (HasSelection())
    selection.WriteFloating(stream);
  else if (image)
    image->WriteWithMask(stream, nullptr);
  return StreamBytes(stream);
}

void CEditableZoomView::Copy() {
  if (!image) return;
  if (!OpenClipboard()) return;
  if (!EmptyClipboard()) {
    CloseClipboard();
    return;
  }
  OnBeforeCopy();
  try {
    const std::vector<uint8_t> bytes = CopyData();
    std::unique_ptr<Surface> bitmap = HasSelection() ? selection.GetFloatingBitmap() : image->CreateHBitmap();
    SetClipboardData(PixMapClipboardFormat(), bytes);
    if (bitmap) SetClipboardBitmap(*bitmap);
  } catch (const CodedError&) {
    // An image that has no record (too wide) leaves the clipboard empty.
  }
  CloseClipboard();
}

void CEditableZoomView::Cut() {
  Copy();
  Delete();
}

void CEditableZoomView::Delete() {
  if (!image) return;
  if (HasSelection()) {
    AddOperation(new CSelectionOperation(this, true));
    selection.EraseFloating();
  } else {
    AddOperation(new CFullImageOperation(this));
    image->Clear();
    if (IsWindow()) Invalidate();
  }
  SetModified(true);
}

bool CEditableZoomView::ReadPixMapData(const std::vector<uint8_t>& bytes, CPixMap& pasted, CPixMap& pastedMask) {
  try {
    LHandleStream stream;
    if (!bytes.empty() && stream.WriteRaw(bytes.data(), static_cast<int32_t>(bytes.size())) != 0) return false;
    stream.SetPosition(0, kStreamFromStart);
    pastedMask.SetPixelFormat(1, nullptr);
    pastedMask.directValues = 1;
    pasted.ReadWithMask(stream, &pastedMask);
    return pasted.HasPixels();
  } catch (const CodedError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CEditableZoomView::PastePixMapData(const std::vector<uint8_t>& bytes, Point point) {
  if (!image) return false;
  CPixMap pasted, pastedMask;
  // Data from another program that does not read pastes nothing.
  if (!ReadPixMapData(bytes, pasted, pastedMask)) return false;
  if (!KeepsPastePosition(point)) AdjustPastePosition(pasted.GetBounds(), point);
  if (!PastePixMap(pasted, point, pastedMask.HasPixels() ? &pastedMask : nullptr)) return false;
  SetModified(true);
  return true;
}

void CEditableZoomView::Paste() {
  if (!image) return;
  Point p = GetCursorPos();
  if (IsWindow()) ScreenToClient(p);
  const Rect client{0, 0, pageWidth, pageHeight};
  if (!client.Contains(p)) p = {0, 0};
  ClientToImage(p);
  const uint32_t format = PixMapClipboardFormat();
  if (IsClipboardFormatAvailable(format) && OpenClipboard()) {
    std::optional<std::vector<uint8_t>> bytes = GetClipboardData(format);
    CloseClipboard();
    if (bytes) PastePixMapData(*bytes, p);
    return;
  }
  if (IsClipboardFormatAvailable(CF_BITMAP) && OpenClipboard()) {
    std::unique_ptr<Surface> bitmap = GetClipboardBitmap();
    CloseClipboard();
    if (!bitmap) return;
    AdjustPastePosition(Rect{0, 0, bitmap->Width(), bitmap->Height()}, p);
    if (PasteBitmap(*bitmap, p)) SetModified(true);
  }
}

bool CEditableZoomView::PastePixMap(const CPixMap& pasted, Point point, const CPixMap* pastedMask) {
  // Checked before anything changes: the earlier floating pixels stay, and no undo step is
  // left for a paste that was not made. The floating picture takes the image's depth and the
  // mask's bounds, and a picture or mask landing where image records cannot reach could not be
  // undone and redone.
  const int depth = image ? image->GetDepth() : pasted.GetDepth();
  const bool maskFits = !pastedMask || !pastedMask->HasPixels() ||
                        FloatingFits(point, {pastedMask->Width(), pastedMask->Height()}, depth);
  if (!FloatingFits(point, {pasted.Width(), pasted.Height()}, depth) || !maskFits) {
    TellTooLargeToPaste();
    return false;
  }
  AddOperation(new CPasteOperation(this));
  selection.PasteFloating(pasted, point, pastedMask, false, false, false);
  SetModified(true);
  pastePending = 1;
  return true;
}

bool CEditableZoomView::PasteBitmap(const Surface& bitmap, Point point) {
  // The picture first: a paste that cannot be made leaves no empty undo step behind.
  if (!FloatingFits(point, {bitmap.Width(), bitmap.Height()})) {
    TellTooLargeToPaste();
    return false;
  }
  const CPixMap pasted(bitmap, true, true);
  AddOperation(new CPasteOperation(this));
  selection.PasteFloating(pasted, point, nullptr, false, false, false);
  SetModified(true);
  if (const uint32_t id = GetToolAfterPaste()) {
    savedToolId = 0;
    SwitchTool(id);
  }
  return true;
}
