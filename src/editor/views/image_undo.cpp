/*
 * Implements the undo records that put a view's image, selection or paste mode back and forth.
 * Records that keep a state swap it with the view's present one, so a second call reverses the
 * first; the difference record applies the same XOR data in both directions, and the pass record
 * runs a function or its inverse. A record returns false when its view is gone or it cannot be
 * applied, and compound records stop at the first part that does so.
 */
#include "editor/views/image_undo.h"

#include "editor/views/editable_view.h"
#include "foundation/errors.h"
#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_differences.h"

int32_t& UndoLimit() {
  static int32_t limit = 10;
  return limit;
}

void ExchangeState(std::unique_ptr<CTmpFileStream>& stored, const std::function<void(LStream&)>& write,
                   const std::function<void(LStream&)>& read) {
  // The present state has to be written before the read overwrites it. The stored stream is
  // replaced last, so a read that throws leaves the record with its old data.
  auto fresh = std::make_unique<CTmpFileStream>();
  write(*fresh);
  fresh->EndWrite(true);
  stored->BeginRead();
  read(*stored);
  stored = std::move(fresh);
}

namespace {

std::unique_ptr<CTmpFileStream> Written(const std::function<void(LStream&)>& write) {
  auto s = std::make_unique<CTmpFileStream>();
  write(*s);
  s->EndWrite(true);
  return s;
}

}  // namespace

CImageOperation::CImageOperation(CEditableZoomView* view, const CPixMap& before, const CPixMap& after,
                                 const plat::Rect& rect)
    : CViewOperation(view) {
  stream_ = Written([&](LStream& s) {
    CPixMapDifferencesSaver(const_cast<CPixMap*>(&after)).Save(before, rect, s);
  });
}

bool CImageOperation::Undo() {
  if (!subject_) return false;
  // The differences go to the floating pixels while there is a selection, otherwise to the image.
  // The stream is kept as it is, because applying the same XOR again is the redo.
  CPixMap* target = subject_->HasSelection() ? subject_->selection.floating : subject_->GetImage();
  if (!target) return false;
  stream_->BeginRead();
  plat::Rect rect;
  CPixMapDifferencesSaver(target).Restore(*stream_, rect);
  stream_->EndWrite(false);
  if (subject_->HasSelection())
    subject_->selection.Recomposite();
  else
    subject_->InvalidateImageRect(rect);
  return true;
}

CFullImageOperation::CFullImageOperation(CEditableZoomView* view) : CViewOperation(view) {
  stream_ = Written([&](LStream& s) { view->WriteState(s); });
}

bool CFullImageOperation::Undo() {
  if (!subject_ || !subject_->GetImage()) return false;
  ExchangeState(
      stream_, [&](LStream& s) { subject_->WriteState(s); }, [&](LStream& s) { subject_->ReadState(s); });
  return true;
}

CPixelPassOperation::CPixelPassOperation(CEditableZoomView* view, Pass pass, Pass inverse)
    : CViewOperation(view), pass_(pass), inverse_(inverse), before_(Take()) {}

CPixelPassOperation::SFrame CPixelPassOperation::Take() const {
  SFrame f;
  if (const CPixMap* image = subject_->GetImage()) f.bounds = image->GetBounds();
  f.originX = subject_->originX;
  f.originY = subject_->originY;
  // Without points the frame's outline stays empty, and Put takes that as the order to clear the
  // view's outline.
  if (subject_->outline.PointCount() > 0) f.outline = subject_->outline;
  return f;
}

void CPixelPassOperation::Finish() { after_ = Take(); }

void CPixelPassOperation::Put(const SFrame& frame) {
  CPixMap& image = *subject_->GetImage();
  // The inverse pass must already have run, because only position is corrected here. A quarter
  // turn of 300 by 200 gives 200 by 300; its undo must arrive with 300 by 200 again before the
  // offset restores the recorded corner.
  const plat::Rect b = image.GetBounds();
  if (b.Width() != frame.bounds.Width() || b.Height() != frame.bounds.Height())
    throw PixMapException(ErrCode::kInternalCheck, "the pass did not give back the recorded size");
  image.Offset(frame.bounds.left - b.left, frame.bounds.top - b.top);
  // What reading a whole state back sets, the pixels aside.
  subject_->originX = frame.originX;
  subject_->originY = frame.originY;
  subject_->originBounds = image.GetBounds();
  const plat::Point zoomed = subject_->ZoomPoint({image.Width(), image.Height()});
  subject_->SetExtent(zoomed.x, zoomed.y, true);
  if (frame.outline.PointCount() > 0)
    subject_->outline = frame.outline;
  else
    subject_->outline.Clear();
  subject_->NotifyChanged();
  if (subject_->IsWindow()) subject_->Invalidate();
}

void CPixelPassOperation::Revert(bool passRan) {
  if (!subject_ || !subject_->GetImage()) return;
  // When the pass did not run, the pixels are still the old ones and turning them would damage
  // them; only the frame is put back.
  if (passRan) inverse_(*subject_->GetImage());
  Put(before_);
}

