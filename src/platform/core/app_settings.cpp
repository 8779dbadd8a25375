/*
 * Keeps a process-wide pointer to the current settings record and moves that record's values
 * between memory and the application's profile. The first record constructed installs itself, and
 * its destructor clears the pointer if it is still the installed one. Load passes each field
 * through Reader, which overwrites it only when the profile holds the entry, so the values already
 * in the record act as the fallbacks. Save sends the fields through Writer under the same section
 * and entry names, so a renamed or added entry must be changed on both sides. The BDF numbers and
 * the text font travel as single comma-separated strings, built and taken apart by the Format and
 * Parse functions.
 */
#include "platform/core/app_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/core/profile_store.h"
#include "platform/core/text.h"

namespace plat {

namespace {
// Not owned: nothing here deletes the record, so whoever installs one must keep it alive until it
// is replaced or its destructor clears this pointer.
SAppSettings* gSettings = nullptr;
}

SAppSettings* AppSettings() { return gSettings; }

// The previous pointer is handed back so that a temporary replacement can be undone. Passing null
// leaves no record installed.
SAppSettings* SetAppSettings(SAppSettings* settings) {
  SAppSettings* old = gSettings;
  gSettings = settings;
  return old;
}

}  // namespace plat

namespace {

// Tests the six characters directly, so the result does not depend on the locale and a char with a
// negative value is fine, which isspace does not promise.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Integers as "%d, %d, ..." reads them: each may follow blanks, each after the first needs a
// comma right after the previous number. Stops at the first that cannot be read (or that does
// not fit 32 bits) and answers the numbers read.
std::vector<int32_t> ScanCommaInts(std::string_view text, size_t most) {
  std::vector<int32_t> out;
  size_t i = 0;
  while (out.size() < most) {
    if (!out.empty()) {
      // The comma must touch the number before it, while blanks are allowed after it: "1, 2" gives
      // both numbers, "1 ,2" gives only 1.
      if (i >= text.size() || text[i] != ',') break;
      ++i;
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t start = i;
    if (i < text.size() && text[i] == '+') ++start, ++i;  // from_chars takes no plus sign
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), v);
    // Covers both text that is no number and a value out of the 32-bit range. The numbers read so
    // far are kept, so callers have to check how many came back.
    if (ec != std::errc()) break;
    out.push_back(v);
    i = static_cast<size_t>(end - text.data());
  }
  return out;
}

