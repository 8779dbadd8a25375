/*
 * Keeps a font's size, resolution and metrics as one array of integers and converts between
 * points, tenths of a point, pixels and thousandths of the em. The size setters derive the other
 * size values from the vertical resolution as it is at that moment, so the resolution has to be
 * set before the size. Property parsing, property writing and the stream form all address the same
 * array by word index. Products are formed in 64 bits and rounded once at the end.
 */
#include "bitmapfont/model/font_dimensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmapfont/model/properties.h"
#include "engine/core/points.h"
#include "foundation/lstream.h"

namespace {

// A quotient of exact integers rounded with halves down; 0 for a zero divisor.
int32_t RoundedQuotient(int64_t numerator, int64_t divisor) {
  if (divisor == 0) return 0;
  return RoundToInt32(static_cast<double>(numerator) / static_cast<double>(divisor));
}

// Indexed by Word, so the order must match the enum. The null entry has no property name, which is
// why ParseProperty starts at 1.
const char* const kNames[CFontDimensions::kWordCount] = {
    nullptr,           "FONT_ASCENT",       "FONT_DESCENT",       "X_HEIGHT",        "CAP_HEIGHT",
    "LEADING",         "AVERAGE_WIDTH",     "MIN_SPACE",          "NORM_SPACE",      "MAX_SPACE",
    "END_SPACE",       "AVG_CAPITAL_WIDTH", "AVG_LOWERCASE_WIDTH", "QUAD_WIDTH",     "FIGURE_WIDTH",
    "SUPERSCRIPT_SIZE", "SUPERSCRIPT_X",    "SUPERSCRIPT_Y",      "SUBSCRIPT_SIZE",  "SUBSCRIPT_X",
    "SUBSCRIPT_Y",     "SMALL_CAP_SIZE",    "STRIKEOUT_ASCENT",   "STRIKEOUT_DESCENT", "UNDERLINE_POSITION",
    "UNDERLINE_THICKNESS", "RESOLUTION_X",  "RESOLUTION_Y",       "ITALIC_ANGLE",    "POINT_SIZE",
    "PIXEL_SIZE"};

using W = CFontDimensions;
// The order in which WriteProperties lists the values, independent of the index order. kPointSize
// is not in it, so the whole points are not written as a property.
constexpr CFontDimensions::Word kWriteOrder[] = {
    W::kPixelSize,       W::kPointSizeTenths,   W::kFontAscent,         W::kFontDescent,     W::kResolutionX,
    W::kResolutionY,     W::kAverageWidth,      W::kQuadWidth,          W::kMinSpace,        W::kNormSpace,
    W::kMaxSpace,        W::kEndSpace,          W::kSuperscriptX,       W::kSuperscriptY,    W::kSubscriptX,
    W::kSubscriptY,      W::kUnderlinePosition, W::kUnderlineThickness, W::kStrikeoutAscent, W::kStrikeoutDescent,
    W::kItalicAngle,     W::kXHeight,           W::kAvgCapitalWidth,    W::kAvgLowercaseWidth, W::kCapHeight,
    W::kSuperscriptSize, W::kFigureWidth,       W::kSubscriptSize,      W::kSmallCapSize,    W::kLeading};

}  // namespace

// 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, as are 120 decipoints with the
// divisor 720.
int32_t PointsToPixels(int32_t value, int32_t resolution, bool decipoints) {
  return RoundedQuotient(int64_t{value} * resolution, decipoints ? 720 : 72);
}

int32_t PixelsToPoints(int32_t pixels, int32_t resolution, bool decipoints) {
  return RoundedQuotient(int64_t{decipoints ? 720 : 72} * pixels, resolution);
}

// Cuts off instead of rounding: 13 pixels at 96 are 9.75 points and give 9, where PixelsToPoints
// gives 10. The resolution comes first here.
int32_t PixelsToPointsExact(int32_t resolution, int32_t pixels) {
  if (resolution == 0) return 0;
  return static_cast<int32_t>(int64_t{pixels} * 72 / resolution);
}

CFontDimensions::CFontDimensions(CBmpFont* owner) : owner_(owner) {
  std::fill(std::begin(words_), std::end(words_), 0);
  // At 72 dots per inch a point is one pixel, and the divisions by resolution have a usable
  // divisor from the start.
  words_[kResolutionX] = words_[kResolutionY] = 72;
}

CFontDimensions& CFontDimensions::operator=(const CFontDimensions& other) {
  // Only the values are copied; owner_ stays with the font this record belongs to.
  std::copy(std::begin(other.words_), std::end(other.words_), std::begin(words_));
  return *this;
}

