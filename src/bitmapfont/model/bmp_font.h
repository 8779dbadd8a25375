// CBmpFont: a bitmap font in memory. Its glyphs in order with their kerning, the general,
// style and format records, the metric record, comment and property lines, a bit depth with
// its colour table, and the threshold with which glyph images are reduced to 1 bit for
// measuring. It is saved whole as the font stream.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmapfont/model/font_dimensions.h"
#include "bitmapfont/model/font_info.h"
#include "bitmapfont/model/glyph.h"
#include "bitmapfont/model/glyphs_list.h"
#include "bitmapfont/model/properties.h"
#include "foundation/lvariablearray.h"
#include "platform/core/geometry.h"

class CBitArray;
class CColorTable;
class CColorQuantizator;
class CDrawDC;
class CPixMap;
class LStream;
class ColorTableArray;

// Comment lines of a font, each stored with its terminator.
class CCommentsList : public LVariableArray {
public:
  CCommentsList() = default;
  CCommentsList(const CCommentsList& other) = default;
  CCommentsList& operator=(const CCommentsList& other) = default;
  ~CCommentsList() override = default;

  int32_t Count() const { return static_cast<int32_t>(GetCount()); }
  // length -1: the text's own length (taken as a 16-bit value).
  int32_t AddComment(const char* text, int32_t length = -1);
  // 1-based; "" outside.
  const char* GetComment(int32_t position) const;
  void Clear();
};

class CBmpFont;

class CBmpFontPropertyParser : public CPropertyParser {
public:
  explicit CBmpFontPropertyParser(CBmpFont* font) : font_(font) {}
  int32_t ParseProperty(const char* name, const char* value) override;

private:
  CBmpFont* font_;
};

// Metric kinds of ShiftMetric.
enum class FontMetric : int32_t {
  baseline = 0, ascent = 1, descent = 2, advance = 3, sideBearing = 4, capHeight = 5, xHeight = 6
};

class CBmpFont {
public:
  // The text the font stream begins with.
  static constexpr const char* kStreamHeader = "CBmpFont Stream Data Version 1.0";

  CBmpFont();
  CBmpFont(const CBmpFont& source);
  // Empty, with the depth and colour table of an image.
  explicit CBmpFont(const CPixMap* image);
  // Read from the font stream; the header must be the expected text (-50).
  explicit CBmpFont(LStream& stream);
  virtual ~CBmpFont();
  CBmpFont& operator=(const CBmpFont&) = delete;

  void Copy(const CBmpFont& source, bool keepFlags);
  void Write(LStream& stream) const;

  // ---- colour and depth ----
  void InitPixMap(CPixMap* work) const;
  bool IsGreyscale() const;
  bool UsesAlpha() const;
  CColorTable* SetStandardColorTable(int16_t index);
  CColorTable* ResetColorTable() { return SetStandardColorTable(1); }
  void AdoptColorTable(CColorTable* table);
  void NewCustomColorTable(int32_t lastIndex);
  void SetColorTableEntry(int32_t index, const uint8_t rgb[3]);
  // A new table of the depth from the glyphs' colours; the font is not changed.
  CColorTable* MakeColorTableFromGlyphs(int16_t depth, int32_t options, void* context, CColorQuantizator* quantiser,
                                        CPixMap* extra);
  // The glyph bitmaps to a new depth; with tableIndex below 1 the table becomes the font's own.
  void ChangeDepth(int16_t newDepth, int16_t tableIndex, bool colourPath, const SColorRGBA* ink,
                   const SThresholdOptions* options, CColorTable* table);
  uint16_t Depth() const { return depth; }
  CColorTable* ColorTable() const { return colorTable; }
  int16_t ColorTableIndex() const { return colorTableIndex; }
  bool OwnsColorTable() const { return ownsColorTable != 0; }

  // ---- size and metrics ----
  int32_t ChangeSize(int16_t pointSize, int16_t resolutionX, int16_t resolutionY, int32_t resampleKind,
                     int32_t resampleParameter);
  void ShiftMetric(FontMetric kind, int32_t delta);
  double AscentFraction(int32_t value) const;
  int16_t PixelSize(bool horizontal) const { return dimensions.GetPixelSize(horizontal); }
  void SetResolution(int16_t x, int16_t y) { dimensions.SetResolution(x, y); }
  void ResetAscentDescent();

