/*
 * Chooses paths and formats for a font's metrics and leaves the parsing and most of the formatting
 * to the AFM, INF, PFM and MMM code. Writing picks a set of weights, builds a FONTMETRICS from the
 * font under them and gives that to each writer. Loading goes the other way: a reader fills an
 * empty FONTMETRICS, and Apply puts it into the font only after the reader succeeded. MMM files
 * skip FONTMETRICS and work on the FONT itself. AmfmText builds the master metrics text in memory,
 * and WriteAmfm saves it with an AFM for each master.
 */
#include "fontfiles/metrics/metrics_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <sstream>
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

// A font without a design counts as one master, so a result of 2 or more also means that
// font.design is set.
int32_t MasterCount(const FONT& font) { return font.design ? font.design->MasterCount() : 1; }

const char* FontPath(const FONT& font, const char* path) { return Set(path) ? path : font.filePath; }

// folder/base + extension
std::string Beside(const fs::path& file, const char* extension, const char* subfolder = nullptr) {
  // The stem drops just the last extension: "fonts/Fam.pfb" with ".afm" and "pfm" gives
  // "fonts/pfm/Fam.afm".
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

// The menu and Apple names are set to null first, so ApplyMetrics does not meet the old ones. The
// callers come here only with metrics that were read in full.
int32_t Apply(FONT& font, const FONTMETRICS& metrics, int32_t mode) {
  AssignString(&font.info.menuName, nullptr);
  AssignString(&font.info.appleName, nullptr);
  font.ApplyMetrics(&metrics, 0x110, 0.1, mode);
  return 0;
}

}  // namespace

int32_t WriteMetricsFiles(FONT& font, const char* path, int32_t flags, int32_t master) {
  // The requests for files sit above the low 16 bits, so 0x1003, which holds options alone, ends
  // here with -1.
  if (!(flags & ~0xFFFF)) return -1;
  const char* where = FontPath(font, path);
  if (!Set(where)) return -1;
  const fs::path file(where);
  const int32_t masters = MasterCount(font);
  // For a multiple-master font the MMM stands in for the whole set: without 0x40000, neither the
  // PFM and AFM bits nor master are looked at.
  if (masters >= 2 && !(flags & 0x40000)) return WriteMmm(font, Beside(file, ".mmm"));

  std::string menu = MenuNameOf(font.info);
  std::string name = metrics_writing::PostScriptName(font.info);
  MASTERWEIGHTS weights;
  if (master < 0) {
    weights.Assign(&font.weights);
    // At the current weights the font is an instance of its design, so both names are remade from
    // those weights. With a master chosen by number the plain names stay.
    if (masters > 1 && font.design) {
      menu = font.design->MakeInstanceName(menu.c_str(), weights, "_");
      name = font.design->MakeInstanceName(name.c_str(), weights, "_");
    }
  } else {
    weights.Init(masters);
    weights.SelectMaster(master);
  }
  FONTMETRICS metrics(&font, &weights, 0);
  // The names go into the metrics, which the writers below are given, and the font keeps its own.
  AssignString(&metrics.info.menuName, menu.c_str());
  AssignString(&metrics.info.fontName, name.c_str());

  int32_t result = 0;
  // Remembers the first failure for the caller but hands back the latest result, so that the INF
  // can depend on its AFM. A failed AFM does not stop the PFM from being tried.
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
  // A path, given or the font's own, has to be there, although just the files named by afm, pfm
  // and inf are opened.
  if (!Set(FontPath(font, path))) return -1;
  if (MasterCount(font) >= 2 && mode < 0) {
    // Parts 9 is 8 + 1: the header fields and vertical metrics, then kerning and instances.
    // Advances (2) and axes (4) stay as the font has them.
    if (Set(afm)) return ReadMmm(font, afm, 9);
    if (!Set(pfm)) return -1;
  }
  // A multiple-master font that was given only a PFM also arrives here with mode below 0, and the
  // PFM goes into master 0.
  if (mode < 0) mode = 0;
  if (!Set(afm) && !Set(pfm)) return -1;
  FONTMETRICS metrics;
  if (Set(afm)) {
    if (const int32_t r = ReadAfm(metrics, afm)) return r;
    if (Set(inf))
      if (const int32_t r = metrics.info.ReadInfFile(inf)) return r;
  } else {
    // A PFM lists its widths by character code and has no glyph names, so the encoding must be in
    // place before the file is read.
    metrics.encoding.CopyFrom(font.encoding.get());
    if (const int32_t r = ReadPfm(metrics, pfm)) return r;
  }
  return Apply(font, metrics, mode);
}

