// A small font's metrics for the writers' tests, and files in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cstrings.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/tables/encoding.h"
#include "test_support.h"

namespace metricstest {

// "A" (600) at 65 and "V" (650) at 86 of a font-specific encoding, a ".notdef" without a
// code, pairs A V -80 and V A -70; an italic of weight 400.
inline std::unique_ptr<FONTMETRICS> DemoMetrics() {
  auto m = std::make_unique<FONTMETRICS>();
  m->encodingId = 0;
  m->encoding.Clear();
  m->encoding.SetName(65, "A");
  m->encoding.SetName(86, "V");
  FONTINFO& info = m->info;
  AssignString(&info.copyright, "Copyright 2026 Example Foundry.");
  AssignString(&info.notice, "2026 Example Foundry");
  AssignString(&info.fontName, "Demo-Regular");
  AssignString(&info.fullName, "Demo Regular");
  AssignString(&info.familyName, "Demo");
  AssignString(&info.weightName, "Regular");
  AssignString(&info.version, "001.000");
  info.weightClass = 400;
  info.styleFlags = 1;
  info.isFixedPitch = 0;
  info.italicAngle = -12;
  info.underlinePosition = -100;
  info.underlineThickness = 50;
  info.windowsCharSet = 0;
  info.infoIndex3 = 2;
  MASTERINFO& mi = m->master;
  mi.bbox = SHORTRECT{-10, -250, 700, 900};
  mi.avgWidth = 600;
  mi.maxWidth = 650;
  mi.ascender = 750;
  mi.descender = -250;
  mi.xHeight = 500;
  mi.capHeight = 700;
  const int32_t a = m->AddCharacter("A", 600), v = m->AddCharacter("V", 650);
  m->AddCharacter(".notdef", 250);
  m->Character(a)->bounds = SHORTRECT{0, 0, 600, 700};
  m->Character(v)->bounds = SHORTRECT{-10, 0, 660, 700};
  m->Character(a)->kerning.Set(v, -80);
  m->Character(v)->kerning.Set(a, -70);
  return m;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const std::filesystem::path kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// The URW AFMs that have their font (".t1") beside them; none without fonts-urw-base35.
inline std::vector<std::filesystem::path> UrwAfms() {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::exists(kUrwFolder / "NimbusSans-Regular.afm")) return out;
  for (const auto& e : std::filesystem::directory_iterator(kUrwFolder))
    if (e.path().extension() == ".afm" && std::filesystem::exists(std::filesystem::path(e.path()).replace_extension(".t1")))
      out.push_back(e.path());
  return out;
}

// A record starts from the catalogue's encoding 1. These tests read files into records with
// placeholders there, as an empty catalogue gives, whatever the tests before them scanned.
class MetricsFiles : public ::testing::Test {
protected:
  MetricsFiles() { ResetEncodingList(); }
  ~MetricsFiles() override { ResetEncodingList(); }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  lumitest::TempDir dir_;
};

}  // namespace metricstest
