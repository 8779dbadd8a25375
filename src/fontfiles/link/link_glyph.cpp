// Glyph handles and lists of the link.
#include "fontfiles/link/link_glyph.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/coded_buffer.h"
#include "engine/outline/contour.h"
#include "fontfiles/link/kv_client.h"
#include "outlineview/outline_contour.h"

namespace {

// The glyph of a usable handle, or null.
GLYPH* GlyphOf(LinkGlyph* h) { return h ? h->glyph : nullptr; }

// Only the start of the point list is handed on, not its length, so the caller must supply as many
// points as the kind needs: one for a move, line or off-curve node, three for a curve. Both kinds
// of allocation failure come back as LINK_NO_MEMORY.
int32_t AddNode(LinkGlyph* h, uint8_t kind, std::initializer_list<PACKEDPOINT> points) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  NODE node;
  node.Set(1, kind, points.begin());
  try {
    g->AppendNode(node.Data());
  } catch (const std::bad_alloc&) {
    return LINK_NO_MEMORY;
  } catch (const CodedError&) {
    return LINK_NO_MEMORY;
  }
  return 0;
}

}  // namespace

// ---- handles ----

int32_t LinkGlyphNew(LinkGlyph** out) {
  if (!out) return LINK_FAILED;
  *out = nullptr;
  auto* glyph = new (std::nothrow) GLYPH(1);
  // Index -1 marks a glyph that came from no font, and the all-zero box makes LinkGlyphBounds
  // measure the glyph when asked.
  if (!glyph) return LINK_NO_MEMORY;
  *out = new (std::nothrow) LinkGlyph{glyph, -1, {0, 0, 0, 0}};
  if (!*out) {
    delete glyph;
    return LINK_NO_MEMORY;
  }
  return 0;
}

// Deletes the glyph with its handle. Code that wants to keep the glyph must first take the pointer
// and set handle->glyph to null, as the fetch functions do.
int32_t LinkGlyphDelete(LinkGlyph* handle) {
  if (!handle) return LINK_FAILED;
  delete handle->glyph;
  delete handle;
  return 0;
}

int32_t LinkGlyphFree(LinkGlyph* handle) { return LinkGlyphDelete(handle); }

int32_t LinkGlyphLoad(LinkGlyph* handle, const uint8_t* block, int32_t length) {
  GLYPH* g = GlyphOf(handle);
  if (!g || !block || length < 0) return LINK_FAILED;
  CODEDBUFFER buffer;
  // The cast is there because Attach takes a non-const pointer.
  buffer.Attach(const_cast<uint8_t*>(block), length);
  return g->Load(buffer) ? 0 : LINK_FAILED;
}

// Measures by doing a complete save into a scratch buffer, so it costs as much as LinkGlyphSave.
// Call it first to size the block for that function, and do not edit the glyph in between.
int32_t LinkGlyphSavedSize(LinkGlyph* handle, int32_t* size) {
  GLYPH* g = GlyphOf(handle);
  if (!g || !size) return LINK_FAILED;
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  // A starting size, not a limit: the buffer was made growable just before.
  buffer.Allocate(60000);
  g->Save(buffer);
  *size = buffer.Size();
  return 0;
}

int32_t LinkGlyphSave(LinkGlyph* handle, uint8_t* block, int32_t capacity) {
  GLYPH* g = GlyphOf(handle);
  if (!g || !block) return LINK_FAILED;
  CODEDBUFFER buffer;
  buffer.SetGrowable(1);
  buffer.Allocate(60000);
  g->Save(buffer);
  // The size is known only after the save. A block that is too small gives LINK_NO_MEMORY and is
  // not written to at all.
  if (capacity < buffer.Size()) return LINK_NO_MEMORY;
  std::memcpy(block, buffer.Start(), static_cast<size_t>(buffer.Size()));
  return 0;
}

