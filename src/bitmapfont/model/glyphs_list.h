// The glyphs of a bitmap font in their fixed order (the 0-based index is a glyph's identity in
// kerning pairs, code tables and undo records), with their Unicode index, their kerning, and
// the cached union boxes of their bitmaps and outlines. The list owns its glyphs.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmapfont/model/glyph_arrays.h"
#include "bitmapfont/model/kerning.h"
#include "bitmapfont/model/unicode_index.h"
#include "foundation/array.h"
#include "foundation/lcomparator.h"
#include "foundation/tarray.h"
#include "pixmap/core/palette.h"
#include "pixmap/ops/threshold.h"

class CBitArray;
class CBmpFont;
class CCodePage;
class CColorQuantizator;
class CGlyph;
class CPixMap;
class CPropertiesList;
class CUnicodeRange;
class LStream;
struct SColorRGBA;

// A lookup's answer: the glyph index (-1 none) and the place of the looked-up value in the
// glyph's values (0 for lookups by name).
struct SGlyphLookup {
  int32_t index = -1;
  int16_t code = 0;
};

// Orders pointers to names by the names' unsigned bytes.
class CNamesComparator : public LComparator {
public:
  int32_t Compare(const void* a, const void* b, uint32_t sizeA, uint32_t sizeB) const override;
  int32_t CompareToKey(const void* item, uint32_t size, const void* key) const override;
  bool IsEqualToKey(const void* item, uint32_t size, const void* key) const override;
  LComparator* Clone() const override { return new CNamesComparator; }
};

// Selected-glyph parts.
inline constexpr int32_t kPartInfo = 1;
inline constexpr int32_t kPartMetrics = 2;
inline constexpr int32_t kPartImage = 4;

// Fields and comparisons of FindGlyphs.
enum class GlyphField : int32_t { name = 0, unicode = 1, advance = 2, top = 3, xOffset = 4, yOffset = 5 };

class CGlyphsList : public CGlyphsListBase {
public:
  // Glyph records travel in chunks that close once they pass this many bytes.
  static constexpr int32_t kChunkBytes = 65535;

  CGlyphsList();
  ~CGlyphsList() override;
  CGlyphsList(const CGlyphsList&) = delete;
  CGlyphsList& operator=(const CGlyphsList&) = delete;

  void ForEachGlyph(CGlyphUnicodeIndex& index) const override;
  int32_t Count() const { return glyphs_.Count(); }

  // ---- membership (0x7FFFFFFF names the last glyph) ----
  int32_t AddGlyph(CGlyph* glyph);
  // -1 inserts at the front; an index at or past the count appends.
  void InsertGlyph(int32_t index, CGlyph* glyph);
  CGlyph* DetachGlyph(int32_t index);
  void DeleteGlyph(int32_t index);
  void DeleteGlyphs(ARRAY<int32_t>& indexes);
  void RemoveAll();
  void CopyFrom(const CGlyphsList& other);
  void AppendTo(CGlyphsList& target, CPixMap* sourceWork, CPixMap* targetWork) const;
  // The glyph at i moves to newIndexOf[i], a permutation of 0..count-1; anything else is refused.
  bool Reorder(const ARRAY<int32_t>& newIndexOf);
  CGlyph* GetGlyph(int32_t index) const;
  void Reserve(int32_t n) { glyphs_.Grow(n); }
  // kStaleBitmap and kStaleOutline.
  void MarkStale(int32_t flags);

  // ---- lookups ----
  SGlyphLookup FindGlyphByName(const char* name) const;
  CGlyph* GetGlyphByName(const char* name) const { return GetGlyph(FindGlyphByName(name).index); }
  int32_t IndexOfGlyph(const CGlyph* glyph) const;
  SGlyphLookup FindGlyphByUnicode(uint16_t u) const;
  CGlyph* GetGlyphByUnicode(uint16_t u) const { return GetGlyph(FindGlyphByUnicode(u).index); }
  // "U" + hexadecimal value, or "N" + escaped name.
  SGlyphLookup FindGlyphByReference(const char* key) const;
  int32_t FindGlyphByNamePrefix(const char* text) const;
  SGlyphLookup FindGlyphOrFree(int32_t u, const CBitArray& used) const;
  bool HasUnicodes() const;
  bool HasNames() const;
  bool HasOutlines() const;
  // Each distinct non-empty name once, sorted; pointers into the glyphs. The caller owns it.
  TArray<const char*>* GetSortedNames() const;
  void GetUsedUnicodes(CUnicodeMap& map) const;
  void MarkGlyphsWithUnicode(CBitArray& bits) const;
  void CollectNamedUnicodeGlyphs(CSortedGlyphDataArray& table) const;
  bool FindGlyphs(GlyphField field, int32_t comparison, const char* text, ARRAY<int32_t>& out) const;

