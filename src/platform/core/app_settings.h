// The program's settings record: every user option in one plain record of blocks, loaded from
// the application's profile at start-up and saved at exit and when the options are applied.
// Views, tools, actions and dialogs of every layer read their block through AppSettings();
// the shell owns the record and installs it, tests install a ScopedAppSettings.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/stored_records.h"
#include "platform/core/trace_options.h"

// Separation of an image into cells (section "Autosplit").
struct SAutosplitOptions {
  int32_t SmartSplit = 1;
  int32_t SkipNoise = 1;
  int32_t NoiseArea = 16;  // at least 1
  int32_t MergeCells = 1;
  int32_t IntersectionArea = 50;
  int32_t MergeUnderlaying = 1;
  int32_t UnderlayingArea = 50;
  int32_t CreateBaselines = 1;
  int32_t Method = 4;
  int32_t Threshold = 50;
  int32_t ThrMode = 1;
  int32_t ThrColor = 0;
  int32_t AdjustScale = 0;

  friend bool operator==(const SAutosplitOptions&, const SAutosplitOptions&) = default;
};

struct SGeneralOptions {
  std::string MultiPointSizes = "9 12 18";
  int32_t CreateAtStartup = 0;
  int32_t EnableToolTips = 1;
  int32_t UndoLevels = 101;
  int32_t ColorMode = 1;
  int32_t Quality = 2;
  int32_t THR_Mode = 0;
  int32_t VerticalScaleBar = 0;
  int32_t ImgConvertersMode = 0;

  friend bool operator==(const SGeneralOptions&, const SGeneralOptions&) = default;
};

inline constexpr char kDefaultEncodingVector[] = "MS Windows 1252 Western (ANSI)";

struct SEditorOptions {
  int32_t ShowGrid = 1;
  int32_t GridZoom = 5;  // 2..8
  int32_t OnePixelWideLine = 1;
  int32_t GlyphMetrics = 1;
  int32_t GlyphBaseline = 1;
  plat::FontRecord LastTextFont = DefaultTextFont();
  int32_t LeftBorder = 0;
  int32_t RightBorder = 1;
  int32_t ColorTable = 0;
  std::string EncodingVector = kDefaultEncodingVector;
  int32_t ShowOutline = 1;
  int32_t ShowNodes = 0;
  int32_t OutlineStyle = 1;
  int32_t FitAscender = 85;
  int32_t FitDescender = -25;

  // Height 24, proof quality, face "Arial", every other field 0.
  static plat::FontRecord DefaultTextFont();

  friend bool operator==(const SEditorOptions&, const SEditorOptions&) = default;
};

// The outline editor's link.
struct SKVServerOptions {
  int32_t ServerMode = 0;
  int32_t ActivateKV = 1;
  int32_t SaveKGX = 0;

  friend bool operator==(const SKVServerOptions&, const SKVServerOptions&) = default;
};

// What follows the pen of a tablet.
struct SWacomOptions {
  int32_t Transparency = 1;
  int32_t Hardness = 1;
  int32_t Diameter = 1;
  int32_t Color = 0;
  int32_t Palette = 1;

  friend bool operator==(const SWacomOptions&, const SWacomOptions&) = default;
};

struct SPastingOptions {
  int32_t Position = 0;
  int32_t Size = 0;
  int32_t Tool = 0;
  int32_t Color = 0;
  int32_t AllowDepthSwitch = 1;
  int32_t Method = 0;
  int32_t Quality = 10;

  friend bool operator==(const SPastingOptions&, const SPastingOptions&) = default;
};

// How transparent pixels are shown. Colours are 0x00BBGGRR.
struct STransparencyOptions {
  int32_t Mode = 1;
  int32_t Background = 0xFFFFFF;
  int32_t Size = 2;

  friend bool operator==(const STransparencyOptions&, const STransparencyOptions&) = default;
};

struct SColorsOptions {
  int32_t Metrics = 0x8C8C8C;
  int32_t Grids = 0xF0CAA6;
  int32_t Contour = 0xAF;
  int32_t Cell = 0xFF0000;
  int32_t SelCell = 0xFF;
  int32_t CellMask = 0xAF00;