// Replaces the outline's contents with this glyph alone. Unlike LinkArrayOutline it neither sets
// the units per em nor walks the components, as it has no array to find them in.
int32_t LinkGlyphToOutline(LinkGlyph* handle, int32_t em, COutlineContour* outline) {
  GLYPH* g = GlyphOf(handle);
  if (!g || !outline) return LINK_FAILED;
  outline->Clear();
  outline->AppendContour(*g, em);
  return 0;
}

// ---- nodes ----

int32_t LinkGlyphAddMove(LinkGlyph* h, PACKEDPOINT p) { return AddNode(h, NODE_MOVE, {p}); }
int32_t LinkGlyphAddLine(LinkGlyph* h, PACKEDPOINT p) { return AddNode(h, NODE_LINE, {p}); }
int32_t LinkGlyphAddOffCurve(LinkGlyph* h, PACKEDPOINT p) { return AddNode(h, NODE_OFFCURVE, {p}); }

// A curve node keeps its end point first, then the two controls. Controls (10,0) and (20,5) with
// end (30,0) are stored as (30,0), (10,0), (20,5); LinkGlyphGetNode undoes this order.
int32_t LinkGlyphAddCurve(LinkGlyph* h, PACKEDPOINT control1, PACKEDPOINT control2, PACKEDPOINT end) {
  return AddNode(h, NODE_CURVE, {end, control1, control2});
}

int32_t LinkGlyphGetNode(LinkGlyph* h, int32_t index, LinkNode* out) {
  GLYPH* g = GlyphOf(h);
  if (!g || !out) return LINK_FAILED;
  // Clearing all three points first means that kinds with a single point report p2 and p3 as zero.
  out->p1 = out->p2 = out->p3 = {0, 0};
  const uint8_t* node = index >= 0 && index < g->NodeCount() ? g->GetNode(index) : nullptr;
  if (!node) return LINK_FAILED;
  const int32_t masters = g->Masters();
  switch (NODE::Kind(node)) {
    case NODE_MOVE: out->kind = 0; break;
    case NODE_LINE: out->kind = 1; break;
    case NODE_OFFCURVE: out->kind = 3; break;
    case NODE_CURVE:
      out->kind = 2;
      // Point 0 of the node is the end point, so it goes to p3, and points 1 and 2 are the
      // controls. The return skips the shared line below, which would overwrite p1 with the end
      // point.
      out->p1 = NODE::Point(node, masters, 1, 0);
      out->p2 = NODE::Point(node, masters, 2, 0);
      out->p3 = NODE::Point(node, masters, 0, 0);
      return 0;
    default: return 0;
  }
  out->p1 = NODE::Point(node, masters, 0, 0);
  return 0;
}

// ---- name, index, advance ----

int32_t LinkGlyphSetName(LinkGlyph* h, const char* text) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  g->SetName(text, true);
  return 0;
}

int32_t LinkGlyphGetName(LinkGlyph* h, int32_t n, char* out) {
  GLYPH* g = GlyphOf(h);
  if (!g || !out || n <= 0) return LINK_FAILED;
  const char* name = g->Name() ? g->Name() : "";
  // Cuts the name to fit and keeps one byte for the terminator: with n = 4, "space" comes back as
  // "spa". A glyph without a name gives an empty string.
  const size_t keep = std::min(std::strlen(name), static_cast<size_t>(n - 1));
  std::memcpy(out, name, keep);
  out[keep] = 0;
  return 0;
}

// A glyph without a name compares as an empty string, so it equals "" and nothing else.
int32_t LinkGlyphNameEquals(LinkGlyph* h, const char* text, int32_t* equal) {
  GLYPH* g = GlyphOf(h);
  if (!g || !text || !equal) return LINK_FAILED;
  *equal = std::strcmp(g->Name() ? g->Name() : "", text) == 0 ? 1 : 0;
  return 0;
}