int32_t LoadMetricsByName(FONT& font, const char* path, int32_t mode) {
  const char* where = FontPath(font, path);
  if (!Set(where)) return -1;
  const fs::path file(where);
  // For "fonts/Fam.pfb" this tries "fonts/Fam.mmm" and then "fonts/pfm/Fam.mmm". When neither
  // exists, the search goes on with the single-master files and master 0.
  if (MasterCount(font) >= 2 && mode < 0)
    for (const char* subfolder : {static_cast<const char*>(nullptr), "pfm"})
      if (const std::string mmm = Beside(file, ".mmm", subfolder); plat::PathExists(mmm)) return ReadMmm(font, mmm, 9);
  if (mode < 0) mode = 0;
  struct Candidate {
    const char* extension;
    const char* subfolder;
  };
  // The order decides: files beside the font come before those in the subfolder, and in each
  // folder the AFM comes before the PFM.
  for (const Candidate& c : {Candidate{".afm", nullptr}, Candidate{".pfm", nullptr}, Candidate{".afm", "pfm"},
                             Candidate{".pfm", "pfm"}}) {
    const std::string found = Beside(file, c.extension, c.subfolder);
    if (!plat::PathExists(found)) continue;
    FONTMETRICS metrics;
    // The character after the dot tells the two formats apart: 'p' for ".pfm", 'a' for ".afm".
    if (c.extension[1] == 'p') {
      metrics.encoding.CopyFrom(font.encoding.get());
      // The first file found settles the matter. If it cannot be read, its error is returned and
      // the later candidates are not tried.
      if (const int32_t r = ReadPfm(metrics, found)) return r;
    } else {
      if (const int32_t r = ReadAfm(metrics, found)) return r;
      // The INF is looked for in the folder where the AFM was found, so the two come from the same
      // set. A missing INF is no error.
      const std::string inf = Beside(file, ".inf", c.subfolder);
      if (plat::PathExists(inf))
        if (const int32_t r = metrics.info.ReadInfFile(inf)) return r;
    }
    return Apply(font, metrics, mode);
  }
  return -1;
}

