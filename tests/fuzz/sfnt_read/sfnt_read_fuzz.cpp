// Feeds bytes to the sfnt library as a font file: the directory alone, a whole read and a
// lazy one, every glyph's outline and the glyphs' composite figures, then writing. A font that
// reads must write, and what it wrote must read again with as many glyphs; one of whose
// tables failed must not, and no read takes a table twice.

#include "../fuzz_check.h"
#include "foundation/ttf_file.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <cstdint>
#include <vector>

namespace {

void Exercise(TTF& font) {
  glyfTABLE* glyf = font.GetGlyf();
  if (!glyf) return;
  std::vector<TTPOINT> points;
  std::vector<uint16_t> ends;
  std::vector<TTPLACEMENT> placements;
  // Outlines until they hold 256 K points: a composite of a few bytes may flatten to 32,767
  // points, and asking that of every glyph is the caller's cost, not the read's.
  int64_t flattened = 0;
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    TTGLYPH* g = glyf->GetGlyph(i);
    if (!g) continue;
    if (flattened < (int64_t{1} << 18)) {
      g->GetOutline(points, ends);
      flattened += static_cast<int64_t>(points.size());
      for (uint16_t end : ends) Check(end < points.size());
    }
    g->GetComponentPlacements(placements);
    g->SetError(0);
  }
  // Each glyph's figures are taken once, from its components' figures.
  std::vector<TTGLYPHFIGURES> figures;
  glyf->GetGlyphFigures(figures);
  int64_t records = 0;
  for (int32_t i = 0; i < glyf->GetGlyphCount(); ++i) {
    records += glyf->GetGlyph(i)->GetComponentCount();
    glyf->GetGlyph(i)->SetError(0);
  }
  Check(glyf->LastFigureSteps() <= glyf->GetGlyphCount() + records);
  if (maxpTABLE* maxp = font.GetMaxp()) maxp->ComputeFromGlyphs();
  if (headTABLE* head = font.GetHead()) head->ComputeFromGlyphs();
}

void ReadAndWrite(std::vector<uint8_t> bytes, int32_t flags) {
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  TTF font(flags);
  font.Read(&file);
  for (int32_t i = 0; i < font.GetChildCount(); ++i)
    if (const auto* t = dynamic_cast<const TTF_TABLE*>(font.GetChild(i))) Check(t->reads <= 1);
  if (font.GetError()) {
    // A table that failed is not left out of a write.
    if (!font.FailedTables().empty()) {
      TTF_FILE_RAM out(4096);
      font.Write(&out);
      Check(font.GetError() != 0);
    }
    return;
  }
  Exercise(font);
  font.SetError(0);
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  // A glyph whose outline cannot be read stops the write; anything else must go out.
  if (font.GetError()) {
    Check(font.GetError() == kTTErrValue || font.GetError() == kTTErrData);
    return;
  }
  std::vector<uint8_t> written(out.GetData(), out.GetData() + out.Length());
  TTF_FILE_RAM again(written.data(), static_cast<int32_t>(written.size()));
  TTF back(TTF::kLazyOutlines);
  back.Read(&again);
  Check(back.GetError() == 0);
  Check(back.GetNumGlyphs() == font.GetNumGlyphs());
  Exercise(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  {
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    TTF font;
    font.ReadInfo(&file);
    // Writing loads the tables the info read left out.
    TTF_FILE_RAM out(4096);
    font.Write(&out);
  }
  ReadAndWrite(bytes, 0);
  ReadAndWrite(bytes, TTF::kLazyOutlines);
  return 0;
}
