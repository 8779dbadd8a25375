// Glyphs on the link: a LinkGlyph wraps an engine GLYPH with its index in the editor's font
// and a stored box; a LinkGlyphList holds the handles an upload sends. The functions answer 0,
// 133 for a missing handle, glyph or pointer, 132 when memory runs out, unless said otherwise.
//
// Payloads. An upload (LinkWriteGlyph) is: int16 masters (0 and nothing more for no glyph),
// int32 g and g bytes of GLYPH::Save, int32 i and i bytes of GLYPH::SaveImage, int16 kerning
// pairs each with an int16 key (the key's low 16 bits) and one int16 per master, int16 Unicode
// count and each value as int32. A download (LinkReadGlyph) is the same but its Unicode values
// are uint16, its keys come back sign-extended, and an 8-byte box (xMin, yMin, xMax, yMax)
// ends it; masters of 0 or less carry the box alone.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/glyph/glyph.h"
#include "engine/core/points.h"
#include "foundation/tarray.h"

class COutlineContour;
class COutlinesArray;
class LStream;
struct LinkSession;
template <typename T>
class ARRAY;

struct LinkGlyph {
  GLYPH* glyph;       // owned
  int32_t index;      // in the editor's font; -1 for a new glyph
  int16_t bounds[4];  // xMin, yMin, xMax, yMax; all 0: none stored
};

struct LinkGlyphList {
  TArray<LinkGlyph*> items;  // 1-based
};

// A node at the interface: kind 0 move, 1 line, 2 cubic, 3 off-curve. A cubic's points are
// its first control, second control and end (the CONTOUR keeps end, first, second).
struct LinkNode {
  int32_t kind;
  PACKEDPOINT p1, p2, p3;
};

struct LinkComponent {
  int32_t glyphIndex;
  int16_t dx, dy;
  float xScale, yScale;
};

// A glyph's source bitmap: rows top first, most significant bit first, a set bit paper.
struct LinkImage {
  uint16_t width, height, rowBytes;
  const uint8_t* bits;
  int16_t bounds[4];  // in font units
};

// ---- handles ----
int32_t LinkGlyphNew(LinkGlyph** out);
int32_t LinkGlyphDelete(LinkGlyph* handle);
int32_t LinkGlyphFree(LinkGlyph* handle);
int32_t LinkGlyphLoad(LinkGlyph* handle, const uint8_t* block, int32_t length);
int32_t LinkGlyphSavedSize(LinkGlyph* handle, int32_t* size);
// 132, writing nothing, when the capacity is below the saved size.
int32_t LinkGlyphSave(LinkGlyph* handle, uint8_t* block, int32_t capacity);
// The outline takes the glyph's contour at units per em `em`.
int32_t LinkGlyphToOutline(LinkGlyph* handle, int32_t em, COutlineContour* outline);

// ---- nodes (one master) ----
int32_t LinkGlyphAddMove(LinkGlyph* handle, PACKEDPOINT p);
int32_t LinkGlyphAddLine(LinkGlyph* handle, PACKEDPOINT p);
int32_t LinkGlyphAddOffCurve(LinkGlyph* handle, PACKEDPOINT p);
int32_t LinkGlyphAddCurve(LinkGlyph* handle, PACKEDPOINT control1, PACKEDPOINT control2, PACKEDPOINT end);
int32_t LinkGlyphGetNode(LinkGlyph* handle, int32_t index, LinkNode* node);

// ---- name, index, advance ----
int32_t LinkGlyphSetName(LinkGlyph* handle, const char* text);
// At most n - 1 characters, terminated.
int32_t LinkGlyphGetName(LinkGlyph* handle, int32_t n, char* out);
int32_t LinkGlyphNameEquals(LinkGlyph* handle, const char* text, int32_t* equal);
int32_t LinkGlyphGetIndex(LinkGlyph* handle, int32_t* index);
int32_t LinkGlyphSetAdvance(LinkGlyph* handle, int16_t advance);
int32_t LinkGlyphGetAdvance(LinkGlyph* handle, int16_t* advance);

// ---- Unicode values ----
int32_t LinkGlyphUnicodeCount(LinkGlyph* handle, int16_t* count);
int32_t LinkGlyphUnicodeAt(LinkGlyph* handle, uint16_t i, uint16_t* value);
// values has room for 64.
int32_t LinkGlyphGetUnicodes(LinkGlyph* handle, int16_t* count, uint16_t* values);
int32_t LinkGlyphSetUnicodes(LinkGlyph* handle, int16_t count, const uint16_t* values);
int32_t LinkGlyphSetUnicodeAt(LinkGlyph* handle, uint16_t i, uint16_t value);
int32_t LinkGlyphAddUnicode(LinkGlyph* handle, uint16_t value);
int32_t LinkGlyphFindUnicode(LinkGlyph* handle, uint16_t value, int16_t* index);
int32_t LinkGlyphClearUnicodes(LinkGlyph* handle);
int32_t LinkGlyphRemoveUnicodeAt(LinkGlyph* handle, uint16_t i);
int32_t LinkGlyphCopyUnicodes(LinkGlyph* destination, LinkGlyph* source);

