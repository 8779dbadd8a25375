// The metric record of a bitmap font: point size, resolutions, pixel size and the BDF/XLFD
// metric properties, with the conversions between points, pixels and 1000-unit font units.
#pragma once

#include <cstdint>

class CBmpFont;
class CPropertiesList;
class LStream;

// Resolution in dots per inch; a resolution of 0 gives 0.
int32_t PointsToPixels(int32_t value, int32_t resolution, bool decipoints);
int32_t PixelsToPoints(int32_t pixels, int32_t resolution, bool decipoints);
int32_t PixelsToPointsExact(int32_t resolution, int32_t pixels);

class CFontDimensions {
public:
  // The 31 words in their stored order.
  enum Word : int32_t {
    kPointSize = 0,  // whole points; no property
    kFontAscent, kFontDescent, kXHeight, kCapHeight, kLeading, kAverageWidth, kMinSpace, kNormSpace,
    kMaxSpace, kEndSpace, kAvgCapitalWidth, kAvgLowercaseWidth, kQuadWidth, kFigureWidth,
    kSuperscriptSize, kSuperscriptX, kSuperscriptY, kSubscriptSize, kSubscriptX, kSubscriptY,
    kSmallCapSize, kStrikeoutAscent, kStrikeoutDescent, kUnderlinePosition, kUnderlineThickness,
    kResolutionX, kResolutionY, kItalicAngle, kPointSizeTenths, kPixelSize,
    kWordCount
  };

  explicit CFontDimensions(CBmpFont* owner = nullptr);
  CFontDimensions(const CFontDimensions& other) = default;
  // The words only: a record keeps the font it belongs to.
  CFontDimensions& operator=(const CFontDimensions& other);
  virtual ~CFontDimensions() = default;

  int32_t Get(Word w) const { return words_[w]; }
  void Set(Word w, int32_t v) { words_[w] = v; }
  CBmpFont* Owner() const { return owner_; }
  // The property name of a word; null for the point size.
  static const char* PropertyName(Word w);

  int32_t SetPointSize(int32_t points, int32_t decipoints);
  void SetPixelSize(int32_t pixels, int32_t tenths);
  int16_t GetPixelSize(bool horizontal) const;
  int32_t GetDecipoints() const;
  void SetResolution(int32_t x, int32_t y);
  void SetVerticalMetrics(int32_t ascent, int32_t descent, int32_t averageWidth);
  void GetDefaultBoundingBox(int16_t out[4], bool setAscentDescent);
  int32_t PixelsToUnits(int32_t value, bool horizontal) const;
  int32_t UnitsToPixels(int32_t units, bool horizontal) const;
  long double UnitsToPixelsExact(int32_t units, bool horizontal) const;
  // Factors from this size and resolution to the new ones; true when scaling is needed.
  bool ComputeScale(int32_t points, int32_t resolutionX, int32_t resolutionY, double& scaleX,
                    double& scaleY) const;
  void Scale(double scaleX, double scaleY);
  int32_t DefaultSpaceWidth() const;

  // From the owner's glyphs (nothing without one).
  void MeasureWidths();
  void MeasureVerticalMetrics();
  void FillMissingMetrics();

  int32_t ParseProperty(const char* name, const char* value);
  void WriteProperties(CPropertiesList& properties) const;
  // 31 int32 in the stream's order.
  void Write(LStream& stream) const;
  void Read(LStream& stream);

private:
  int32_t Resolution(bool horizontal) const { return words_[horizontal ? kResolutionX : kResolutionY]; }

  CBmpFont* owner_;
  int32_t words_[kWordCount];
};