int32_t LinkGlyphGetIndex(LinkGlyph* h, int32_t* index) {
  // Tests only the handle, since the index lives there; it can still be read after the glyph has
  // been moved out.
  if (!h || !index) return LINK_FAILED;
  *index = h->index;
  return 0;
}

int32_t LinkGlyphSetAdvance(LinkGlyph* h, int16_t advance) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  // Changes the first master only; this is the same value that LinkFetchSample reports as the
  // advance.
  g->metrics[0].x = advance;
  return 0;
}

int32_t LinkGlyphGetAdvance(LinkGlyph* h, int16_t* advance) {
  GLYPH* g = GlyphOf(h);
  if (!g || !advance) return LINK_FAILED;
  *advance = g->metrics[0].x;
  return 0;
}

// ---- Unicode values ----

int32_t LinkGlyphUnicodeCount(LinkGlyph* h, int16_t* count) {
  GLYPH* g = GlyphOf(h);
  if (!g || !count) return LINK_FAILED;
  *count = static_cast<int16_t>(g->UnicodeCount());
  return 0;
}

int32_t LinkGlyphUnicodeAt(LinkGlyph* h, uint16_t i, uint16_t* value) {
  GLYPH* g = GlyphOf(h);
  if (!g || !value) return LINK_FAILED;
  *value = static_cast<uint16_t>(g->GetUnicode(i));
  return 0;
}

// Writes as many values as the glyph has and is not told the room in `values`, so the caller sizes
// it from LinkGlyphUnicodeCount beforehand.
int32_t LinkGlyphGetUnicodes(LinkGlyph* h, int16_t* count, uint16_t* values) {
  GLYPH* g = GlyphOf(h);
  if (!g || !count || !values) return LINK_FAILED;
  *count = static_cast<int16_t>(g->UnicodeCount());
  for (int32_t i = 0; i < *count; ++i) values[i] = static_cast<uint16_t>(g->GetUnicode(i));
  return 0;
}

// Replaces the whole list. A count of zero or less just empties it, and `values` may then be null.
int32_t LinkGlyphSetUnicodes(LinkGlyph* h, int16_t count, const uint16_t* values) {
  GLYPH* g = GlyphOf(h);
  if (!g || (count > 0 && !values)) return LINK_FAILED;
  g->ClearUnicodes();
  for (int16_t i = 0; i < count; ++i) g->AddUnicode(values[i]);
  return 0;
}

int32_t LinkGlyphSetUnicodeAt(LinkGlyph* h, uint16_t i, uint16_t value) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  // SetUnicodeAt takes the value first and the position second, the reverse of this function's own
  // order.
  g->SetUnicodeAt(value, i);
  return 0;
}

int32_t LinkGlyphAddUnicode(LinkGlyph* h, uint16_t value) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  g->AddUnicode(value);
  return 0;
}

int32_t LinkGlyphFindUnicode(LinkGlyph* h, uint16_t value, int16_t* index) {
  GLYPH* g = GlyphOf(h);
  if (!g || !index) return LINK_FAILED;
  *index = static_cast<int16_t>(g->FindUnicode(value));
  return 0;
}

int32_t LinkGlyphClearUnicodes(LinkGlyph* h) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  g->ClearUnicodes();
  return 0;
}

int32_t LinkGlyphRemoveUnicodeAt(LinkGlyph* h, uint16_t i) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  return g->RemoveUnicode(i) ? 0 : LINK_FAILED;
}

int32_t LinkGlyphCopyUnicodes(LinkGlyph* destination, LinkGlyph* source) {
  GLYPH* d = GlyphOf(destination);
  GLYPH* s = GlyphOf(source);
  if (!d || !s) return LINK_FAILED;
  d->CopyUnicodes(s);
  return 0;
}

// ---- kerning ----

int32_t LinkGlyphKerningCount(LinkGlyph* h, int32_t* count) {
  GLYPH* g = GlyphOf(h);
  if (!g || !count) return LINK_FAILED;
  *count = g->KerningCount();
  return 0;
}