// ---- kerning (master 0's values) ----
int32_t LinkGlyphKerningCount(LinkGlyph* handle, int32_t* count);
int32_t LinkGlyphFindKerning(LinkGlyph* handle, int32_t key, int32_t* index);
int32_t LinkGlyphKerningAt(LinkGlyph* handle, int32_t i, int32_t* key, int16_t* value);
// Replaces pair i, or appends a pair for i at or past the count.
int32_t LinkGlyphSetKerningAt(LinkGlyph* handle, int32_t i, int32_t key, int16_t value);
int32_t LinkGlyphRemoveKerningAt(LinkGlyph* handle, int32_t i);
int32_t LinkGlyphCopyKerning(LinkGlyph* destination, LinkGlyph* source);

// ---- components ----
int32_t LinkGlyphComponentCount(LinkGlyph* handle, int32_t* count);
int32_t LinkGlyphGetComponent(LinkGlyph* handle, int32_t i, LinkComponent* component);
// Replaces component i, or appends one for i outside the list.
int32_t LinkGlyphSetComponent(LinkGlyph* handle, int32_t i, int32_t glyphIndex, PACKEDPOINT offset, float xScale,
                              float yScale);
int32_t LinkGlyphRemoveComponent(LinkGlyph* handle, int32_t i);

// ---- bitmap and box ----
int32_t LinkGlyphImage(LinkGlyph* handle, LinkImage* image);
int32_t LinkGlyphSetImage(LinkGlyph* handle, const LinkImage* image);
// The stored box, or master 0's bounds when none is stored.
int32_t LinkGlyphBounds(LinkGlyph* handle, int16_t box[4]);

// ---- lists ----
int32_t LinkGlyphListNew(LinkGlyphList** out);
int32_t LinkGlyphListAppend(LinkGlyphList* list, LinkGlyph* handle);
int32_t LinkGlyphListCount(const LinkGlyphList* list);
LinkGlyph* LinkGlyphListAt(const LinkGlyphList* list, int32_t i);  // 0-based; null outside
// The first non-zero answer of fn over the glyphs in order.
int32_t LinkGlyphListForEach(LinkGlyphList* list, const std::function<int32_t(GLYPH*, void*)>& fn, void* context);
// Frees every handle and empties the list; a null entry stops it with 133, the rest kept.
int32_t LinkGlyphListFree(LinkGlyphList* list);
// Empties the list; the handles are the caller's.
int32_t LinkGlyphListClear(LinkGlyphList* list);
// The list object (its handles are not freed).
int32_t LinkGlyphDelete(LinkGlyphList* list);

// ---- payloads ----
// The upload payload of the glyph (null: the int16 0 alone). The em travels in the command.
int32_t LinkWriteGlyph(const GLYPH* glyph, LStream& stream, int32_t em);
// 0 with a new glyph, or 133 (no glyph, or a payload that does not hold what it claims); the
// box is read either way when it is there.
int32_t LinkReadGlyph(LStream& stream, GLYPH** glyph, int16_t box[4]);

// ---- whole fonts and samples over a session ----
// callback(phase, value): 0 start (glyph count), 1 before each batch (glyphs so far; non-zero
// stops with 131), 2 end.
using LinkFetchCallback = std::function<int32_t(int32_t phase, int32_t value)>;
inline constexpr int32_t kLinkFetchBatch = 64;
int32_t LinkFetchFontGlyphs(LinkSession* session, int32_t font, GLYPHARRAY* glyphs, const LinkFetchCallback& callback);
int32_t LinkFetchFontGlyphsNew(LinkSession* session, int32_t font, GLYPHARRAY** glyphs,
                               const LinkFetchCallback& callback);
int32_t LinkGlyphFromArray(const GLYPHARRAY* glyphs, int32_t i, LinkGlyph** out);
// Components (as far as the array holds them) before the glyph's own contours; a component
// already being drawn is passed over.
int32_t LinkAppendFlattened(const GLYPH* glyph, const GLYPHARRAY* glyphs, int32_t em, COutlineContour* outline);
int32_t LinkArrayOutline(const GLYPHARRAY* glyphs, int32_t i, int32_t em, COutlineContour* outline);
void LinkFreeGlyphArray(GLYPHARRAY* glyphs);
int32_t LinkLookupCodes(LinkSession* session, int32_t font, int32_t n, const uint16_t* codes, int32_t* indices);
// Stores the glyph (the array's from then on) at index and fetches the components it lacks.
int32_t LinkFetchComponents(GLYPH* glyph, GLYPHARRAY* glyphs, int32_t index, LinkSession* session, int32_t font,
                            int32_t em);
int32_t LinkFetchSample(LinkSession* session, int32_t font, int32_t em, const uint16_t* codes, int32_t n,
                        COutlinesArray* outlines, ARRAY<int32_t>* advances);
