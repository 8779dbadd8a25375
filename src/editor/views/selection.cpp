/*
 * Holds the selected part of a view's image as a 1-bit mask and lets it be combined, moved,
 * pasted, drawn and stored. The first move or use of the selected pixels lifts them: the image
 * splits into a backup and floating pixels, and from then on Composite rebuilds the visible image
 * from backup, floating pixels and mask. Combinations change the mask through one shared wrapper,
 * which drops lifted pixels unless told to keep them. The frame is derived from the mask and must
 * be rebuilt when the mask's shape changes. The class owns floating and backup as raw pointers,
 * and lifted tells whether they are in use.
 */
#include "editor/views/selection.h"

#include <algorithm>

#include "editor/views/editable_view.h"
#include "foundation/errors.h"
#include "foundation/lstream.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "ui/draw_dc.h"

using plat::Point;
using plat::Rect;

namespace {

void WriteRect(LStream& s, const Rect& r) { s.WriteInt32(r.left).WriteInt32(r.top).WriteInt32(r.right).WriteInt32(r.bottom); }

Rect ReadRect(LStream& s) {
  Rect r;
  s.ReadInt32(r.left).ReadInt32(r.top).ReadInt32(r.right).ReadInt32(r.bottom);
  return r;
}

// A new image of the bounds in the view image's format.
std::unique_ptr<CPixMap> LikeViewImage(const CPixMap* viewImage, const Rect& bounds) {
  // Without a view image the new one is 32 bits deep. A palette is passed on just for depths 2 to
  // 8.
  const int depth = viewImage ? viewImage->GetDepth() : 32;
  PaletteRef palette = (viewImage && depth >= 2 && depth <= 8) ? viewImage->GetPalette() : nullptr;
  // Empty bounds give an image with a format but no pixels, so a caller has to test HasPixels
  // before copying into it.
  if (bounds.IsEmpty()) {
    auto empty = std::make_unique<CPixMap>();
    empty->SetPixelFormat(depth, palette);
    return empty;
  }
  return std::make_unique<CPixMap>(bounds, depth, palette);
}

}  // namespace

CEditViewSelection::CEditViewSelection(CEditableZoomView* v) : view(v) { Reset(); }

CEditViewSelection::~CEditViewSelection() {
  delete floating;
  delete backup;
  frame.Clear();
}

const plat::Brush& CEditViewSelection::AntBrush() {
  static const plat::Brush brush = plat::Brush::MonoPattern({0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78, 0xF0});
  return brush;
}

CPixMap* CEditViewSelection::ViewImage() const { return view ? view->GetImage() : nullptr; }

void CEditViewSelection::MakeDirect() {
  // Set again after the steps that free, reassign or reformat the mask, so the flag holds whatever
  // they did to it.
  mask.directValues = 1;
}

void CEditViewSelection::Reset() {
  shown = 1;
  floating = nullptr;
  backup = nullptr;
  lifted = 0;
  AntBrush();
  if (mask.GetDepth() != 1) mask.SetPixelFormat(1, nullptr);
  MakeDirect();
}

// Makes the backup, a copy of the image with the masked pixels erased, and the floating copy of
// the mask's bounds. The view's image itself is not touched. A second call does nothing, so the
// backup never picks up pixels that are already floating.
void CEditViewSelection::Lift() {
  if (lifted) return;
  CPixMap* image = ViewImage();
  if (!image) return;
  // Both copies are finished in local owners before any member changes; an exception on the way
  // leaves the selection as it was.
  auto copy = std::make_unique<CPixMap>(*image, true);
  std::unique_ptr<CPixMap> lift;
  if (!IsEmpty()) {
    copy->EraseThroughMask(&mask, false);
    const Rect r = mask.GetBounds();
    lift = std::make_unique<CPixMap>(*image, &r, true);
  }
  delete backup;
  delete floating;
  backup = copy.release();
  floating = lift.release();
  lifted = 1;
}

CPixMap* CEditViewSelection::GetFloating() {
  if (IsEmpty()) return nullptr;
  Lift();
  return floating;
}

std::unique_ptr<plat::Surface> CEditViewSelection::GetFloatingBitmap() {
  CPixMap* f = GetFloating();
  return f ? f->CreateHBitmap() : nullptr;
}

void CEditViewSelection::WriteFloating(LStream& stream) {
  CPixMap* f = GetFloating();
  if (!f || IsEmpty()) throw PixMapException(ErrCode::kNoPixels, "nothing selected");
  f->WriteWithMask(stream, &mask);
}

