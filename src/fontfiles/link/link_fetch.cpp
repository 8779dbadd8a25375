// Whole fonts, components and sample texts fetched over a session, and outlines flattened
// from fetched glyphs. Everything here reads counts and indices that the editor sent, so none
// of them sizes an allocation or a walk without a bound.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "fontfiles/link/kv_client.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_session.h"
#include "foundation/array.h"
#include "outlineview/outline_contour.h"

namespace {

// More glyphs than any font of the editor holds; a count beyond it is not believed.
constexpr int32_t kMaxFontGlyphs = 65536;
// Components built while flattening one glyph; a hostile font could fan out without end.
constexpr int32_t kMaxFlattenedParts = 4096;
// The int exception of a missing pointer: the characters 'nilP'.
constexpr int kNilPointer = 0x6E696C50;
// The int exception of a result list that cannot grow.
constexpr int kListFull = 2005;

// A null array, an index outside the array and an empty slot all give the same null, so callers
// need a single test before using the glyph.
GLYPH* EntryAt(const GLYPHARRAY* glyphs, int32_t i) {
  return glyphs && i >= 0 && i < glyphs->Count() ? glyphs->Data()[i] : nullptr;
}

// Drops the handles of a batch, with the glyphs they still hold.
void FreeHandles(std::vector<LinkGlyph*>& handles) {
  // Nulling each entry lets the same vector serve the next batch: a second pass over it finds
  // nothing left to delete.
  for (LinkGlyph*& h : handles) {
    if (h) LinkGlyphDelete(h);
    h = nullptr;
  }
}

// Draws the components first, each through a recursive call on a temporary glyph, and then the
// glyph's own contours. `path` holds the glyph indices on the current branch only, so a component
// used twice side by side is drawn twice, while a cycle is cut. With path {5}, component 7 is
// entered; if 7 refers back to 5, that reference is skipped.
void AppendFlattened(const GLYPH* glyph, const GLYPHARRAY* glyphs, double em, COutlineContour* outline,
                     std::vector<int32_t>& path, int32_t& budget) {
  for (int32_t c = 0; c < glyph->ComponentCount(); ++c) {
    const COMPONENT& component = const_cast<GLYPH*>(glyph)->Component(c)[0];
    // A component already being drawn would draw itself for ever.
    if (std::find(path.begin(), path.end(), component.glyphIndex) != path.end()) continue;
    // The budget is passed by reference, so all branches of one flattening draw on the same count.
    // It is spent before the build, so a component that yields no glyph still costs one.
    if (budget <= 0) return;
    --budget;
    std::unique_ptr<GLYPH> built(component.BuildGlyph(glyphs));
    if (!built) continue;
    // The push and pop must stay paired around the recursion; an index left behind would suppress
    // later siblings that use the same glyph.
    path.push_back(component.glyphIndex);
    AppendFlattened(built.get(), glyphs, em, outline, path, budget);
    path.pop_back();
  }
  outline->AppendContour(*glyph, em);
}

}  // namespace

// Fetches in batches of kLinkFetchBatch and appends in index order, so entry i of the array is
// glyph i of the font. The callback gets phase 0 with the total, phase 1 with the first index of
// each batch, and phase 2 at the end. A nonzero answer cancels only in phase 1. After a failure or
// a cancel the array keeps the glyphs of the finished batches.
int32_t LinkFetchFontGlyphs(LinkSession* session, int32_t font, GLYPHARRAY* glyphs,
                            const LinkFetchCallback& callback) {
  if (!glyphs) return LINK_FAILED;
  int32_t n = 0;
  if (const int32_t r = LinkCommand17(session, font, &n)) return r;
  if (n < 0 || n > kMaxFontGlyphs) return LINK_FAILED;
  if (callback) callback(0, n);
  int32_t result = 0;
  try {
    glyphs->Clear();
    glyphs->Reserve(n);
    std::vector<LinkGlyph*> batch(kLinkFetchBatch, nullptr);
    for (int32_t i = 0; i < n && result == 0; i += kLinkFetchBatch) {
      if (callback && callback(1, i) != 0) {
        result = LINK_CANCELLED;
        break;
      }
      // The last batch may be short: if a batch were 100 and n were 250, the counts would be 100,
      // 100 and 50.
      const int32_t count = std::min(kLinkFetchBatch, n - i);
      result = LinkCommand2Range(session, font, i, count, 0, batch.data());
      if (result == 0) {
        for (int32_t k = 0; k < count; ++k) {
          glyphs->Append(&batch[k]->glyph, 1);
          // The array now holds this pointer. Without the null, FreeHandles would delete the glyph
          // along with its handle and leave the array dangling.
          batch[k]->glyph = nullptr;
        }
      }
      FreeHandles(batch);
    }
  } catch (const std::bad_alloc&) {
    result = LINK_NO_MEMORY;
  } catch (const CodedError&) {
    result = LINK_NO_MEMORY;
  }
  // Phase 2 is reported after failure and cancellation too, so a progress display opened in phase
  // 0 can be closed here.
  if (callback) callback(2, 0);
  return result;
}

