#include "fontfiles/metrics/metrics_files.h"

#include <filesystem>
#include <string>

#include "engine/core/cstrings.h"
#include "fontfiles/metrics/afm_reader.h"
#include "fontfiles/metrics/afm_writer.h"
#include "fontfiles/metrics/metrics_writing.h"
#include "fontfiles/metrics/mmm.h"
#include "fontfiles/metrics/pfm.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_metrics.h"
#include "outlinefont/records/mm_design.h"
#include "platform/core/file.h"

namespace fs = std::filesystem;

namespace {

bool Set(const char* s) { return s && *s; }

int32_t MasterCount(const FONT& font) { return font.design ? font.design->MasterCount() : 1; }

const char* FontPath(const FONT& font, const char* path) { return Set(path) ? path : font.filePath; }

// folder/base + extension
std::string Beside(const fs::path& file, const char* extension, const char* subfolder = nullptr) {
  fs::path folder = file.parent_path();
  if (subfolder) folder /= subfolder;
  return (folder / (file.stem().string() + extension)).string();
}

std::string MenuNameOf(const FONTINFO& info) {
  for (const char* s : {static_cast<const char*>(info.menuName), metrics_writing::FamilyName(info),
                        static_cast<const char*>(info.fontName)})
    if (Set(s)) return s;
  return "Untitled";
}

int32_t Apply(FONT& font, const FONTMETRICS& metrics, int32_t mode) {
  AssignString(&font.info.menuName, nullptr);
  AssignString(&font.info.appleName, nullptr);
  font.ApplyMetrics(&metrics, 0x110, 0.1, mode);
  return 0;
}

}  // namespace

int32_t WriteMetricsFiles(FONT& font, const char* path, int32_t flags, int32_t master) {
  if (!(flags & ~0xFFFF)) return -1;
  const char* where = FontPath(font, path);
  if (!Set(where)) return -1;
  const fs::path file(where);
  const int32_t masters = MasterCount(font);
  if (masters >= 2 && !(flags & 0x40000)) return WriteMmm(font, Beside(file, ".mmm"));

  std::string menu = MenuNameOf(font.info);
  std::string name = metrics_writing::PostScriptName(font.info);
  MASTERWEIGHTS weights;
  if (master < 0) {
    weights.Assign(&font.weights);
    if (masters > 1 && font.design) {
      menu = font.design->MakeInstanceName(menu.c_str(), weights, "_");
      name = font.design->MakeInstanceName(name.c_str(), weights, "_");
    }
  } else {
    weights.Init(masters);
    weights.SelectMaster(master);
  }
  FONTMETRICS metrics(&font, &weights, 0);
  AssignString(&metrics.info.menuName, menu.c_str());
  AssignString(&metrics.info.fontName, name.c_str());

  int32_t result = 0;
  auto keep = [&](int32_t r) {
    if (result == 0) result = r;
    return r;
  };
  if (flags & 0x20000)
    if (keep(WriteAfm(metrics, Beside(file, ".afm"), flags)) == 0) keep(WriteInf(metrics, Beside(file, ".inf"), flags));
  if (flags & 0x10000) keep(WritePfm(metrics, Beside(file, ".pfm"), flags, &font));
  return result;
}

int32_t LoadMetricsFiles(FONT& font, const char* path, const char* afm, const char* pfm, const char* inf,
                         int32_t mode) {
  if (!Set(FontPath(font, path))) return -1;
  if (MasterCount(font) >= 2 && mode < 0) {
    if (Set(afm)) return ReadMmm(font, afm, 9);
    if (!Set(pfm)) return -1;
  }
  if (mode < 0) mode = 0;
  if (!Set(afm) && !Set(pfm)) return -1;
  FONTMETRICS metrics;
  if (Set(afm)) {
    if (const int32_t r = ReadAfm(metrics, afm)) return r;
    if (Set(inf))
      if (const int32_t r = metrics.info.ReadInfFile(inf)) return r;
  } else {
    metrics.encoding.CopyFrom(font.encoding.get());
    if (const int32_t r = ReadPfm(metrics, pfm)) return r;
  }
  return Apply(font, metrics, mode);
}

int32_t LoadMetricsByName(FONT& font, const char* path, int32_t mode) {
  const char* where = FontPath(font, path);
  if (!Set(where)) return -1;
  const fs::path file(where);
  if (MasterCount(font) >= 2 && mode < 0)
    for (const char* subfolder : {static_cast<const char*>(nullptr), "pfm"})
      if (const std::string mmm = Beside(file, ".mmm", subfolder); plat::PathExists(mmm)) return ReadMmm(font, mmm, 9);
  if (mode < 0) mode = 0;
  struct Candidate {
    const char* extension;
    const char* subfolder;
  };
  for (const Candidate& c : {Candidate{".afm", nullptr}, Candidate{".pfm", nullptr}, Candidate{".afm", "pfm"},
                             Candidate{".pfm", "pfm"}}) {
    const std::string found = Beside(file, c.extension, c.subfolder);
    if (!plat::PathExists(found)) continue;
    FONTMETRICS metrics;
    if (c.extension[1] == 'p') {
      metrics.encoding.CopyFrom(font.encoding.get());
      if (const int32_t r = ReadPfm(metrics, found)) return r;
    } else {
      if (const int32_t r = ReadAfm(metrics, found)) return r;
      const std::string inf = Beside(file, ".inf", c.subfolder);
      if (plat::PathExists(inf))
        if (const int32_t r = metrics.info.ReadInfFile(inf)) return r;
    }
    return Apply(font, metrics, mode);
  }
  return -1;
}
