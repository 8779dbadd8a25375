// The engine's one process-wide preference record: display sizes, colours and pen styles,
// interface fonts, ordering modes and writer options read by the engine, the outline font
// model, the painters, the drawing context, the GDI table and the font writers.
#pragma once

#include <cstdint>

// An owned heap C string whose copies are deep; an empty text is kept as null.
class OwnedText {
public:
  OwnedText() = default;
  OwnedText(const OwnedText& other);
  OwnedText& operator=(const OwnedText& other);
  ~OwnedText() { Free(); }

  const char* Get() const { return text_; }
  void Set(const char* text);
  void Free();

private:
  char* text_ = nullptr;
};

struct INTERFACEFONT {
  char face[80];
  int32_t size;  // tenths of a point
};

struct ENGINEPREFS {
  static constexpr int kInterfaceFonts = 9;

  int32_t unicodeOutlines;
  // Intensity of the painters' anti-aliased lines and points; 100 or more draws device lines.
  int32_t antiAliasStrength;
  int32_t painterOption1;
  int32_t snapDistance;
  int32_t painterOption2;
  // With drawOnDIB, only the shown master of a multiple-master glyph is drawn.
  int32_t singleMasterView;
  int32_t glyphPointOption;
  int32_t epsScaleOption;
  // Strokes go through the anti-aliased routines on the 32-bit copy of the buffer; the glyph
  // painter clears it for the length of its extra-master pass.
  int32_t drawOnDIB;
  int32_t painterOption3;
  int32_t altFirstBitmap;
  // No 3x3 dots at the ends of handle ticks.
  int32_t hideHandleDots;
  // Contours whose move node carries the open mark 0x8000 are handled apart: left out of
  // fills, overlap work and conversions, and stroked visibly even under the null pen.
  int32_t openContoursApart;
  int32_t glyphOption1;
  int32_t painterOption4;
  int32_t glyphOption2;
  int32_t glyphOption3;
  int32_t painterOption5;
  int32_t showOtherMasters;
  int32_t hintOption;
  int32_t painterOption6;
  char defaultVendorId[5];
  int32_t value1;  // upper end of the vertical extent when fitting a glyph
  int32_t value2;  // lower end
  int32_t pointMarkSize;
  int32_t value3, value4, value5;
  // Hinting parameters: minimum edge lengths, minimum and maximum stem widths
  // (thousandths of the em), then the two width-to-edge ratios.
  int32_t value6, value7, value8, value9, value10, value11;
  double value12, value13;
  int32_t glyphOption4;
  int16_t value14, value114;  // offset given to duplicated contours
  int16_t value15, value115;
  int32_t glyphOrderOption;
  int32_t optionFlags;
  INTERFACEFONT interfaceFonts[kInterfaceFonts];
  int32_t cyrillicCharSetZero;
  OwnedText ownedText;
  int32_t sfntOption1, sfntOption2, sfntOption3, sfntOption4, sfntOption5;
  int32_t value16;
  int32_t sfntOption6;
  int32_t keepDotNames;
  int32_t sfntOption7;
  int32_t value42, value17;
  int32_t headerValue;
  int32_t value20;
  uint16_t value18;
  int32_t value21, value22, value23, value24;
  int32_t value19, value41;
  int32_t value25, value26;
  int32_t value27;
  int32_t value28, value29, value30, value44, value51, value31, value32, value33, value46;
  uint16_t value48;
  char codePageName[128];
  int32_t value50, value34, value45;
  int32_t encodingLookup;
  int32_t value35, value36, value47, value38;
  int32_t value43;
  int32_t value37;
  int32_t value39, value40;
  char templatePath[2048];
  int32_t glyphSortMode;
  // What the GDI table and the drawing context take from this record: altFirstBitmap is the
  // marker set (bitmap 0 the small markers when set), pointMarkSize the arrow-head size;
  // penStyle1 with colour7 makes the metric-line pen 5, penStyle2 with colour7 saturated the
  // other masters' pen 4; pens 9 colour12, 11 colour13, 12 colour1, 19 colour2, 27 colour4,
  // 28 colour5, 29 colour8, 31 colour9, 32 colour10, pen 34 and brush 12 colour6; fonts 0 to 4
  // are interfaceFonts[2..6], font 6 interfaceFonts[8], font 5 font 0 turned upright.
  int32_t penStyle1, penStyle2;
  // COLORREF values, 0x00BBGGRR.
  int32_t colour1, colour2, colour3, colour4, colour5, colour6, colour7, colour8, colour9, colour10, colour11,
      colour12, colour13;
  // Glyph editing: a snapped point takes, per axis, the nearest point of a list within the
  // tolerance rather than the first point near on both axes; swapping the second outline
  // layer in or out exchanges the advances with the layer's.
  int32_t snapToNearestPoint;
  int32_t swapLayerAdvances;
  // TrueType import: 1 leaves every name record out of the TrueType information.
  int32_t ttNameRecordMode;
  // The OpenType import reads the layout tables and converts the AAT metamorphosis tables
  // itself; with all three set the TrueType import keeps no raw 'mort'.
  int32_t readLayoutTables, convertMorphTables, morphToFeatures;

