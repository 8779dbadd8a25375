// A whole sfnt font read into the outline font: the outline readers first, then the
// variation tables, then the layout tables into the layout data, from which the font gets its
// named classes, feature texts and kerning.
#include "opentype/aat_kern.h"
#include "opentype/cff_reader.h"
#include "opentype/ot_data.h"
#include "opentype/ot_gdef.h"
#include "opentype/ot_kern_feature.h"
#include "opentype/ot_variations.h"
#include "opentype/sfnt/otf_font.h"

#include "engine/core/engine_prefs.h"
#include "engine/glyph/glyph.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "truetype/import/tt_importer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCffMetricsOnly = 0x0400;

struct OPTIONS {
  bool layout, kerning, glyphNames, dropClassText, morph;
};

OPTIONS ReadOptions() {
  const ENGINEPREFS& p = EnginePrefs();
  return {p.sfntOption1 != 0 && p.sfntOption2 != 0, p.sfntOption3 != 0, p.sfntOption4 != 0, p.sfntOption6 != 0,
          p.sfntOption7 != 0};
}

// The layout part stops here with the code of the table read that failed.
struct LAYOUT_STOP {
  int32_t code;
};

// What the import answers when the layout part stopped: the reader's code, which lies below
// the outline readers' -1 (an answer of a HandleError of other codes counts as -1).
int32_t LayoutFailure(int32_t code) { return code < -1 ? code : -1; }

bool NameHasCore(const FONT* font) {
  const char* name = font->info.fullName;
  return name && (std::strstr(name, "Core ") || std::strstr(name, "Core;"));
}

// Vertical metrics from 'vhea' and 'vmtx' into the first master of glyphs with an outline.
void ReadVerticalMetrics(OTF_FONT& otf, FONT* font, TTF_FILE* file) {
  const OTF_TABLE* vhea = otf.GetTable("vhea");
  if (!vhea) return;
  const std::vector<uint8_t> header = OT_LoadTableBytes(*vhea, file);
  OT_BUFFER in;
  in.Init(header.data(), static_cast<int32_t>(header.size()));
  const uint16_t longMetrics = in.ReadU16(34);
  const OTF_TABLE* vmtx = otf.GetTable("vmtx");
  if (!vmtx) return;
  const std::vector<uint8_t> bytes = OT_LoadTableBytes(*vmtx, file);
  in.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
  int32_t advanceHeight = 0;
  int64_t values = 0;
  for (int32_t i = 0; 2 * values < static_cast<int64_t>(bytes.size()) && i < font->GlyphCount(); ++i) {
    if (i < longMetrics) {
      advanceHeight = in.ReadU16();
      ++values;
    }
    const int32_t topSideBearing = static_cast<int16_t>(in.ReadU16());
    ++values;
    GLYPH* g = font->GetGlyph(i);
    if (!g || !g->HasData(0x21)) continue;
    BOUNDS box;
    g->GetMasterBounds(0, &box, font->glyphs.get(), 0.0, 0);
    const int32_t top = box.yMax + topSideBearing;
    g->vertical[0] = static_cast<int16_t>(advanceHeight ? top - advanceHeight : 0);
    g->metrics[0].y = static_cast<int16_t>(advanceHeight ? top : 0);
  }
}

// fvar axes and gvar corner masters; the map gives per master the shared tuple at its corner.
// A 'gvar' of more axes than the design holds gives the masters it can and is named failed.
std::vector<int32_t> ReadVariations(OTF_FONT& otf, FONT* font, TTF_FILE* file) {
  std::vector<int32_t> tupleOfMaster;
  const OTF_TABLE* fvarEntry = otf.GetTable("fvar");
  if (!fvarEntry) return tupleOfMaster;
  // The outlines were read with one master: the design starts again from them.
  font->design = std::make_unique<MMDESIGN>();
  font->weights.Reset();
  auto place = [&](OT_VARIATION_TABLE& table, const OTF_TABLE& entry) {
    table.offset = table.inputOffset = entry.offset;
    table.length = entry.length;
    table.target = font;
  };
  FVAR_TABLE fvar(fvarEntry->tag, &otf);
  place(fvar, *fvarEntry);
  fvar.Read(file);
  if (const OTF_TABLE* gvarEntry = otf.GetTable("gvar")) {
    GVAR_TABLE gvar(gvarEntry->tag, &otf);
    place(gvar, *gvarEntry);
    gvar.fvarAxisCount = fvar.axisCount;
    gvar.Read(file);
    if (gvar.axisCount > font->design->AxisCount()) otf.failedTables.emplace_back(OT_TAG("gvar"), OtError::kAxisMismatch);
    if (gvar.sharedTupleCount > 0) {
      tupleOfMaster.assign(static_cast<size_t>(font->design->MasterCount()), 0);
      for (size_t t = 0; t < gvar.masterOfTuple.size(); ++t) {
        const int32_t m = gvar.masterOfTuple[t];
        if (m > 0 && m < static_cast<int32_t>(tupleOfMaster.size())) tupleOfMaster[static_cast<size_t>(m)] = static_cast<int32_t>(t);
      }
    }
  }
  return tupleOfMaster;
}