const char* CFontDimensions::PropertyName(Word w) { return w >= 0 && w < kWordCount ? kNames[w] : nullptr; }

int32_t CFontDimensions::SetPointSize(int32_t points, int32_t decipoints) {
  const int16_t p = static_cast<int16_t>(points);
  words_[kPointSize] = p;
  // -1 leaves the tenths alone, 0 derives them from the points and another value is stored as
  // given. 12 points with 0 at 96 dots per inch give 120 tenths and 16 pixels.
  if (decipoints != -1) words_[kPointSizeTenths] = decipoints != 0 ? decipoints : p * 10;
  words_[kPixelSize] = static_cast<int16_t>(RoundedQuotient(int64_t{p} * words_[kResolutionY], 72));
  return words_[kPixelSize];
}

void CFontDimensions::SetPixelSize(int32_t pixels, int32_t tenths) {
  const int16_t px = static_cast<int16_t>(pixels);
  const int32_t res = words_[kResolutionY];
  words_[kPixelSize] = px;
  words_[kPointSize] = RoundedQuotient(int64_t{px} * 72, res);
  if (tenths == -1) return;
  const int16_t t = static_cast<int16_t>(tenths);
  // A nonzero argument is in tenths of a pixel: 165 at 96 gives 165 * 72 / 96 = 123.75, so 124
  // tenths of a point. With 0 they come from the whole pixels, 16 giving 120.
  words_[kPointSizeTenths] = t != 0 ? RoundedQuotient(int64_t{t} * 72, res) : RoundedQuotient(int64_t{px} * 720, res);
}

int16_t CFontDimensions::GetPixelSize(bool horizontal) const {
  // A stored pixel size holds for both directions; the horizontal flag matters only when the size
  // comes from the points.
  if (words_[kPixelSize] > 0) return static_cast<int16_t>(words_[kPixelSize]);
  return static_cast<int16_t>(RoundedQuotient(int64_t{Resolution(horizontal)} * words_[kPointSize], 72));
}

int32_t CFontDimensions::GetDecipoints() const {
  return words_[kPointSizeTenths] > 0 ? words_[kPointSizeTenths] : words_[kPointSize] * 10;
}

// -1 keeps a value and a y of 0 takes over x: (96, 0) sets both to 96. With x at -1, y is stored
// only when positive. The stored sizes are not recomputed.
void CFontDimensions::SetResolution(int32_t x, int32_t y) {
  const int16_t rx = static_cast<int16_t>(x), ry = static_cast<int16_t>(y);
  if (rx != -1) {
    words_[kResolutionX] = rx;
    if (ry != -1) words_[kResolutionY] = ry != 0 ? ry : rx;
  } else if (ry > 0) {
    words_[kResolutionY] = ry;
  }
}

void CFontDimensions::SetVerticalMetrics(int32_t ascent, int32_t descent, int32_t averageWidth) {
  words_[kFontAscent] = ascent;
  // Cap height and x height are filled in only while they are 0, so known values survive. An
  // ascent of 14 gives an x height of 14 * 5 / 7 = 10.
  if (words_[kCapHeight] == 0) words_[kCapHeight] = ascent;
  if (words_[kXHeight] == 0) words_[kXHeight] = ascent * 5 / 7;
  words_[kFontDescent] = descent;
  if (static_cast<int16_t>(averageWidth) >= 0) words_[kAverageWidth] = averageWidth;
}

void CFontDimensions::GetDefaultBoundingBox(int16_t out[4], bool setAscentDescent) {
  const int32_t w = words_[kPixelSize] > 0 ? words_[kPixelSize]
                                           : RoundedQuotient(int64_t{words_[kResolutionX]} * words_[kPointSize], 72);
  const int32_t h = words_[kPixelSize] > 0 ? words_[kPixelSize]
                                           : RoundedQuotient(int64_t{words_[kResolutionY]} * words_[kPointSize], 72);
  // Seven tenths of the height lie above the baseline: a height of 20 gives an ascent of 14, a
  // descent of 6 and a box bottom of -6.
  const int32_t a = 7 * h / 10;
  out[0] = static_cast<int16_t>(w);
  out[1] = static_cast<int16_t>(h);
  out[2] = 0;
  out[3] = static_cast<int16_t>(a - h);
  if (setAscentDescent) {
    words_[kFontAscent] = a;
    words_[kFontDescent] = h - a;
  }
}