bool CPixelPassOperation::Undo() {
  // done_ makes the two directions alternate: Undo needs it set and clears it, Redo the reverse.
  // Running a pass twice in the same direction would leave the pixels in neither recorded state.
  if (!done_ || !subject_ || !subject_->GetImage() || subject_->HasSelection()) return false;
  // Sizes first: a pass that fails (out of memory) leaves the pixels as they were.
  if (subject_->GetImage()->GetBounds() != after_.bounds) return false;
  inverse_(*subject_->GetImage());
  Put(before_);
  done_ = false;
  return true;
}

bool CPixelPassOperation::Redo() {
  if (done_ || !subject_ || !subject_->GetImage() || subject_->HasSelection()) return false;
  if (subject_->GetImage()->GetBounds() != before_.bounds) return false;
  pass_(*subject_->GetImage());
  Put(after_);
  done_ = true;
  return true;
}

CImageReplaceOperation::CImageReplaceOperation(CEditableZoomView* view) : CViewOperation(view) {
  stream_ = Written([&](LStream& s) {
    if (view->GetImage()) view->GetImage()->WriteWithMask(s, nullptr);
  });
}

bool CImageReplaceOperation::Undo() {
  if (!subject_ || !subject_->GetImage()) return false;
  // Written before ReplaceImage, which takes over the new image. stream_ changes only at the end,
  // so a failed read leaves the stored image in the record.
  auto fresh = Written([&](LStream& s) { subject_->GetImage()->WriteWithMask(s, nullptr); });
  stream_->BeginRead();
  auto image = std::make_unique<CPixMap>();
  image->ReadWithMask(*stream_, nullptr);
  subject_->ReplaceImage(image.release());
  stream_ = std::move(fresh);
  return true;
}

CSelectionOperation::CSelectionOperation(CEditableZoomView* view, bool lift) : CViewOperation(view) {
  // Lifting comes before the write, so the record holds the lifted selection.
  if (lift) view->selection.Lift();
  stream_ = Written([&](LStream& s) { view->selection.Write(s); });
}

bool CSelectionOperation::Undo() {
  if (!subject_) return false;
  ExchangeState(
      stream_, [&](LStream& s) { subject_->selection.Write(s); }, [&](LStream& s) { subject_->selection.Read(s); });
  subject_->InvalidateAll();
  return true;
}

bool CSelectionDragOperation::Undo() {
  if (!subject_) return false;
  subject_->MoveSelection(-dx_, -dy_, true);
  return true;
}

bool CSelectionDragOperation::Redo() {
  if (!subject_) return false;
  subject_->MoveSelection(dx_, dy_, true);
  return true;
}

bool CSetDrawModeOperation::Undo() {
  if (!subject_) return false;
  const int32_t present = subject_->drawMode;
  subject_->SetDrawMode(mode_);
  mode_ = present;
  return true;
}

// selection_ is built in the initializer list and lifts the pixels there, so the image written in
// the body is the one after the lift.
CPasteOperation::CPasteOperation(CEditableZoomView* view) : CViewOperation(view), selection_(view, true) {
  if (view->GetImage()) image_ = Written([&](LStream& s) { view->GetImage()->WriteWithMask(s, nullptr); });
}

bool CPasteOperation::Undo() {
  if (!subject_) return false;
  if (!selection_.Undo()) return false;
  if (!subject_->GetImage() || !image_) return false;
  // The stored image is only read here, not exchanged, so Redo still finds it in image_.
  image_->BeginRead();
  CPixMap pixels;
  pixels.ReadWithMask(*image_, nullptr);
  image_->EndWrite(false);
  subject_->GetImage()->CopyFrom(pixels);
  subject_->InvalidateAll();
  return true;
}

bool CPasteOperation::Redo() {
  if (!subject_ || !image_ || !subject_->GetImage()) return false;
  image_->BeginRead();
  CPixMap pixels;
  // The stored pixels must be read out completely before Reset, because the same stream then takes
  // the present image.
  pixels.ReadWithMask(*image_, nullptr);
  image_->Reset();
  subject_->GetImage()->WriteWithMask(*image_, nullptr);
  image_->EndWrite(true);
  subject_->GetImage()->CopyFrom(pixels);
  return selection_.Redo();
}

CCompoundOperation::~CCompoundOperation() {
  for (CViewOperation* r : parts_) delete r;
}

// Takes ownership; the destructor deletes the parts. Null is skipped, so a caller can pass on the
// result of a step that had nothing to record.
void CCompoundOperation::Append(CViewOperation* record) {
  if (record) parts_.push_back(record);
}

bool CCompoundOperation::Undo() {
  // Backwards, because each part recorded the state its predecessors had left.
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
    if (!(*it)->Undo()) return false;
  return true;
}

bool CCompoundOperation::Redo() {
  for (CViewOperation* r : parts_)
    if (!r->Redo()) return false;
  return true;
}