void CEditViewSelection::InvalidateArea(const Rect* rect) {
  if (IsEmpty() || !view) return;
  Rect r = rect ? *rect : mask.GetBounds();
  r.Inflate(2, 2);
  view->InvalidateImageRect(r);
}

// Frees the lifted pixels and the mask without touching the view's image, which keeps what was
// last composited: moved pixels stay where they were put.
void CEditViewSelection::Clear() {
  if (lifted) {
    delete floating;
    delete backup;
    floating = backup = nullptr;
    lifted = 0;
  }
  mask.FreeData();
  MakeDirect();
  frame.Clear();
}

void CEditViewSelection::Drop() {
  if (IsEmpty()) return;
  // Has to come before Clear, since InvalidateArea does nothing once the mask is empty.
  InvalidateArea(nullptr);
  Clear();
}

void CEditViewSelection::DropLifted() {
  delete floating;
  delete backup;
  floating = backup = nullptr;
  lifted = 0;
}

int32_t CEditViewSelection::HitTest(Point p) const {
  if (IsEmpty()) return 0;
  const Rect& b = mask.GetBounds();
  for (int32_t y = p.y - 1; y <= p.y + 1; ++y)
    for (int32_t x = p.x - 1; x <= p.x + 1; ++x)
      if (x >= b.left && x < b.right && y >= b.top && y < b.bottom && mask.GetPixel(x, y) != 0) return 2;
  return 0;
}

void CEditViewSelection::RebuildFrame() {
  frame.Clear();
  if (!IsEmpty()) frame.Build(mask);
}

template <class F>
bool CEditViewSelection::Combine(F&& change, bool keepLifted) {
  // The area is redrawn twice, here for the old mask and after the change for the new one, because
  // a shrinking mask would otherwise leave its old frame on screen.
  InvalidateArea(nullptr);
  try {
    change();
    MakeDirect();
    InvalidateArea(nullptr);
    // The floating pixels were cut out with the old mask and no longer fit the new one; the image
    // keeps them as composited.
    if (!keepLifted && lifted) DropLifted();
  } catch (...) {
    // Whatever went wrong leaves no selection rather than half of one.
    mask.FreeData();
    MakeDirect();
    if (lifted) DropLifted();
    frame.Clear();
  }
  RebuildFrame();
  return true;
}

bool CEditViewSelection::CombineMask(const CPixMap& figure, int32_t mode, bool keepLifted) {
  return Combine(
      [&] {
        switch (mode) {
          case kSelectAdd: mask.AddPixels(figure); break;
          case kSelectSubtract: mask.SubtractPixels(figure); break;
          case kSelectIntersect: mask.IntersectPixels(figure); break;
          // Any mode not listed replaces the mask, kSelectContent included.
          default: mask.Assign(figure); break;
        }
      },
      keepLifted);
}

bool CEditViewSelection::CombineRect(const Rect& rect, int32_t mode) {
  const CPixMap* image = ViewImage();
  Rect r = rect;
  if (mode == kSelectNew) {
    if (!image) return false;
    // Only a new selection is clipped to the image here; the other modes pass the rectangle on as
    // given.
    r = plat::Intersect(rect, image->GetBounds());
    if (r.IsEmpty()) return false;
  }
  return Combine(
      [&] {
        switch (mode) {
          case kSelectAdd: mask.AddFilledRect(r); break;
          case kSelectSubtract:
            if (mask.HasPixels()) mask.ClearRect(r);
            break;
          case kSelectContent:
            if (image) {
              std::unique_ptr<CPixMap> m = image->MakeMask(1);
              mask.Assign(*m);
            }
            break;
          case kSelectIntersect:
            if (mask.HasPixels()) mask.Crop(r);
            break;
          default:
            mask.FreeData();
            mask.SetPixelFormat(1, nullptr);
            mask.SetFilledRect(r);
            break;
        }
      },
      false);
}