int32_t LinkFetchFontGlyphsNew(LinkSession* session, int32_t font, GLYPHARRAY** glyphs,
                               const LinkFetchCallback& callback) {
  if (!glyphs) return LINK_FAILED;
  *glyphs = new (std::nothrow) GLYPHARRAY;
  if (!*glyphs) return LINK_NO_MEMORY;
  // The new array stays with the caller even when the fetch fails; LinkFreeGlyphArray releases it
  // with whatever glyphs arrived.
  return LinkFetchFontGlyphs(session, font, *glyphs, callback);
}

// Gives the caller a handle with a GLYPH of its own, so deleting the handle leaves the array's
// entry alone. The box is measured with the array at hand and stored in the handle, where
// LinkGlyphBounds finds it.
int32_t LinkGlyphFromArray(const GLYPHARRAY* glyphs, int32_t i, LinkGlyph** out) {
  if (!out) return LINK_FAILED;
  *out = nullptr;
  const GLYPH* source = EntryAt(glyphs, i);
  if (!source) return LINK_FAILED;
  auto* copy = new (std::nothrow) GLYPH(source, 0, nullptr);
  if (!copy) return LINK_NO_MEMORY;
  BOUNDS box;
  box.SetEmpty();
  copy->GetMasterBounds(0, &box, glyphs, 0.0, 0);
  *out = new (std::nothrow) LinkGlyph{copy, i, {box.xMin, box.yMin, box.xMax, box.yMax}};
  if (!*out) {
    delete copy;
    return LINK_NO_MEMORY;
  }
  return 0;
}

// Adds to the outline without clearing it. The glyph's own index is not known here, so `path`
// starts empty: a glyph 5 that contains itself is drawn once more as a component before the cycle
// is noticed.
int32_t LinkAppendFlattened(const GLYPH* glyph, const GLYPHARRAY* glyphs, int32_t em,
                            COutlineContour* outline) {
  if (!glyph || !outline) return LINK_FAILED;
  std::vector<int32_t> path;
  int32_t budget = kMaxFlattenedParts;
  AppendFlattened(glyph, glyphs, em, outline, path, budget);
  return 0;
}

int32_t LinkArrayOutline(const GLYPHARRAY* glyphs, int32_t i, int32_t em, COutlineContour* outline) {
  const GLYPH* glyph = EntryAt(glyphs, i);
  if (!glyph || !outline) return LINK_FAILED;
  outline->Clear();
  outline->SetUnitsPerEm(em);
  // Seeding the path with i stops a glyph that refers to itself at the first reference.
  std::vector<int32_t> path{i};
  int32_t budget = kMaxFlattenedParts;
  AppendFlattened(glyph, glyphs, em, outline, path, budget);
  return 0;
}

void LinkFreeGlyphArray(GLYPHARRAY* glyphs) {
  if (!glyphs) return;
  // The array holds plain pointers, so the glyphs go first; empty slots are null and deleting them
  // does nothing.
  for (int32_t i = 0; i < glyphs->Count(); ++i) delete glyphs->Data()[i];
  delete glyphs;
}

// Null pointers are reported by throwing an int, not by a return code, so callers must be ready
// for both. When the command fails, `indices` is left untouched.
int32_t LinkLookupCodes(LinkSession* session, int32_t font, int32_t n, const uint16_t* codes,
                        int32_t* indices) {
  if (!codes || !indices) throw kNilPointer;
  std::vector<int32_t> table;
  try {
    // One entry for each possible uint16_t value, so codes[i] cannot index outside the table.
    // Entries the command does not fill stay -1, which LinkFetchSample takes as "no glyph".
    table.assign(65536, -1);
  } catch (const std::bad_alloc&) {
    return LINK_NO_MEMORY;
  }
  const int32_t result = LinkCommand21(session, font, table.data());
  if (result == 0)
    for (int32_t i = 0; i < n; ++i) indices[i] = table[codes[i]];
  return result;
}