  // ---- measurements ----
  int64_t GetTotalArea() const;
  int32_t GetMinSideBearings(int32_t& left, int32_t& right);
  // Width, height, x and y of the union of the bitmaps.
  void ComputeBitmapBounds(int16_t box[4]) const;
  const int16_t* GetBitmapBounds();
  int32_t ComputeOutlineBounds(int32_t box[4]) const;
  const int32_t* GetOutlineBounds();
  int32_t GetAverageWidth() const;
  int32_t GetAverageScalableWidth() const;
  int16_t GetMaxWidth(bool onlyWithUnicode) const;
  void CountCodesPerRange(int32_t* counts, int32_t n) const;
  bool AnyGlyphHasVaryingAlpha(CPixMap* work) const;
  bool BitmapBoundsStale() const { return bitmapStale_; }
  bool OutlineBoundsStale() const { return outlineStale_; }

  // ---- changes to every glyph ----
  void ConvertGlyphDepths(int16_t depth, LogPalette* palette, bool colourPath, const SColorRGBA* ink,
                          const SColorThreshold* options, CPixMap* work);
  void ShiftGlyphsVertically(int32_t dy);
  void ShiftGlyphsHorizontally(const CBmpFont& font, int32_t dx);
  void WidenGlyphs(const CBmpFont& font, int32_t dw);
  void ScaleGlyphs(double sx, double sy, int32_t filter, int32_t mode, CPixMap* work);
  PaletteRef QuantizeGlyphColors(CPixMap* work, int32_t colours, int32_t option, void* context,
                                 CColorQuantizator* quantiser, CPixMap* extra);

  // ---- Unicode values from names and code tables ----
  struct SNamedCounts {
    int32_t named = 0, known = 0, hexSuffix = 0, unnamed = 0, withUnicode = 0, assignable = 0;
  };
  SNamedCounts CountNamedGlyphs() const;
  bool MakeUnicodesFromNames();
  int32_t MapEncodingToGlyphs(const CCodePage* codePage, GlyphIndexesArrayEx& out, CBitArray& used,
                              bool makeUnicodesFirst);
  int32_t MapRangeToGlyphs(const CUnicodeRange& range, GlyphIndexesArrayEx& out, CBitArray& used,
                           bool limitTo256, bool makeUnicodesFirst);

  // ---- kerning ----
  CKerningList& Kerning() { return kerning_; }
  const CKerningList& Kerning() const { return kerning_; }
  int32_t SetKerning(int32_t left, int32_t right, int32_t value) { return kerning_.SetPair(left, right, value); }
  int32_t GetKerning(int32_t left, int32_t right) const { return right < 0 ? 0 : kerning_.GetPair(left, right); }
  void RemoveKerning(int32_t left, int32_t right) { kerning_.RemovePair(left, right); }
  void WriteKerningProperties(CPropertiesList& properties) const { kerning_.WriteProperties(*this, properties); }
  int32_t ParseProperty(const char* name, const char* value) { return kerning_.AddPropertyLine(name, value); }
  void ResolveKerningProperties() { kerning_.ResolvePropertyLines(*this); }

  // ---- stream forms (chunk contents little-endian, chunk lengths in the stream's order) ----
  void Write(LStream& stream) const;
  void Read(LStream& stream);
  void WriteGlyphInfos(LStream& stream) const;
  void ReadGlyphInfos(LStream& stream);
  void WriteGlyphImages(LStream& stream) const;
  void ReadGlyphImages(LStream& stream);
  void WriteGlyphMetrics(LStream& stream) const;
  void ReadGlyphMetrics(LStream& stream);
  void WriteKerning(LStream& stream) const { kerning_.Write(stream); }
  void ReadKerning(LStream& stream) { kerning_.Read(stream); }
  int32_t WriteSelectedGlyphs(LStream& stream, int32_t parts, CBitArray* selection) const;
  int32_t ReadSelectedGlyphs(LStream& stream, CBitArray* marks);

  const ARRAY<CGlyph*>& Glyphs() const { return glyphs_; }
  CGlyphUnicodeIndex& UnicodeIndex() const { return index_; }

private:
  void Attach(CGlyph* glyph);
  // Deletes every glyph, last first; the index and kerning stay as they are.
  void DeleteGlyphObjects();

  ARRAY<CGlyph*> glyphs_{0, 10};
  mutable CGlyphUnicodeIndex index_{this};
  CKerningList kerning_;
  bool bitmapStale_ = true;
  bool outlineStale_ = true;
  int16_t bitmapBounds_[4] = {};
  int32_t outlineBounds_[4] = {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
};

// The glyph records of a memory stream, handed out in chunks: a writer flushes the chunk once
// it passes the limit, a reader loads the next chunk when the current one is used up.
class CChunkWriter {
public:
  explicit CChunkWriter(LStream& out);
  ~CChunkWriter();
  LStream& Chunk();
  // After a record: writes the chunk once it passes CGlyphsList::kChunkBytes.
  void RecordDone();
  void Finish();

private:
  LStream& out_;
  std::unique_ptr<class LHandleStream> chunk_;
};

class CChunkReader {
public:
  explicit CChunkReader(LStream& in);
  ~CChunkReader();
  // The chunk to read the next record from, loading the next chunk when this one is done.
  LStream& Next();

private:
  LStream& in_;
  std::unique_ptr<class LHandleStream> chunk_;
  bool loaded_ = false;
};