// CurveFit is stored in tenths, truncated toward zero.
int32_t CurveFitTenths(float curveFit) {
  // The product is taken in double and the fraction dropped: 1.25 gives 12.5 and is stored as 12,
  // and -1.25 gives -12.
  double tenths = std::trunc(static_cast<double>(curveFit) * 10.0);
  // Written as a negated comparison so that NaN, which fails every ordering test, also ends here.
  // Without the two range checks the cast below would be undefined for NaN and for values beyond
  // 32 bits.
  if (!(tenths > -2147483648.0)) return INT32_MIN;
  if (tenths > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(tenths);
}

// Each method takes the field by reference and treats its present value as the default. The
// profile is held by reference, so it must outlive the Reader.
class Reader {
public:
  explicit Reader(const plat::Profile& p) : p_(p) {}
  void Int(const char* section, const char* entry, int32_t& field) {
    if (auto v = p_.GetInt(section, entry)) field = *v;
  }
  // The limits apply even when the entry is absent, so the field is within low..high afterwards
  // whatever it held before. With 2..8, a stored 12 becomes 8.
  void Clamped(const char* section, const char* entry, int32_t& field, int32_t low, int32_t high) {
    Int(section, entry, field);
    field = std::clamp(field, low, high);
  }
  void Text(const char* section, const char* entry, std::string& field) {
    if (auto v = p_.GetString(section, entry)) field = *v;
  }
  // Stored as a signed count of tenths; a negative count (a hand edit) reads as 0.
  void CurveFit(const char* section, float& field) {
    // The present value is converted to tenths first, so that it can serve as the fallback in the
    // stored unit when there is no entry.
    int32_t tenths = CurveFitTenths(field);
    Int(section, "CurveFit", tenths);
    // Turns the count back into the field's unit: a stored 25 gives 2.5.
    field = static_cast<float>(std::max(tenths, 0) * 0.1);
  }
  // presetLast only moves PresetMode within the sequence, matching Writer::Tracer. Each entry has
  // its own field, so the position does not change what is read.
  void Tracer(const char* s, TRACEOPTIONS& t, bool presetLast) {
    Int(s, "Curves", t.Curves);
    Int(s, "ExtremePoints", t.ExtremePoints);
    Int(s, "Tolerance", t.Tolerance);
    Int(s, "StraightenAngle", t.StraightenAngle);
    CurveFit(s, t.CurveFit);
    if (!presetLast) Clamped(s, "PresetMode", t.PresetMode, -1, 4);
    Int(s, "CurveDegree", t.CurveDegree);
    Int(s, "Threshold", t.Threshold);
    Int(s, "ThrMode", t.ThrMode);
    Int(s, "ThrColor", t.ThrColor);
    if (presetLast) Clamped(s, "PresetMode", t.PresetMode, -1, 4);
  }

private:
  const plat::Profile& p_;
};

// Counterpart of Reader that writes values as they are: the limits on PresetMode, GridZoom and
// NoiseArea are applied when loading, not here.
class Writer {
public:
  explicit Writer(plat::Profile& p) : p_(p) {}
  void Int(const char* section, const char* entry, int32_t v) { p_.WriteInt(section, entry, v); }
  void Text(const char* section, const char* entry, const std::string& v) { p_.WriteString(section, entry, v); }
  // Here presetLast does matter, because it decides whether PresetMode is written after CurveFit
  // or after ThrColor. Keep the entry names in step with Reader::Tracer.
  void Tracer(const char* s, const TRACEOPTIONS& t, bool presetLast) {
    Int(s, "Curves", t.Curves);
    Int(s, "ExtremePoints", t.ExtremePoints);
    Int(s, "Tolerance", t.Tolerance);
    Int(s, "StraightenAngle", t.StraightenAngle);
    Int(s, "CurveFit", CurveFitTenths(t.CurveFit));
    if (!presetLast) Int(s, "PresetMode", t.PresetMode);
    Int(s, "CurveDegree", t.CurveDegree);
    Int(s, "Threshold", t.Threshold);
    Int(s, "ThrMode", t.ThrMode);
    Int(s, "ThrColor", t.ThrColor);
    if (presetLast) Int(s, "PresetMode", t.PresetMode);
  }

private:
  plat::Profile& p_;
};

}  // namespace

plat::FontRecord SEditorOptions::DefaultTextFont() {
  plat::FontRecord f;
  f.height = 24;
  f.weight = 0;
  // The stored font text has no place for quality, so after Load the field still has the value set
  // here.
  f.quality = 2;
  f.SetFaceName("Arial");
  return f;
}

// The reference to an array of eleven makes the compiler reject any other length. The defaults
// come out as "1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0", a form ScanCommaInts reads back in full.
std::string FormatBDFDefaults(const int32_t (&v)[11]) {
  return plat::FormatC("%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                       v[7], v[8], v[9], v[10]);
}

void ParseBDFDefaults(const std::string& text, int32_t (&values)[11]) {
  std::vector<int32_t> read = ScanCommaInts(text, 11);
  // All or nothing: "5, 6, 7" yields three numbers, so all eleven defaults are used and neither
  // the three nor the earlier contents of values survive. It also guarantees that the copy below
  // fills the whole array. Text after the eleventh number is ignored.
  if (read.size() < 11) read.assign(std::begin(kBDFDefaults), std::end(kBDFDefaults));
  std::copy(read.begin(), read.end(), values);
}

// The default font gives "Arial, 24, 0, 0, 0, 0, 0". The order of the numbers is the one
// ParseTextFont assigns by position, so the two must change together.
std::string FormatTextFont(const plat::FontRecord& f) {
  return f.FaceName() + plat::FormatC(", %d, %d, %d, %d, %d, %d", f.height, f.weight, f.italic, f.underline,
                                      f.strikeOut, f.charSet);
}

void ParseTextFont(const std::string& text, plat::FontRecord& font) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  size_t comma = text.find(',', start);
  // Returns before anything is assigned, so a text such as ", 24" cannot leave the font with an
  // empty face name.
  if (comma == std::string::npos || comma == start) return;
  font.SetFaceName(text.substr(start, comma - start));
  // Scanning begins after the comma that ends the name, because ScanCommaInts expects no comma
  // before its first number.
  std::vector<int32_t> n = ScanCommaInts(std::string_view(text).substr(comma + 1), 6);
  // The tables map a number's position to its field: 0 and 1 are full integers, 2 to 4 are bytes,
  // and position 5, charSet, is handled apart in the loop.
  int32_t* ints[] = {&font.height, &font.weight};
  uint8_t* bytes[] = {&font.italic, &font.underline, &font.strikeOut};
  // Only the numbers read are assigned: "Arial, 24, 700, 1" sets height 24, weight 700 and italic
  // 1, and leaves the rest. A charSet of 0 is skipped too, so the font keeps the one it had.
  for (size_t i = 0; i < n.size(); ++i) {
    if (i < 2) *ints[i] = n[i];
    else if (i < 5) *bytes[i - 2] = static_cast<uint8_t>(n[i]);
    else if (n[i] != 0) font.charSet = static_cast<uint8_t>(n[i]);
  }
}