  // ---- glyphs ----
  int32_t GlyphCount() const { return glyphs.Count(); }
  void AddGlyph(CGlyph* glyph);
  void InsertGlyph(int32_t index, CGlyph* glyph);
  void AddEmptyGlyphs(int32_t count);
  int32_t DetachGlyphs(ARRAY<int32_t>& indexes, ARRAY<SDetachedGlyph>& detached);
  void CopyGlyphsFrom(const CBmpFont& other, bool replace);
  void PlaceImage(const CPixMap* source, const plat::Point& origin, int32_t glyphIndex, int32_t advanceRight);
  SGlyphLookup FirstNonEmptyGlyph() const;
  CGlyph* FirstNonEmptyGlyphPtr() const { return GetGlyph(FirstNonEmptyGlyph().index); }
  void RemoveAllGlyphs() { glyphs.RemoveAll(); }
  CGlyph* GetGlyph(int32_t index) const { return glyphs.GetGlyph(index); }
  CGlyph* FindGlyph(const char* name) const { return glyphs.GetGlyphByName(name); }
  SGlyphLookup FindGlyphByName(const char* name) const { return glyphs.FindGlyphByName(name); }
  CGlyph* DetachGlyph(int32_t index) { return glyphs.DetachGlyph(index); }
  void RemoveGlyphs(ARRAY<int32_t>& indexes) { glyphs.DeleteGlyphs(indexes); }
  bool RemapGlyphs(const ARRAY<int32_t>& newIndexes) { return glyphs.Reorder(newIndexes); }
  const int16_t* FontBoundingBox() { return glyphs.GetBitmapBounds(); }
  int32_t BoundingRect(plat::Rect& r);
  int32_t GetKerning(int32_t left, int32_t right) const { return left == -1 ? 0 : glyphs.GetKerning(left, right); }
  int32_t SetKerning(int32_t left, int32_t right, int32_t value) { return glyphs.SetKerning(left, right, value); }
  void ResolveKerningProperties() { glyphs.ResolveKerningProperties(); }
  // Stores the measured kerning of the pair when it is to be stored and differs.
  void AutoKernPair(CPixMap* work, int32_t leftIndex, int32_t rightIndex, int32_t spacing, double minRelativeChange,
                    bool allowPositive, int32_t minMagnitude);
  int16_t MaxAdvance(bool onlyWithCodes) const { return glyphs.GetMaxWidth(onlyWithCodes); }
  int32_t AverageAdvance() const { return glyphs.GetAverageWidth(); }
  int32_t AverageScalableWidth() const { return glyphs.GetAverageScalableWidth(); }
  SGlyphLookup CodeToGlyph(int16_t code, const CBitArray& taken) const { return glyphs.FindGlyphOrFree(code, taken); }
  int32_t MapEncodingToGlyphs(GlyphIndexesArrayEx& out, CBitArray& used, bool makeUnicodesFirst,
                              const CCodePage* codePage = nullptr);
  int32_t MapRangeToGlyphs(const CUnicodeRange& range, GlyphIndexesArrayEx& out, CBitArray& used, bool limitTo256,
                           bool makeUnicodesFirst) {
    return glyphs.MapRangeToGlyphs(range, out, used, limitTo256, makeUnicodesFirst);
  }
  void GetUsedUnicodes(CUnicodeMap& map) const { glyphs.GetUsedUnicodes(map); }
  void CountCodesPerRange(int32_t* counts, int32_t n) const { glyphs.CountCodesPerRange(counts, n); }
  uint16_t UnicodeForCode(int32_t code) const;
  const char* NameForCode(int32_t code) const;
  const CCodePage* GetCodePage() const { return generalInfo.codePage; }

  // ---- estimates ----
  int32_t EstimateAscent() const;
  int32_t EstimateDescent() const;
  int32_t EstimateXHeight() const;
  int32_t EstimateCapHeight() const;
  int32_t SpaceWidth() const;
  int32_t AverageCapitalWidth() const;
  int32_t AverageLowercaseWidth() const;
  int32_t FigureWidth() const;
  int32_t AverageWidth() const;

  // ---- properties ----
  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& out) const;
  void ParseColorTableEntry(const char* value);
  std::string FormatColorTableEntry(int32_t index) const;

  // ---- stream forms ----
  int32_t WriteGlyphs(LStream& out, const CBitArray* selection) const;
  int32_t ReadGlyphs(LStream& in, const CBitArray* selection, bool create);
  void WriteImageData(LStream& stream) const;
  void ReadImageData(LStream& stream);
  void WriteDimensions(LStream& stream) const { dimensions.Write(stream); }
  void ReadDimensions(LStream& stream) { dimensions.Read(stream); }
  void WriteGlyphInfos(LStream& stream) const { glyphs.WriteGlyphInfos(stream); }
  void ReadGlyphInfos(LStream& stream) { glyphs.ReadGlyphInfos(stream); }

  // ---- cells ----
  void GetGlyphCellRect(const CGlyph* glyph, bool enlarge, int32_t minWidth, int32_t minHeight, plat::Point& origin,
                        plat::Rect& cell);
  int32_t FitInRect(const plat::Rect& rect, bool limit, int32_t maxZoom, plat::Point& origin);
  void DrawGlyph(CGlyph* glyph, const plat::Point& origin, CPixMap* target) const;
  void DrawGlyphAt(int32_t index, const plat::Point& origin, CPixMap* target) const {
    DrawGlyph(GetGlyph(index), origin, target);
  }

  int32_t modified = 0;
  int32_t glyphsChanged = 0;
  CGlyphsList glyphs;
  CGeneralInfo generalInfo;
  CStyleInfo styleInfo;
  CFormatSpecificInfo formatInfo;
  CFontDimensions dimensions;
  CCommentsList comments;
  CPropertiesList properties;
  SThresholdOptions threshold;

private:
  // The colour setting, then the glyph images (imagesOnly) or the whole glyph list.
  void ReadImageData(LStream& stream, bool imagesOnly);
  void DeletePrivateTable();
  void SetPrivateTable(CColorTable* table);
  // Each glyph with bits must be of the font's depth; throws -19 otherwise.
  void CheckGlyphDepths() const;

  int16_t colorTableIndex = 0;
  CColorTable* colorTable = nullptr;
  uint8_t ownsColorTable = 0;
  uint16_t depth = 0;
  // The table colorTable points to when the font owns it; also freed when a constructor
  // throws half-way.
  std::unique_ptr<CColorTable> privateTable_;
};