// The em is decipoints * resolution / 720 pixels, and 720000 is 720 times 1000 units. At 120
// decipoints and 72 dots per inch the em is 12 pixels, so 6 pixels are 500 units.
int32_t CFontDimensions::PixelsToUnits(int32_t value, bool horizontal) const {
  return RoundedQuotient(int64_t{value} * 720000, int64_t{GetDecipoints()} * Resolution(horizontal));
}

int32_t CFontDimensions::UnitsToPixels(int32_t units, bool horizontal) const {
  return RoundedQuotient(int64_t{units} * GetDecipoints() * Resolution(horizontal), 720000);
}

// Unrounded: with that em of 12 pixels, 600 units give 7.2, where UnitsToPixels gives 7.
long double CFontDimensions::UnitsToPixelsExact(int32_t units, bool horizontal) const {
  return static_cast<long double>(int64_t{units} * GetDecipoints() * Resolution(horizontal)) / 720000.0L;
}

// The factors are the new size in pixels over the old, both from points and resolution, not from
// the stored pixel size. From 12 to 24 points at an unchanged resolution both are 2. False means
// there is nothing to scale or no usable factor.
bool CFontDimensions::ComputeScale(int32_t points, int32_t resolutionX, int32_t resolutionY, double& scaleX,
                                   double& scaleY) const {
  const int16_t p = static_cast<int16_t>(points), rx = static_cast<int16_t>(resolutionX),
                ry = static_cast<int16_t>(resolutionY);
  const double oldX = words_[kPointSize] * static_cast<double>(words_[kResolutionX]) / 72.0;
  const double oldY = static_cast<double>(words_[kResolutionY]) * words_[kPointSize] / 72.0;
  // A record without size or resolution has no factor to offer.
  scaleX = oldX != 0 ? (rx * static_cast<double>(p) / 72.0) / oldX : 0.0;
  scaleY = oldY != 0 ? (ry * static_cast<double>(p) / 72.0) / oldY : 0.0;
  return !(scaleX == 1.0 && scaleY == 1.0) && scaleX > 0 && scaleY > 0;
}

// Scales the measurements only. Sizes, resolutions and the italic angle are left alone, so the
// caller sets those separately.
void CFontDimensions::Scale(double scaleX, double scaleY) {
  static constexpr Word kVertical[] = {kFontAscent,     kFontDescent,     kXHeight,         kCapHeight,
                                       kLeading,        kSuperscriptSize, kSuperscriptY,    kSubscriptSize,
                                       kSubscriptY,     kSmallCapSize,    kStrikeoutAscent, kStrikeoutDescent,
                                       kUnderlinePosition, kUnderlineThickness};
  static constexpr Word kHorizontal[] = {kAverageWidth,     kMinSpace,        kNormSpace,  kMaxSpace,
                                         kEndSpace,         kAvgCapitalWidth, kAvgLowercaseWidth, kQuadWidth,
                                         kFigureWidth,      kSuperscriptX,    kSubscriptX};
  for (Word w : kVertical) words_[w] = RoundToInt32(scaleY * words_[w]);
  for (Word w : kHorizontal) words_[w] = RoundToInt32(scaleX * words_[w]);
}

int32_t CFontDimensions::DefaultSpaceWidth() const {
  // About a third of the em: 12 points at 72 give 12 * 0.33 = 3.96, so 4 pixels.
  return RoundToInt32(static_cast<double>(int64_t{words_[kPointSize]} * 10 * words_[kResolutionX]) * 0.33 / 720);
}

int32_t CFontDimensions::ParseProperty(const char* name, const char* value) {
  if (!name) return 0;
  for (int32_t w = 1; w < kWordCount; ++w)
    if (std::strcmp(name, kNames[w]) == 0) {
      // Only the named word changes; values derived from it, such as the pixel size from a
      // resolution, are not recomputed.
      words_[w] = ParseIntProperty(value);
      return 1;
    }
  return 0;
}

void CFontDimensions::WriteProperties(CPropertiesList& properties) const {
  for (Word w : kWriteOrder) {
    const bool always = w == kFontAscent || w == kFontDescent;
    WriteIntProperty(properties, kNames[w], words_[w], !always);
  }
}

void CFontDimensions::Write(LStream& stream) const {
  // The words go out in index order without a count, so a change to the order or number of Word
  // values changes the stream form.
  for (int32_t v : words_) stream.WriteInt32(v);
}

void CFontDimensions::Read(LStream& stream) {
  // Read into a local array first, so that a read that throws half-way leaves the record as it
  // was.
  int32_t read[kWordCount];
  for (int32_t& v : read) stream.ReadInt32(v);
  std::copy(std::begin(read), std::end(read), std::begin(words_));
}