bool CEditViewSelection::CombinePolygon(const Point* points, int32_t count, int32_t mode) {
  if (!points || count <= 0) return false;
  // Right and bottom are exclusive, hence the 1 added to each point: the points 2,3 and 5,7 give
  // the box 2,3,6,8.
  Rect box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
  for (int32_t i = 1; i < count; ++i)
    box = plat::Union(box, Rect{points[i].x, points[i].y, points[i].x + 1, points[i].y + 1});
  const CPixMap* image = ViewImage();
  if (mode == kSelectNew) {
    if (!image) return false;
    // The test uses the polygon's box, so a polygon that misses the image passes as long as its
    // box overlaps it.
    if (plat::Intersect(box, image->GetBounds()).IsEmpty()) return false;
  }
  return Combine(
      [&] {
        switch (mode) {
          case kSelectAdd: mask.AddFilledPolygon(box, points, count); break;
          case kSelectSubtract:
            if (mask.HasPixels()) mask.ClearPolygon(points, count);
            break;
          case kSelectIntersect: {
            // The polygon is drawn into a scratch 1-bit mask first, as intersecting needs a second
            // pixel map.
            CPixMap drawn;
            drawn.SetPixelFormat(1, nullptr);
            drawn.SetFilledPolygon(box, points, count);
            drawn.directValues = 1;
            if (mask.HasPixels()) mask.IntersectPixels(drawn);
            break;
          }
          default:
            mask.FreeData();
            mask.SetPixelFormat(1, nullptr);
            mask.SetFilledPolygon(box, points, count);
            // The polygon may stick out of the image, so the drawn mask is cut back afterwards.
            if (image) mask.Crop(image->GetBounds());
            break;
        }
      },
      false);
}

// Puts the backup back first, which wipes the floating pixels from their former place, then lays
// them over it through the mask. A null rectangle means the whole image. Nothing happens unless
// the selection is lifted.
void CEditViewSelection::Composite(const Rect* rect, bool redraw) {
  if (!lifted) return;
  CPixMap* image = ViewImage();
  if (!image || !backup) return;
  const int mode = view && view->drawMode != 0 ? 1 : 0;
  const Rect area = rect ? *rect : image->GetBounds();
  image->BlitRect(area, 0, 0, *backup, nullptr, 0);
  if (floating && !IsEmpty()) {
    const Rect target = rect ? plat::Intersect(*rect, mask.GetBounds()) : mask.GetBounds();
    const Rect& f = floating->GetBounds();
    const Rect& m = mask.GetBounds();
    // The two differences line up the floating image's corner with the mask's; they are zero while
    // both lie at the same place.
    image->BlitRect(target, f.left - m.left, f.top - m.top, *floating, &mask, mode);
  }
  if (redraw) InvalidateArea(rect);
}

void CEditViewSelection::Move(int32_t dx, int32_t dy) {
  if (IsEmpty()) return;
  const Rect old = mask.GetBounds();
  // Lifting must come before the offset, because it cuts the pixels at the mask's present place.
  Lift();
  mask.Offset(dx, dy);
  if (floating) floating->Offset(dx, dy);
  // The old place needs restoring as well as the new one painting: bounds 10 to 20 moved by 5
  // composite 10 to 25. The frame is not rebuilt, as DrawFrame positions it by the mask's current
  // corner.
  const Rect u = plat::Union(old, mask.GetBounds());
  Composite(&u, true);
}

// For callers that changed the mask or the floating pixels directly: gives the floating image the
// mask's bounds, then renews frame and visible image.
void CEditViewSelection::Sync() {
  if (lifted && floating && !IsEmpty() && floating->GetBounds() != mask.GetBounds()) {
    const Rect& m = mask.GetBounds();
    floating->SetBounds(m.left, m.top, m.right, m.bottom, 0, true);
  }
  RebuildFrame();
  Recomposite();
}

void CEditViewSelection::EraseFloating() {
  CPixMap* f = GetFloating();
  if (!f || IsEmpty()) throw PixMapException(ErrCode::kNoPixels, "nothing selected");
  const Rect& b = f->GetBounds();
  // Fills the whole rectangle, not just the masked part; the mask limits what shows when it is
  // composited. The selection itself stays.
  f->FillBackgroundRect(b.left, b.top, b.right, b.bottom);
  Recomposite();
}