// Takes over `glyph` in every case: it is stored in its slot or deleted. The components it needs,
// and theirs in turn, are then fetched into their own slots.
int32_t LinkFetchComponents(GLYPH* glyph, GLYPHARRAY* glyphs, int32_t index, LinkSession* session,
                            int32_t font, int32_t em) {
  // Only the slots of the font's own glyphs; an index beyond them is not the font's.
  if (!glyphs || index < 0 || index >= glyphs->Count() || glyphs->Data()[index]) {
    delete glyph;
    return LINK_FAILED;
  }
  if (!glyph) return LINK_FAILED;
  glyphs->Data()[index] = glyph;
  // A walk of its own rather than recursion: a chain of components is as long as the editor
  // makes it.
  std::vector<int32_t> pending{index};
  int32_t result = 0;
  while (!pending.empty()) {
    GLYPH* g = glyphs->Data()[pending.back()];
    pending.pop_back();
    for (int32_t c = 0; c < g->ComponentCount(); ++c) {
      const int32_t wanted = g->Component(c)->glyphIndex;
      // A filled slot doubles as the visited mark. If 3 needs 7 and 7 needs 3, slot 3 is already
      // taken and the walk ends. Each push follows the filling of an empty slot, so the walk is
      // bounded by the array size.
      if (wanted < 0 || wanted >= glyphs->Count() || glyphs->Data()[wanted]) continue;
      LinkGlyph* handle = nullptr;
      if (const int32_t r = LinkCommand2(session, font, wanted, em, &handle)) {
        // The first error is kept for the return value, but the walk goes on, so the other
        // components still arrive.
        if (!result) result = r;
        continue;
      }
      glyphs->Data()[wanted] = handle->glyph;
      handle->glyph = nullptr;
      LinkGlyphDelete(handle);
      pending.push_back(wanted);
    }
  }
  return result;
}

int32_t LinkFetchSample(LinkSession* session, int32_t font, int32_t em, const uint16_t* codes, int32_t n,
                        COutlinesArray* outlines, ARRAY<int32_t>* advances) {
  if (!codes || n < 0 || !outlines || !advances) return LINK_FAILED;
  int32_t count = 0;
  if (const int32_t r = LinkCommand17(session, font, &count)) return r;
  if (count < 0 || count > kMaxFontGlyphs) return LINK_FAILED;
  GLYPHARRAY cache;
  std::vector<int32_t> indices(static_cast<size_t>(n), -1);
  std::vector<LinkGlyph*> handles(static_cast<size_t>(n), nullptr);
  int32_t result = 0;
  try {
    GLYPH* none = nullptr;
    // One empty slot for each glyph of the font, because LinkFetchComponents accepts only indices
    // that lie inside the array.
    for (int32_t i = 0; i < count; ++i) cache.Append(&none, 1);
    result = LinkLookupCodes(session, font, n, codes, indices.data());
    int32_t notdef = -1;
    const int32_t looked = LinkCommand4(session, font, ".notdef", &notdef);
    if (!result) result = looked;
    // Without a usable .notdef, glyph 0 stands in for codes that have no glyph.
    if (notdef < 0) notdef = 0;
    for (int32_t& index : indices)
      if (index == -1) index = notdef;
    if (const int32_t r = LinkCommand2List(session, font, indices.data(), n, em, handles.data());
        r && !result)
      result = r;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t index = indices[i];
      GLYPH* cached = EntryAt(&cache, index);
      // A glyph already in the cache, from an earlier repeat of the code or as a component, is
      // reused; its spare copy stays in the handle and goes with FreeHandles.
      if (!cached && handles[i] && handles[i]->glyph && index >= 0 && index < count) {
        GLYPH* received = handles[i]->glyph;
        handles[i]->glyph = nullptr;
        if (const int32_t r = LinkFetchComponents(received, &cache, index, session, font, em); r && !result)
          result = r;
        cached = EntryAt(&cache, index);
      }
      // Each code adds one advance and one outline, even when its glyph is absent (0 and an empty
      // outline), so both lists stay in step with the text.
      advances->Append(cached ? int32_t{cached->metrics[0].x} : 0);
      auto outline = std::make_unique<COutlineContour>(em);
      if (cached) {
        std::vector<int32_t> path{index};
        int32_t budget = kMaxFlattenedParts;
        AppendFlattened(cached, &cache, em, outline.get(), path, budget);
      }
      outlines->Add(outline.release());
    }
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  FreeHandles(handles);
  for (int32_t i = 0; i < cache.Count(); ++i) delete cache.Data()[i];
  // The throw waits until the handles and cached glyphs are freed, since neither container deletes
  // what its pointers refer to.
  if (result == -1) throw kListFull;
  return result;
}