int32_t LinkGlyphFindKerning(LinkGlyph* h, int32_t key, int32_t* index) {
  GLYPH* g = GlyphOf(h);
  if (!g || !index) return LINK_FAILED;
  *index = g->FindKerning(key);
  return 0;
}

// Keys and values lie in two parallel lists, and entry i of one belongs to row i of the other.
// Only the first master's value of the row is returned.
int32_t LinkGlyphKerningAt(LinkGlyph* h, int32_t i, int32_t* key, int16_t* value) {
  GLYPH* g = GlyphOf(h);
  if (!g || !key || !value || i < 0 || i >= g->KerningCount()) return LINK_FAILED;
  *key = g->kernKeys.Data()[i];
  *value = g->KerningRow(i)[0];
  return 0;
}

// Overwrites entry i if it exists and otherwise appends, wherever i points: with 3 entries, i = 10
// creates entry 3. An overwrite changes the first master only and leaves the other values of the
// row.
int32_t LinkGlyphSetKerningAt(LinkGlyph* h, int32_t i, int32_t key, int16_t value) {
  GLYPH* g = GlyphOf(h);
  if (!g || i < 0) return LINK_FAILED;
  if (i < g->KerningCount()) {
    g->kernKeys.Data()[i] = key;
    g->KerningRow(i)[0] = value;
    return 0;
  }
  if (!g->kernValues) {
    // Without a value list, leftover keys would have no rows. Clearing them makes both lists start
    // at the same length.
    g->kernKeys.Clear();
    g->kernValues = std::make_unique<GROWARRAY16>(g->Masters(), 1);
  }
  // A row holds one value for each master, and Append reads a full row from this pointer. The
  // masters after the first get 0.
  std::vector<int16_t> row(static_cast<size_t>(g->Masters()), 0);
  row[0] = value;
  g->kernKeys.Append(&key, 1);
  g->kernValues->Append(row.data(), 1);
  return 0;
}

int32_t LinkGlyphRemoveKerningAt(LinkGlyph* h, int32_t i) {
  GLYPH* g = GlyphOf(h);
  if (!g || i < 0 || i >= g->KerningCount()) return LINK_FAILED;
  g->RemoveKerningAt(i);
  return 0;
}

int32_t LinkGlyphCopyKerning(LinkGlyph* destination, LinkGlyph* source) {
  GLYPH* d = GlyphOf(destination);
  GLYPH* s = GlyphOf(source);
  if (!d || !s) return LINK_FAILED;
  // The destination loses its kerning first, so it ends up with none if the source has none or has
  // a different number of masters; that still counts as success. Rows are as wide as the number of
  // masters, so they cannot be carried over between glyphs that differ in it.
  d->ClearKerning();
  if (!s->kernValues || s->kernKeys.Count() == 0 || s->Masters() != d->Masters()) return 0;
  d->kernKeys.Append(s->kernKeys.Data(), s->kernKeys.Count());
  d->kernValues = std::make_unique<GROWARRAY16>(d->Masters(), 1);
  d->kernValues->Append(s->kernValues->Data(), s->kernValues->Count());
  return 0;
}

// ---- components ----

int32_t LinkGlyphComponentCount(LinkGlyph* h, int32_t* count) {
  GLYPH* g = GlyphOf(h);
  if (!g || !count) return LINK_FAILED;
  *count = g->ComponentCount();
  return 0;
}

// Reports the first master's offset and scale only, with the scales narrowed to float.
int32_t LinkGlyphGetComponent(LinkGlyph* h, int32_t i, LinkComponent* out) {
  GLYPH* g = GlyphOf(h);
  if (!g || !out || i < 0 || i >= g->ComponentCount()) return LINK_FAILED;
  const COMPONENT& c = *g->Component(i);
  *out = {c.glyphIndex, c.perMaster[0].dx, c.perMaster[0].dy, static_cast<float>(c.perMaster[0].xScale),
          static_cast<float>(c.perMaster[0].yScale)};
  return 0;
}