// Makes the source the floating pixels, with its top left corner at the point. With keepBackup, a
// selection already lifted keeps its backup, so the new pixels take the place of the old floating
// ones. Otherwise the image as it stands, earlier floating pixels included, becomes the backup.
void CEditViewSelection::PasteFloating(const CPixMap& source, Point point, const CPixMap* pastedMask,
                                       bool keepBackup, bool trim, bool keepHeight) {
  InvalidateArea(nullptr);
  CPixMap* image = ViewImage();
  if (keepBackup) {
    if (lifted) {
      delete floating;
      floating = nullptr;
    } else if (image) {
      delete backup;
      backup = new CPixMap(*image, true);
    }
  } else {
    DropLifted();
    if (image) backup = new CPixMap(*image, true);
  }
  Rect area = source.GetBounds();
  if (trim) {
    Rect content;
    // A source without content is trimmed to one pixel at its corner, so that there is still
    // something to float.
    if (!source.GetContentBounds(content, true)) content = {area.left, area.top, area.left + 1, area.top + 1};
    if (keepHeight) {
      content.top = area.top;
      content.bottom = area.bottom;
    }
    area = content;
  }
  std::unique_ptr<CPixMap> lift = LikeViewImage(image ? image : &source, area);
  if (lift->HasPixels()) lift->CopyFrom(source);
  // Measured from the trimmed area: if its left edge is 3 and the point's x is 50, the shift is
  // 47.
  lift->Offset(point.x - area.left, point.y - area.top);
  delete floating;
  floating = lift.release();
  if (pastedMask && pastedMask->HasPixels()) {
    mask.Assign(*pastedMask);
    mask.Offset(point.x - pastedMask->GetBounds().left, point.y - pastedMask->GetBounds().top);
  } else {
    mask.FreeData();
    mask.SetPixelFormat(1, nullptr);
    if (!floating->GetBounds().IsEmpty()) mask.SetFilledRect(floating->GetBounds());
  }
  MakeDirect();
  // Must be set before Sync, whose Composite returns at once for a selection that is not lifted.
  lifted = 1;
  frame.Clear();
  Sync();
}

void CEditViewSelection::DrawFrame(CDrawDC& dc, const Rect& clip, int32_t phase) {
  if (IsEmpty() || shown != 1 || !dc.drawDC || !view) return;
  plat::DC& d = *dc.drawDC;
  // Shifting the brush origin makes the ants walk. The pattern repeats after 8 pixels, so phase 9
  // looks like phase 1.
  d.SetBrushOrg(phase % 8, phase % 8);
  const plat::Brush* old = d.SelectBrush(&AntBrush());
  d.SetTextColor(plat::Rgb(0, 0, 0));
  d.SetBkColor(plat::Rgb(255, 255, 255));
  // An empty list of vertical edges means the frame was cleared, so it is built here on demand.
  if (frame.Vertical().empty()) frame.Build(mask);
  const Point scroll = view->ScrollPosition(), centre = view->CentringOffset();
  frame.Draw(d, clip, static_cast<int16_t>(view->ZoomFactor()), mask.GetBounds().left, mask.GetBounds().top,
             scroll.x - centre.x, scroll.y - centre.y);
  d.SelectBrush(old);
}

// Read depends on this exact order: a byte for any selection, then backup and floating, each with
// a presence byte and its bounds, then mask and frame. The bounds come before the pixels because
// the reader makes an image of that size to read into.
void CEditViewSelection::Write(LStream& stream) const {
  stream.WriteInt8(IsEmpty() ? 0 : 1);
  if (IsEmpty()) return;
  stream.WriteInt8(backup ? 1 : 0);
  if (backup) {
    WriteRect(stream, backup->GetBounds());
    backup->WriteWithMask(stream, nullptr);
  }
  stream.WriteInt8(floating ? 1 : 0);
  if (floating) {
    WriteRect(stream, floating->GetBounds());
    floating->WriteWithMask(stream, nullptr);
  }
  mask.WriteWithMask(stream, nullptr);
  frame.Write(stream);
}

void CEditViewSelection::Read(LStream& stream) {
  Drop();
  uint8_t any = 0;
  stream.ReadInt8(any);
  if (!any) return;
  CPixMap* image = ViewImage();
  std::unique_ptr<CPixMap> newBackup, newFloating;
  uint8_t has = 0;
  stream.ReadInt8(has);
  if (has) {
    newBackup = LikeViewImage(image, ReadRect(stream));
    newBackup->ReadWithMask(stream, nullptr);
  }
  stream.ReadInt8(has);
  if (has) {
    newFloating = LikeViewImage(image, ReadRect(stream));
    newFloating->ReadWithMask(stream, nullptr);
  }
  CPixMap newMask;
  newMask.SetPixelFormat(1, nullptr);
  newMask.ReadWithMask(stream, nullptr);
  CPixMapMaskFrame newFrame;
  newFrame.Read(stream);
  // Nothing changes until the whole record has been read.
  mask.Assign(newMask);
  MakeDirect();
  backup = newBackup.release();
  floating = newFloating.release();
  // Either part is enough to count as lifted; without this Recomposite would do nothing.
  lifted = (backup || floating) ? 1 : 0;
  frame = newFrame;
  Recomposite();
}