SAppSettings::SAppSettings() {
  // The array has no initializer in the class, so it gets its values before the record can be
  // reached through AppSettings().
  std::copy(std::begin(kBDFDefaults), std::end(kBDFDefaults), BDFDefaults);
  // A later record leaves the installed one in place and has to be installed explicitly with
  // SetAppSettings.
  if (!plat::AppSettings()) plat::SetAppSettings(this);
  SetDefaults();
}

SAppSettings::~SAppSettings() {
  // The check keeps a copy, or a record that has since been replaced, from removing another
  // record's registration when it is destroyed.
  if (plat::AppSettings() == this) plat::SetAppSettings(nullptr);
}

void SAppSettings::SetDefaults() {
  // Put aside because resetting Editor below would also reset its font. The font is restored right
  // after that reset.
  plat::FontRecord font = Editor.LastTextFont;
  std::copy(std::begin(kBDFDefaults), std::end(kBDFDefaults), BDFDefaults);
  AutoTracer = {};
  Tracer = {};
  // Assigning {} builds a fresh block from the initializers in its declaration, so a default
  // changed there takes effect here too.
  General = {};
  Editor = {};
  Editor.LastTextFont = font;
  KVServer = {};
  Wacom = {};
  Pasting = {};
  Transparency = {};
  Colors = {};
  ImageImport = {};
  Autosplit = {};
}