// Gives all masters the same offset and scale. An index outside the list, negative ones included,
// appends a new component. The glyph index is stored as given; LinkFetchComponents later skips one
// that is outside the font.
int32_t LinkGlyphSetComponent(LinkGlyph* h, int32_t i, int32_t glyphIndex, PACKEDPOINT offset, float xScale,
                              float yScale) {
  GLYPH* g = GlyphOf(h);
  if (!g) return LINK_FAILED;
  COMPONENT c;
  c.glyphIndex = glyphIndex;
  for (COMPONENTMASTER& m : c.perMaster) m = {offset.x, offset.y, xScale, yScale};
  COMPONENTARRAY* list = g->EnsureComponents();
  if (i >= 0 && i < list->Count())
    list->Data()[i] = c;
  else
    list->Append(&c, 1);
  g->DeleteInstance();
  return 0;
}

int32_t LinkGlyphRemoveComponent(LinkGlyph* h, int32_t i) {
  GLYPH* g = GlyphOf(h);
  // The range test also turns away a glyph with no components, so the list is not touched when
  // there is nothing to remove.
  if (!g || i < 0 || i >= g->ComponentCount()) return LINK_FAILED;
  g->components->RemoveRange(i, 1, 1);
  return 0;
}

// ---- bitmap and box ----

int32_t LinkGlyphImage(LinkGlyph* h, LinkImage* out) {
  GLYPH* g = GlyphOf(h);
  if (!g || !out) return LINK_FAILED;
  *out = LinkImage{};
  // A glyph without a bitmap is a success with every field zero, so callers test the width or the
  // bits, not the return code.
  if (g->image.IsEmpty()) return 0;
  out->width = static_cast<uint16_t>(g->image.width);
  out->height = static_cast<uint16_t>(g->image.height);
  out->rowBytes = static_cast<uint16_t>(g->image.rowBytes);
  // Points into the glyph's own bitmap. The pointer must not be freed by the caller, nor used
  // after the image is replaced or the glyph deleted.
  out->bits = g->image.bits;
  out->bounds[0] = g->imageBounds.xMin;
  out->bounds[1] = g->imageBounds.yMin;
  out->bounds[2] = g->imageBounds.xMax;
  out->bounds[3] = g->imageBounds.yMax;
  return 0;
}

// Builds the new bitmap in a local image and moves it into the glyph only when complete, so a
// failed allocation leaves the old bitmap and its box in place. Null bits in `in` give a blank
// bitmap of the stated size.
int32_t LinkGlyphSetImage(LinkGlyph* h, const LinkImage* in) {
  GLYPH* g = GlyphOf(h);
  if (!g || !in) return LINK_FAILED;
  try {
    IMAGE image;
    image.Allocate(in->width, in->height);
    // The row copy may not reach the end of each row, so the remainder has to be zero beforehand.
    if (image.bits) std::memset(image.bits, 0, static_cast<size_t>(image.size));
    if (in->bits && image.bits) {
      // The two row lengths can differ, so rows are copied one by one with the shorter length.
      // With 3 bytes in the source and 4 in the image, 3 are copied and the fourth stays 0.
      const size_t row = std::min<size_t>(in->rowBytes, static_cast<size_t>(image.rowBytes));
      for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(image.Row(y), in->bits + static_cast<size_t>(y) * in->rowBytes, row);
    }
    image.MoveInto(&g->image);
  } catch (const CodedError&) {
    return LINK_NO_MEMORY;
  } catch (const std::bad_alloc&) {
    return LINK_NO_MEMORY;
  }
  g->imageBounds = {in->bounds[0], in->bounds[1], in->bounds[2], in->bounds[3]};
  return 0;
}