namespace {

std::string Format(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::string AmfmText(FONT& font, int32_t flags) {
  const FONTINFO& info = font.info;
  MMDESIGN* d = font.design.get();
  // Without a design the text still comes out, with one master and no axes, so uses of d below are
  // guarded by a test or by a loop over axes.
  const int32_t masters = MasterCount(font);
  const int32_t axes = d ? d->AxisCount() : 0;
  std::ostringstream out;
  // The classic locale keeps digit grouping out of the integers, so 1000 is not written as
  // "1,000".
  out.imbue(std::locale::classic());
  const char* eol = "\r\n";
  out << "StartMasterFontMetrics 4.1" << eol;
  WriteAfmNameLines(out, info);
  const char* family = metrics_writing::FamilyName(info);
  out << "Weight " << (d && d->FindAxis("weight") >= 0 ? "All" : Set(info.weightName) ? info.weightName : "Roman") << eol;
  if (Set(info.copyright)) out << "Notice " << info.copyright << eol;
  if (Set(info.version)) out << "Version " << info.version << eol;
  out << "IsFixedPitch " << (info.isFixedPitch ? "true" : "false") << eol;

  // The figures that follow are those of the font at its current weights, not of a particular
  // master.
  FONTMETRICS metrics(&font, &font.weights, 0);
  const MASTERINFO& mi = metrics.master;
  out << "ItalicAngle " << Format("%.2f", metrics.info.italicAngle) << eol;
  out << "FontBBox " << mi.bbox.xMin << ' ' << mi.bbox.yMin << ' ' << mi.bbox.xMax << ' ' << mi.bbox.yMax << eol;
  out << "Ascender " << mi.ascender << eol << "Descender " << mi.descender << eol << "XHeight " << mi.xHeight << eol
      << "CapHeight " << mi.capHeight << eol << "UnderlinePosition " << metrics.info.underlinePosition << eol
      << "UnderlineThickness " << metrics.info.underlineThickness << eol;
  const int32_t choice = flags & 3;
  // Choice 1 asks for the standard scheme, and 2 takes it only when the font's encoding mode is 1
  // or 2. Character sets 2 and 200 rule it out in both cases.
  const bool standard = (choice == 1 || (choice == 2 && (font.encodingMode == 1 || font.encodingMode == 2))) &&
                        info.windowsCharSet != 2 && info.windowsCharSet != 200;
  out << "EncodingScheme " << (standard ? "AdobeStandardEncoding" : "FontSpecific") << eol;
  out << "Masters " << masters << eol << "Axes " << axes << eol;

  auto weightVector = [&](const MASTERWEIGHTS& w) {
    std::string s = "WeightVector [";
    // A vector shorter than the master count repeats its first weight for the rest, which keeps
    // the index inside it. Weights 0.25 and 0.75 give "WeightVector [0.2500 0.7500 ]".
    for (int32_t m = 0; m < masters; ++m) s += Format("%.4f ", w.x[m < w.count ? m : 0]);
    return s + "]";
  };
  out << weightVector(font.weights) << eol;
  out << "BlendDesignPositions [";
  // The test of d is needed because masters is 1 even when there is no design.
  for (int32_t m = 0; m < masters && d; ++m) {
    out << '[';
    for (int32_t a = 0; a < axes; ++a) out << Format("%.4f ", d->masters[m].coordinates[a]);
    out << ']';
  }
  out << ']' << eol << "BlendDesignMap [";
  for (int32_t a = 0; a < axes; ++a) {
    out << '[';
    // The stored count is clamped, so the loop reads no more than kMaxDesignPoints points whatever
    // the count says.
    for (int32_t p = 0; p < std::clamp(d->designMapCounts[a], 0, MMDESIGN::kMaxDesignPoints); ++p)
      out << '[' << Format("%.2f ", d->designMaps[a][p].design) << Format("%.2f ", d->designMaps[a][p].normal) << ']';
    out << ']';
  }
  out << ']' << eol << "BlendAxisTypes [";
  for (int32_t a = 0; a < axes; ++a) out << '/' << d->Axis(a)->name << ' ';
  out << ']' << eol;
  for (int32_t a = 0; a < axes; ++a)
    out << "StartAxis" << eol << "AxisLabel " << d->Axis(a)->name << eol << "AxisType " << d->Axis(a)->label << eol
        << "EndAxis" << eol;
  out << "StartPrimaryFonts " << font.instances.Count() << eol;
  for (int32_t i = 0; i < font.instances.Count(); ++i) {
    out << "PC ";
    for (int32_t a = 0; a < axes; ++a) out << Format("%.1f", font.instances.Data()[i].coordinates[a]) << ' ';
    out << "; ";
  }
  out << "EndPrimaryFonts" << eol;
  // Each block describes one master by the weight vector that selects it, and its names are made
  // from the same weights. The character metrics go into the separate AFM files.
  for (int32_t m = 0; m < masters; ++m) {
    MASTERWEIGHTS w;
    w.Init(masters);
    w.SelectMaster(m);
    out << "StartMaster" << eol << weightVector(w) << eol;
    if (Set(info.fontName) && d) out << "FontName " << d->MakeInstanceName(info.fontName, w, "_") << eol;
    if (Set(info.fullName) && d) out << "FullName " << d->MakeInstanceName(info.fullName, w, " ") << eol;
    if (family) out << "FamilyName " << family << eol;
    out << "EndMaster" << eol;
  }
  out << "EndMasterFontMetrics" << eol;
  return out.str();
}

int32_t WriteAmfm(FONT& font, const std::string& path, int32_t flags) {
  // A failure here does not end the work: the AFM files are still tried, and the first nonzero
  // result is the one returned.
  int32_t result = metrics_writing::WriteWhole(path, AmfmText(font, flags));
  const fs::path file(path);
  std::string stem = file.stem().string();
  // A stem of fewer than two characters becomes empty, so "X.amfm" leads to "00.afm".
  stem.resize(stem.size() >= 2 ? stem.size() - 2 : 0);
  const int32_t masters = MasterCount(font);
  for (int32_t m = 0; m < masters; ++m) {
    MASTERWEIGHTS w;
    w.Init(masters);
    w.SelectMaster(m);
    FONTMETRICS metrics(&font, &w, 1);
    char number[16];
    // At least two digits, so master 3 gives "03"; a stem "FamMM" then makes "Fam03.afm".
    std::snprintf(number, sizeof number, "%.2d", m);
    const int32_t r = WriteAfm(metrics, (file.parent_path() / (stem + number + ".afm")).string(), flags);
    if (result == 0) result = r;
  }
  return result;
}