void SAppSettings::Load() {
  // Comes before the profile check, so the font falls back to the default even without a profile,
  // while the other fields stay untouched. ParseTextFont then starts from known values for any
  // number the text lacks.
  Editor.LastTextFont = SEditorOptions::DefaultTextFont();
  const plat::Profile* profile = plat::AppProfile();
  if (!profile) return;
  if (auto font = profile->GetString("Editor", "LastTextFont")) ParseTextFont(*font, Editor.LastTextFont);
  // A missing version counts as 0 and stops here, and any version from 1 up is read. The font line
  // has to stay above this test to be loaded from such profiles.
  if (profile->GetInt("General", "OptionsVersion").value_or(0) < 1) return;

  Reader r(*profile);
  const char* s = "Pasting";
  r.Int(s, "Position", Pasting.Position);
  r.Int(s, "Size", Pasting.Size);
  r.Int(s, "Tool", Pasting.Tool);
  r.Int(s, "Color", Pasting.Color);
  r.Int(s, "AllowDepthSwitch", Pasting.AllowDepthSwitch);
  r.Int(s, "Method", Pasting.Method);
  r.Int(s, "Quality", Pasting.Quality);
  s = "Wacom";
  r.Int(s, "Transparency", Wacom.Transparency);
  r.Int(s, "Hardness", Wacom.Hardness);
  r.Int(s, "Diameter", Wacom.Diameter);
  r.Int(s, "Color", Wacom.Color);
  r.Int(s, "Palette", Wacom.Palette);
  s = "General";
  r.Text(s, "MultiPointSizes", General.MultiPointSizes);
  r.Int(s, "CreateAtStartup", General.CreateAtStartup);
  r.Int(s, "EnableToolTips", General.EnableToolTips);
  r.Int(s, "UndoLevels", General.UndoLevels);
  r.Int(s, "ColorMode", General.ColorMode);
  r.Int(s, "Quality", General.Quality);
  r.Int(s, "THR_Mode", General.THR_Mode);
  r.Int(s, "VerticalScaleBar", General.VerticalScaleBar);
  r.Int(s, "ImgConvertersMode", General.ImgConvertersMode);
  s = "ImageImport";
  SImageImportOptions& ii = ImageImport;
  r.Int(s, "AutoAssign", ii.AutoAssign);
  r.Int(s, "Replace", ii.Replace);
  r.Int(s, "SkipEmpty", ii.SkipEmpty);
  r.Text(s, "Prefix", ii.Prefix);
  r.Text(s, "Suffix", ii.Suffix);
  r.Text(s, "NameRange", ii.NameRange);
  r.Int(s, "NameIndexStartFrom", ii.NameIndexStartFrom);
  r.Int(s, "NameIndexNumericBase", ii.NameIndexNumericBase);
  r.Int(s, "NameIndexDigits", ii.NameIndexDigits);
  r.Int(s, "AssignMode", ii.AssignMode);
  r.Int(s, "StartUnicodesFrom", ii.StartUnicodesFrom);
  r.Int(s, "ShowCells", ii.ShowCells);
  r.Int(s, "ShowMask", ii.ShowMask);
  r.Int(s, "DontAskAgain", ii.DontAskAgain);
  r.Int(s, "AskEachTime", ii.AskEachTime);
  r.Int(s, "OutlineMode", ii.OutlineMode);
  r.Int(s, "MetricsGenerationMode", ii.MetricsGenerationMode);
  r.Int(s, "MetricsLSB", ii.MetricsLSB);
  r.Int(s, "MetricsRSB", ii.MetricsRSB);
  r.Int(s, "MetricsDontScaleBitmaps", ii.MetricsDontScaleBitmaps);
  s = "Autosplit";
  SAutosplitOptions& a = Autosplit;
  r.Int(s, "SkipNoise", a.SkipNoise);
  r.Int(s, "NoiseArea", a.NoiseArea);
  // There is a lower limit but no upper one, hence max and not Clamped: a stored 0 becomes 1.
  a.NoiseArea = std::max(a.NoiseArea, 1);
  r.Int(s, "SmartSplit", a.SmartSplit);
  r.Int(s, "MergeCells", a.MergeCells);
  r.Int(s, "MergeUnderlaying", a.MergeUnderlaying);
  r.Int(s, "IntersectionArea", a.IntersectionArea);
  r.Int(s, "UnderlayingArea", a.UnderlayingArea);
  r.Int(s, "CreateBaselines", a.CreateBaselines);
  r.Int(s, "AdjustScale", a.AdjustScale);
  r.Int(s, "Threshold", a.Threshold);
  r.Int(s, "ThrMode", a.ThrMode);
  r.Int(s, "ThrColor", a.ThrColor);
  r.Int(s, "Method", a.Method);
  s = "Editor";
  SEditorOptions& e = Editor;
  r.Int(s, "ShowGrid", e.ShowGrid);
  r.Clamped(s, "GridZoom", e.GridZoom, 2, 8);
  r.Int(s, "GlyphMetrics", e.GlyphMetrics);
  r.Int(s, "GlyphBaseline", e.GlyphBaseline);
  r.Int(s, "OnePixelWideLine", e.OnePixelWideLine);
  r.Int(s, "LeftBorder", e.LeftBorder);
  r.Int(s, "RightBorder", e.RightBorder);
  r.Int(s, "ShowOutline", e.ShowOutline);
  r.Int(s, "ShowNodes", e.ShowNodes);
  r.Int(s, "OutlineStyle", e.OutlineStyle);
  r.Int(s, "FitAscender", e.FitAscender);
  r.Int(s, "FitDescender", e.FitDescender);
  r.Text(s, "EncodingVector", e.EncodingVector);
  // An entry that is present but empty would overwrite the default through Text, so the name is
  // put back here.
  if (e.EncodingVector.empty()) e.EncodingVector = kDefaultEncodingVector;
  r.Int(s, "ColorTable", e.ColorTable);
  s = "KVServer";
  r.Int(s, "ActivateKV", KVServer.ActivateKV);
  r.Int(s, "ServerMode", KVServer.ServerMode);
  r.Int(s, "SaveKGX", KVServer.SaveKGX);
  r.Tracer("Tracer", Tracer, false);
  r.Tracer("AutoTracer", AutoTracer, true);
  // The current numbers, as text, are the fallback: with no entry they are parsed back unchanged,
  // whereas a stored text with too few numbers brings in the defaults.
  std::string bdf = FormatBDFDefaults(BDFDefaults);
  r.Text("BDF", "Defaults", bdf);
  ParseBDFDefaults(bdf, BDFDefaults);
  r.Int("Transparency", "Mode", Transparency.Mode);
  r.Int("Transparency", "Background", Transparency.Background);
  s = "Colors";
  r.Int(s, "Metrics", Colors.Metrics);
  r.Int(s, "Grids", Colors.Grids);
  r.Int(s, "Cell", Colors.Cell);
  r.Int(s, "SelCell", Colors.SelCell);
  r.Int(s, "Contour", Colors.Contour);
  r.Int(s, "CellMask", Colors.CellMask);
  r.Int("Transparency", "Size", Transparency.Size);
}