  ENGINEPREFS() { Reset(); }

  // Every field to its default; returns the record.
  ENGINEPREFS& Reset();
  // Copies the whole record; the owned text is copied too (null when other's is empty).
  void Assign(const ENGINEPREFS& other) { *this = other; }
  void FreeBuffer() { ownedText.Free(); }
};

// The process-wide record, created with its defaults on first need.
ENGINEPREFS& EnginePrefs();
// True once EnginePrefs() has created the record (and it was not released since).
bool EnginePrefsExist();
// Frees the record (its owned text first); the next EnginePrefs() starts from the defaults.
// The application calls it at exit; tests call it to start from a known state.
void ReleaseEnginePrefs();

// The preferences the glyph editing code reads, each behind its own name.
// Nodes of the other masters in a view's mask are drawn (and repainted) with a selected node.
bool ShowOtherMasters();
// The controls of a selected curve whose start is selected too can be grabbed.
bool EditSelectedCurves();
// A handle drag along a line (modes 37 and 38) turns the cubic's handle on the other side.
bool DragFollowsHandles();
// A drag's snap tolerance is 0 (exact) instead of 1 or 2 units.
bool DragSnapsExactly();
// Distance within which a contour's last point is snapped onto its start.
int32_t ContourSnapDistance();
// The two glyph-editing choices above.
bool SnapsToNearestPoint();
bool LayerSwapsAdvances();

// The glyph painter's colours and fixed switches; its other switches are fields of the record.
inline int32_t PainterInstancePaperColour() { return EnginePrefs().colour3; }
inline int32_t PainterOutlineColour() { return EnginePrefs().colour6; }
inline int32_t PainterMaskOutlineColour() { return EnginePrefs().colour8; }
inline int32_t PainterPen27Colour() { return EnginePrefs().colour4; }
// The cached glyph image is three grey planes instead of one bit.
inline bool PainterGreyCachedImages() { return (EnginePrefs().optionFlags & 0x800) != 0; }
inline constexpr int32_t kPainterShowMaskOutline = 1;
inline constexpr int32_t kPainterShowPointCaption = 1;  // 1 before the stroke, 3 after all
inline constexpr int32_t kPainterShowHandleTicks = 1;
inline constexpr int32_t kPainterAltMarkerRows = 1;
inline constexpr int32_t kPainterSelectedNodeHandles = 0;
inline constexpr int32_t kPainterExtraPenMarkers = 0;
inline constexpr int32_t kPainterExtraPenLinks = 0;
inline constexpr int32_t kPainterImageInkColour = 0xC8B8B8;
inline constexpr int32_t kPainterImagePaperColour = 0xFFFFFF;
