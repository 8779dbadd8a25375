// Side bearings, advance widths and kerning pairs from a Type 1 metrics file (AFM or PFM)
// applied to the glyphs of a bitmap font with the same names. The file is read through a
// metrics reader the outline font files install.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bitmapfont/actions/font_action.h"

// What the import reads of a metrics file, in the file's units.
struct SCharMetricsData {
  std::string name;
  int16_t left = 0, bottom = 0, right = 0, top = 0;
  int32_t width = 0;
  std::vector<std::pair<int32_t, int32_t>> kerning;  // (right character index, value)
};

struct SMetricsFileData {
  uint16_t unitsPerEm = 1000;
  std::vector<SCharMetricsData> characters;
  // The character of the name; -1 for none.
  int32_t FindCharMetrics(const char* name) const;
};

inline constexpr int32_t kMetricsAfm = 1;
inline constexpr int32_t kMetricsPfm = 2;

class CMetricsReader {
public:
  virtual ~CMetricsReader() = default;
  // Reads the file of the kind (kMetricsAfm, kMetricsPfm); 0 on success.
  virtual int32_t Read(const std::string& path, int32_t kind, SMetricsFileData& out) = 0;
};

CMetricsReader* GetMetricsReader();
CMetricsReader* SetMetricsReader(CMetricsReader* reader);  // returns the previous one

// Option bits of the import.
inline constexpr uint16_t kMetricsAlways = 0x01;
inline constexpr uint16_t kMetricsWhenNarrower = 0x02;
inline constexpr uint16_t kMetricsWhenWider = 0x04;
inline constexpr uint16_t kMetricsWithinTolerance = 0x08;
inline constexpr uint16_t kMetricsReplaceKerning = 0x10;
inline constexpr uint16_t kMetricsAddKerning = 0x20;

class CFontMetricsImportAction : public CFontAction {
public:
  CFontMetricsImportAction(int32_t kind, CBmpFont* font);
  ~CFontMetricsImportAction() override;

  bool IsApplicable(int32_t) override { return true; }
  bool ApplyToGlyph(CGlyph* glyph) override;
  bool RepeatsGlyphs() override { return false; }
  // The metrics file dialog.
  bool AskParameters() override;
  bool AskTarget() override { return true; }
  // Reads the file and asks for the import options.
  bool Prepare() override;
  // Matches glyphs and characters by name.
  void Begin() override;
  bool TransformGlyph(bool done) override;
  CBmpFont* GetResult() override;
  void BeforeLoopHook() override {}

  // The last path chosen since the program started.
  static std::string& LastPath();

private:
  std::unique_ptr<SMetricsFileData> metrics_;
  std::string path_;
  int32_t fileType_ = 0;
  double unitsFactor_ = 1;
  double pixelFactor_ = 1;
  std::vector<int32_t> glyphToMetrics_;
  std::vector<int32_t> metricsToGlyph_;
  uint16_t options_ = 0;
  double tolerance_ = 0.1;
};