  friend bool operator==(const SColorsOptions&, const SColorsOptions&) = default;
};

// Placing cells into a font.
struct SImageImportOptions {
  int32_t AutoAssign = 1;
  int32_t SkipEmpty = 0;
  int32_t unstored = 0;  // kept at 0 and copied with the record
  int32_t Replace = 0;
  int32_t DontAskAgain = 0;
  int32_t AskEachTime = 1;
  int32_t OutlineMode = 0;
  std::string Prefix = "uni";
  std::string Suffix;
  std::string NameRange;
  int32_t NameIndexStartFrom = 1;
  int32_t NameIndexNumericBase = 3;
  int32_t NameIndexDigits = 4;
  int32_t AssignMode = 2;
  int32_t StartUnicodesFrom = 65;
  int32_t ShowCells = 1;
  int32_t ShowMask = 1;
  int32_t MetricsGenerationMode = 0;
  int32_t MetricsLSB = 0;
  int32_t MetricsRSB = 0;
  int32_t MetricsDontScaleBitmaps = 0;

  friend bool operator==(const SImageImportOptions&, const SImageImportOptions&) = default;
};

inline constexpr int32_t kBDFDefaults[11] = {1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0};

struct SAppSettings {
  // Registers itself as the record AppSettings() answers when none is installed yet.
  SAppSettings();
  ~SAppSettings();  // unregisters itself
  // Copies (the Options dialog works on one) never register.
  SAppSettings(const SAppSettings& other) = default;
  SAppSettings& operator=(const SAppSettings& other) = default;

  // Every default, LastTextFont apart.
  void SetDefaults();
  // Reads the profile (AppProfile()); a profile without "OptionsVersion" 1 gives only the
  // text font. Missing values keep the fields as they are.
  void Load();
  // Writes every stored value, "OptionsVersion" first, in the order the options export
  // file follows.
  void Save() const;

  int32_t reserved[3] = {};  // kept at 0 and copied with the record
  int32_t BDFDefaults[11];
  TRACEOPTIONS AutoTracer;
  TRACEOPTIONS Tracer;
  SGeneralOptions General;
  SEditorOptions Editor;
  SKVServerOptions KVServer;
  std::string linkText;  // filled and read by the outline editor's link; not stored
  SWacomOptions Wacom;
  std::string secondText;  // copied with the record; not stored
  SPastingOptions Pasting;
  STransparencyOptions Transparency;
  SColorsOptions Colors;
  SImageImportOptions ImageImport;
  SAutosplitOptions Autosplit;

  friend bool operator==(const SAppSettings&, const SAppSettings&) = default;
};

// The text records of two stored values, exposed for the options export and for tests.
std::string FormatBDFDefaults(const int32_t (&values)[11]);
// Fewer than eleven numbers (or an empty text) restore every default.
void ParseBDFDefaults(const std::string& text, int32_t (&values)[11]);
std::string FormatTextFont(const plat::FontRecord& font);
// A text without a comma, or starting with one, leaves the font unchanged; numbers not read
// keep their fields.
void ParseTextFont(const std::string& text, plat::FontRecord& font);

namespace plat {

// The installed settings record; the first one constructed registers itself when none is.
SAppSettings* AppSettings();
SAppSettings* SetAppSettings(SAppSettings* settings);  // returns the previous one

// A record with the defaults, installed for its lifetime (tests, and code run without a shell).
class ScopedAppSettings {
public:
  ScopedAppSettings() { SetAppSettings(&settings_); }
  ~ScopedAppSettings() { SetAppSettings(previous_); }
  ScopedAppSettings(const ScopedAppSettings&) = delete;
  ScopedAppSettings& operator=(const ScopedAppSettings&) = delete;
  SAppSettings& operator*() { return settings_; }
  SAppSettings* operator->() { return &settings_; }

private:
  SAppSettings* previous_ = AppSettings();  // taken before the record below registers
  SAppSettings settings_;
};

}  // namespace plat