// Without a profile nothing is written and the caller is not told.
void SAppSettings::Save() const {
  plat::Profile* profile = plat::AppProfile();
  if (!profile) return;
  Writer w(*profile);
  // Load reads the blocks only if this entry is at least 1; without it, just the text font would
  // come back.
  w.Int("General", "OptionsVersion", 1);
  const char* s = "Pasting";
  w.Int(s, "Position", Pasting.Position);
  w.Int(s, "Size", Pasting.Size);
  w.Int(s, "Tool", Pasting.Tool);
  w.Int(s, "Color", Pasting.Color);
  w.Int(s, "AllowDepthSwitch", Pasting.AllowDepthSwitch);
  w.Int(s, "Method", Pasting.Method);
  w.Int(s, "Quality", Pasting.Quality);
  // These two are written apart from the other General entries, which follow the Wacom block.
  // Moving them changes the order of the output, though not what Load reads.
  w.Int("General", "VerticalScaleBar", General.VerticalScaleBar);
  w.Int("General", "ImgConvertersMode", General.ImgConvertersMode);
  s = "Wacom";
  w.Int(s, "Transparency", Wacom.Transparency);
  w.Int(s, "Hardness", Wacom.Hardness);
  w.Int(s, "Diameter", Wacom.Diameter);
  w.Int(s, "Color", Wacom.Color);
  w.Int(s, "Palette", Wacom.Palette);
  s = "General";
  w.Text(s, "MultiPointSizes", General.MultiPointSizes);
  w.Int(s, "CreateAtStartup", General.CreateAtStartup);
  w.Int(s, "EnableToolTips", General.EnableToolTips);
  w.Int(s, "UndoLevels", General.UndoLevels);
  w.Int(s, "ColorMode", General.ColorMode);
  w.Int(s, "Quality", General.Quality);
  w.Int(s, "THR_Mode", General.THR_Mode);
  s = "Editor";
  const SEditorOptions& e = Editor;
  w.Int(s, "ShowGrid", e.ShowGrid);
  w.Int(s, "GridZoom", e.GridZoom);
  // The one Editor value Load takes before it looks at the version.
  w.Text(s, "LastTextFont", FormatTextFont(e.LastTextFont));
  w.Int(s, "OnePixelWideLine", e.OnePixelWideLine);
  w.Int(s, "GlyphMetrics", e.GlyphMetrics);
  w.Int(s, "GlyphBaseline", e.GlyphBaseline);
  w.Int(s, "LeftBorder", e.LeftBorder);
  w.Int(s, "RightBorder", e.RightBorder);
  w.Int(s, "ShowOutline", e.ShowOutline);
  w.Int(s, "ShowNodes", e.ShowNodes);
  w.Int(s, "OutlineStyle", e.OutlineStyle);
  w.Int(s, "FitAscender", e.FitAscender);
  w.Int(s, "FitDescender", e.FitDescender);
  s = "ImageImport";
  const SImageImportOptions& ii = ImageImport;
  w.Int(s, "AutoAssign", ii.AutoAssign);
  w.Int(s, "Replace", ii.Replace);
  w.Int(s, "SkipEmpty", ii.SkipEmpty);
  w.Int(s, "ShowCells", ii.ShowCells);
  w.Int(s, "ShowMask", ii.ShowMask);
  w.Text(s, "Prefix", ii.Prefix);
  w.Text(s, "Suffix", ii.Suffix);
  w.Text(s, "NameRange", ii.NameRange);
  w.Int(s, "NameIndexStartFrom", ii.NameIndexStartFrom);
  w.Int(s, "NameIndexNumericBase", ii.NameIndexNumericBase);
  w.Int(s, "NameIndexDigits", ii.NameIndexDigits);
  w.Int(s, "AssignMode", ii.AssignMode);
  w.Int(s, "StartUnicodesFrom", ii.StartUnicodesFrom);
  w.Int(s, "DontAskAgain", ii.DontAskAgain);
  w.Int(s, "AskEachTime", ii.AskEachTime);
  w.Int(s, "OutlineMode", ii.OutlineMode);
  w.Int(s, "MetricsGenerationMode", ii.MetricsGenerationMode);
  w.Int(s, "MetricsLSB", ii.MetricsLSB);
  w.Int(s, "MetricsRSB", ii.MetricsRSB);
  w.Int(s, "MetricsDontScaleBitmaps", ii.MetricsDontScaleBitmaps);
  s = "Autosplit";
  const SAutosplitOptions& a = Autosplit;
  w.Int(s, "SkipNoise", a.SkipNoise);
  w.Int(s, "NoiseArea", a.NoiseArea);
  w.Int(s, "SmartSplit", a.SmartSplit);
  w.Int(s, "MergeCells", a.MergeCells);
  w.Int(s, "MergeUnderlaying", a.MergeUnderlaying);
  w.Int(s, "IntersectionArea", a.IntersectionArea);
  w.Int(s, "UnderlayingArea", a.UnderlayingArea);
  w.Int(s, "CreateBaselines", a.CreateBaselines);
  w.Int(s, "AdjustScale", a.AdjustScale);
  w.Int(s, "Threshold", a.Threshold);
  w.Int(s, "ThrMode", a.ThrMode);
  w.Int(s, "ThrColor", a.ThrColor);
  w.Int(s, "Method", a.Method);
  s = "KVServer";
  w.Int(s, "ActivateKV", KVServer.ActivateKV);
  w.Int(s, "ServerMode", KVServer.ServerMode);
  w.Int(s, "SaveKGX", KVServer.SaveKGX);
  // The flags must match the wanted order for each section: PresetMode sits after CurveFit in
  // "Tracer" and at the end in "AutoTracer".
  w.Tracer("Tracer", Tracer, false);
  w.Tracer("AutoTracer", AutoTracer, true);
  w.Text("BDF", "Defaults", FormatBDFDefaults(BDFDefaults));
  // The last two Editor values come after the BDF text, so the section is named in full because s
  // holds another one by now.
  w.Text("Editor", "EncodingVector", e.EncodingVector);
  w.Int("Editor", "ColorTable", e.ColorTable);
  s = "Transparency";
  w.Int(s, "Mode", Transparency.Mode);
  w.Int(s, "Background", Transparency.Background);
  w.Int(s, "Size", Transparency.Size);
  s = "Colors";
  w.Int(s, "Metrics", Colors.Metrics);
  w.Int(s, "Grids", Colors.Grids);
  w.Int(s, "Cell", Colors.Cell);
  w.Int(s, "SelCell", Colors.SelCell);
  w.Int(s, "Contour", Colors.Contour);
  w.Int(s, "CellMask", Colors.CellMask);
}