// Returns the box stored in the handle, and measures the glyph only when all four values are zero.
// A measured box is not stored, so the next call measures again and sees later edits; a stored box
// is returned as it is, even after the glyph has changed.
int32_t LinkGlyphBounds(LinkGlyph* h, int16_t box[4]) {
  if (!h || !box) return LINK_FAILED;
  std::copy(h->bounds, h->bounds + 4, box);
  if (!h->glyph) return LINK_FAILED;
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    BOUNDS b;
    b.SetEmpty();
    // No glyph array is passed, in contrast to LinkGlyphFromArray, which measures with one.
    h->glyph->GetMasterBounds(0, &b, nullptr, 0.0, 0);
    box[0] = b.xMin;
    box[1] = b.yMin;
    box[2] = b.xMax;
    box[3] = b.yMax;
  }
  return 0;
}

// ---- lists ----

int32_t LinkGlyphListNew(LinkGlyphList** out) {
  if (!out) return LINK_FAILED;
  *out = new (std::nothrow) LinkGlyphList;
  return *out ? 0 : LINK_NO_MEMORY;
}

// Stores the pointer only; the handle must stay alive for as long as the list is used.
int32_t LinkGlyphListAppend(LinkGlyphList* list, LinkGlyph* handle) {
  if (!list) return LINK_FAILED;
  try {
    list->items.Append(handle);
  } catch (const CodedError&) {
    return LINK_NO_MEMORY;
  }
  return 0;
}

int32_t LinkGlyphListCount(const LinkGlyphList* list) { return list ? list->items.GetCount() : 0; }

LinkGlyph* LinkGlyphListAt(const LinkGlyphList* list, int32_t i) {
  if (!list || i < 0 || i >= LinkGlyphListCount(list)) return nullptr;
  // The list's positions start at 1 while this interface counts from 0, so index 0 reads position
  // 1.
  return *list->items.ItemAt(i + 1);
}

// Stops at the first nonzero answer of `fn` and returns it. An entry without a handle or glyph
// still reaches `fn`, as null. The count is read again on each round, so entries appended by `fn`
// are visited too.
int32_t LinkGlyphListForEach(LinkGlyphList* list, const std::function<int32_t(GLYPH*, void*)>& fn, void* context) {
  if (!list || !fn) return LINK_FAILED;
  for (int32_t i = 0; i < LinkGlyphListCount(list); ++i) {
    LinkGlyph* h = LinkGlyphListAt(list, i);
    if (const int32_t r = fn(h ? h->glyph : nullptr, context)) return r;
  }
  return 0;
}

// Deletes the handles with their glyphs and empties the list, but keeps the list object itself;
// the LinkGlyphDelete overload for lists releases that afterwards.
int32_t LinkGlyphListFree(LinkGlyphList* list) {
  if (!list) return LINK_FAILED;
  const int32_t n = LinkGlyphListCount(list);
  for (int32_t i = 0; i < n; ++i) {
    LinkGlyph* h = LinkGlyphListAt(list, i);
    // With A, B, null, C in the list, A and B are freed and the two items from position 1 are
    // removed, leaving null and C. Freed pointers must not stay behind, or a later call would
    // delete them again.
    if (!h) {
      // The handles freed so far leave the list; the rest stay.
      list->items.RemoveItems(static_cast<uint32_t>(i), 1);
      return LINK_FAILED;
    }
    LinkGlyphFree(h);
  }
  list->items.RemoveItems(list->items.GetCount(), 1);
  return 0;
}

// Forgets the handles without deleting them, for lists whose handles belong to someone else;
// LinkGlyphListFree is the one that deletes them.
int32_t LinkGlyphListClear(LinkGlyphList* list) {
  if (!list) return LINK_FAILED;
  list->items.RemoveItems(list->items.GetCount(), 1);
  return 0;
}

// Chosen over the handle version by the argument's type. It deletes the list object and makes no
// call to delete the handles, so run LinkGlyphListFree first if they should go too.
int32_t LinkGlyphDelete(LinkGlyphList* list) {
  if (!list) return LINK_FAILED;
  delete list;
  return 0;
}