class LAYOUT_IMPORT {
public:
  LAYOUT_IMPORT(OTF_FONT& otf, OT_DATA& data, FONT* font, TTF_FILE* file, const OPTIONS& options)
      : otf_(otf), data_(data), font_(font), file_(file), options_(options) {}

  // A layout table that fails leaves nothing of it, and the others are read and finished
  // all the same: the import then answers the first failure, and names each that failed.
  void Run(bool hasFvar, const std::vector<int32_t>& tupleOfMaster) {
    if (NameHasCore(font_)) data_.readerFlags |= 1;
    ReadTables();
    ReadKern(hasFvar, tupleOfMaster);
    Finish();
    if (failure_) throw LAYOUT_STOP{failure_};
  }

private:
  // An empty block for a missing table.
  std::vector<uint8_t> Load(const char* tag) {
    const OTF_TABLE* t = otf_.GetTable(tag);
    return t ? OT_LoadTableBytes(*t, file_) : std::vector<uint8_t>{};
  }

  void ReadTables() {
    if (std::vector<uint8_t> gdef = Load("GDEF"); !gdef.empty()) {
      data_.Init(gdef.data(), static_cast<int32_t>(gdef.size()));
      try {
        OT_ReadGdef(data_, font_);
      } catch (const OT_EXCEPTION& e) {
        Failed("GDEF", e.Code());
      }
      data_.Init(nullptr, 0);
    }
    ReadLayout("GPOS", 1);
    ReadLayout("GSUB", 2);
    if (options_.morph) {
      const bool morx = otf_.GetTable("morx") != nullptr;
      if (std::vector<uint8_t> morph = Load(morx ? "morx" : "mort"); !morph.empty()) {
        data_.ImportMorphTable(font_, morph.data(), static_cast<int32_t>(morph.size()), morx ? 1 : 0, 0x30008);
        layoutChanged_ = true;
      }
    }
  }

  void ReadLayout(const char* tag, uint16_t kind) {
    std::vector<uint8_t> bytes = Load(tag);
    if (bytes.empty()) return;
    const int32_t r = data_.ReadWholeLayoutTable(kind, bytes.data(), static_cast<int32_t>(bytes.size()), font_);
    data_.Init(nullptr, 0);
    if (r != 0) {
      Failed(tag, r);
      return;
    }
    if (kind == 1 && options_.kerning) OT_ApplyKernFeature(font_, &data_, nullptr, nullptr);
  }

  void Failed(const char* tag, int32_t code) {
    otf_.failedTables.emplace_back(OT_TAG(tag), code);
    if (!failure_) failure_ = code;
  }

  void ReadKern(bool hasFvar, const std::vector<int32_t>& tupleOfMaster) {
    if (!otf_.GetTable("kern")) return;
    // A damaged 'kern' keeps what it gave and never stops the import.
    try {
      std::vector<uint8_t> bytes = Load("kern");
      // Its class kerning joins the layout: the walks after may spend in proportion.
      data_.tableBytes += static_cast<int64_t>(bytes.size());
      data_.NoteGlyphNames(font_);
      AATKerningReader reader;
      reader.buffer.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
      int32_t converted = 0;
      reader.ConvertKern(font_, &data_, hasFvar ? 1 : 0, &converted);
      if ((hasFvar || converted) && options_.kerning)
        OT_ApplyKernFeature(font_, &data_, &reader, tupleOfMaster.empty() ? nullptr : tupleOfMaster.data());
    } catch (...) {
    }
    layoutChanged_ = true;
  }

  void Finish() {
    if (const int32_t r = data_.NameClasses()) throw LAYOUT_STOP{r};
    data_.MakeClassNamesWritable();
    if (options_.glyphNames) data_.MakeGlyphNames(font_);
    if (const int32_t r = data_.BuildFeatureInfos(1)) throw LAYOUT_STOP{r};
    for (int32_t c = 0; c < data_.classes.Count(); ++c) {
      const OT_CLASSRECORD* r = data_.ClassAt(c);
      if (r->useCount < 1) continue;
      if (char* text = r->ClassText()) font_->classes.Append(&text, 1);
    }
    data_.MakeAaltFeature();
    char** classes = font_->classes.Data();
    std::sort(classes, classes + font_->classes.Count(),
              [](const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") < 0; });
    font_->LinkClassesToGlyphs();
    if (options_.dropClassText) {
      std::free(data_.classText);
      data_.classText = nullptr;
    }
    if (options_.kerning) StoreKernClassFlags(font_, &data_, 1);
    if (layoutChanged_) data_.Clear();
    data_.classes.Clear();
  }

  OTF_FONT& otf_;
  OT_DATA& data_;
  FONT* font_;
  TTF_FILE* file_;
  const OPTIONS& options_;
  bool layoutChanged_ = false;
  int32_t failure_ = 0;
};

}  // namespace

int32_t OTF_FONT::Import(TTF_FILE* file, FONT* font, PROGRESS progress, void* progressData, uint32_t flags) {
  if (!file || !font) return -1;
  for (int32_t i = 0; i < tables.Count(); ++i) delete tables.Data()[i];
  tables.Clear();
  glyphCount = 0;
  failedTables.clear();
  input = file;
  try {
    ReadDirectory();
  } catch (const OT_EXCEPTION& e) {
    return -e.Code() - 1;
  } catch (...) {
    return -1;
  }
  const OPTIONS options = ReadOptions();
  // Tables the TrueType reader could not read end the import with its answer, after the rest.
  int32_t tablesFailed = 0;
  auto takeFailures = [&](const TTF_IMPORTER& importer) {
    for (const auto& [tag, error] : importer.FailedTables()) {
      OT_TAG t;
      std::memcpy(t.bytes, tag.data(), 4);
      failedTables.emplace_back(t, error);
      tablesFailed = TTF_IMPORTER::kTableFailed;
    }
  };
  try {
    CFF_READER cff;
    bool hasFvar = false;
    if (const OTF_TABLE* fvar = GetTable("fvar")) {
      if (cff.ReadFvar(file, static_cast<int32_t>(fvar->offset), font, static_cast<int32_t>(fvar->length)) != 0)
        return -1;
      hasFvar = true;
    }
    if (const OTF_TABLE* table = GetTable("CFF ")) {
      if (cff.ReadCFF(file, static_cast<int32_t>(table->offset), font, progress, progressData,
                      static_cast<int32_t>(table->length)) != 0)
        return -1;
      if (const OTF_TABLE* mmfx = GetTable("MMFX"))
        if (cff.ReadMMFX(file, static_cast<int32_t>(mmfx->offset), static_cast<int32_t>(mmfx->length), font) != 0)
          return -1;
      TTF_IMPORTER metrics(file);
      metrics.fontOffset = static_cast<uint32_t>(fontOffset);
      if (metrics.error() == 0) {
        FONT* target = font;
        // The outlines stand without the metrics, so only a failed table is told, also when
        // the metrics found no usable head.
        metrics.ImportFont(target, nullptr, (flags & 0x0280) | kCffMetricsOnly);
        takeFailures(metrics);
        glyphCount = metrics.glyphCount();
      }
      font->FinishImport();
      font->UpdateGlyphTables();
      ReadVerticalMetrics(*this, font, file);
    } else {
      TTF_IMPORTER outlines(file);
      outlines.fontOffset = static_cast<uint32_t>(fontOffset);
      if (outlines.error() != 0) return outlines.error();
      FONT* target = font;
      const int32_t r = outlines.ImportFont(target, nullptr, flags & 0xFFFF);
      glyphCount = outlines.glyphCount();
      takeFailures(outlines);
      if (r != 0 && r != TTF_IMPORTER::kTableFailed) return r;
    }
    std::vector<int32_t> tupleOfMaster;
    if ((flags & 0x0E) == 0) {
      tupleOfMaster = ReadVariations(*this, font, file);
      if (!failedTables.empty()) tablesFailed = TTF_IMPORTER::kTableFailed;
    }
    if (!layout || !options.layout) return tablesFailed;
    try {
      LAYOUT_IMPORT(*this, *layout, font, file, options).Run(hasFvar, tupleOfMaster);
    } catch (const LAYOUT_STOP& stop) {
      return LayoutFailure(stop.code);
    } catch (const OT_EXCEPTION& e) {
      layout->Init(nullptr, 0);
      return LayoutFailure(e.Code());
    }
    return tablesFailed;
  } catch (...) {
    return -1;
  }
}
