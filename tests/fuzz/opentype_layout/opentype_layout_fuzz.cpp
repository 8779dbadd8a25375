// Feeds bytes to the GSUB and GPOS readers: the first byte picks the table kind and the
// backtrack order, the rest is the table. What was read is named, applied to a short run and
// written as feature-file and layout-project text; the same bytes are read as tag-name text.

#include "../fuzz_check.h"
#include "engine/glyph/glyph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_tag_names.h"
#include "outlinefont/font/font.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kGlyphs = 48;

FONT* SharedFont() {
  static FONT* font = [] {
    auto* f = new FONT(0);
    for (int32_t i = 0; i < kGlyphs; ++i) {
      auto* g = new GLYPH(1);
      char name[16];
      std::snprintf(name, sizeof name, "g%d", i);
      g->SetName(name, false);
      f->AppendGlyph(g);
    }
    return f;
  }();
  return font;
}

void Layout(const uint8_t* data, size_t size) {
  if (size < 1) return;
  FONT* font = SharedFont();
  OT_DATA layout;
  const uint16_t kind = (data[0] & 1) ? OT_LOOKUP::kPositioning : OT_LOOKUP::kSubstitution;
  std::vector<uint8_t> table(data + 1, data + size);
  layout.readerFlags = (data[0] >> 1) & 1;
  const int32_t r = layout.ReadLayoutTable(kind, table.data(), static_cast<int32_t>(table.size()), font);
  Check(r <= 0);
  // Every feature refers to lookups that exist, every language to features that exist.
  for (int32_t f = 0; f < layout.features.Count(); ++f) {
    const OT_FEATURE* feature = layout.FeatureAt(f);
    Check(feature != nullptr);
    for (int32_t k = 0; k < feature->lookups.Count(); ++k) Check(layout.LookupAt(feature->lookups.Data()[k]) != nullptr);
  }
  for (int32_t s = 0; s < layout.scripts.Count(); ++s) {
    const OT_SCRIPT* script = layout.ScriptAt(s);
    for (int32_t l = 0; l < script->languages.Count(); ++l) {
      const OT_LANGUAGE* language = script->languages.Data()[l];
      for (int32_t k = 0; k < language->features.Count(); ++k)
        Check(layout.FeatureAt(language->features.Data()[k]) != nullptr);
    }
  }
  // Features that would walk more than the table's size allows are refused.
  const int32_t named = layout.NameClasses();
  Check(named == 0 || named == OtError::kOverBudget);
  // Nested context lookups may name each other in a circle; every glyph has its name, so
  // the shared font stays as it is.
  layout.MakeGlyphNames(font);

  OT_COVERAGE run;
  for (int32_t i = 0; i < 6; ++i) {
    OT_GLYPH g;
    g.FromFont(font, (i * 7 + static_cast<int32_t>(size)) % kGlyphs);
    run.Append(g);
  }
  for (int32_t l = 0; l < layout.lookups.Count() && l < 64; ++l) {
    OT_LOOKUP* lookup = layout.LookupAt(l);
    if (lookup->tableKind == OT_LOOKUP::kSubstitution) {
      OT_COVERAGE out;
      lookup->ApplySubstitutions(run, out, &layout, 0);
    } else {
      std::vector<OT_POSITION> positions(static_cast<size_t>(run.Count()));
      for (int32_t i = 0; i < run.Count(); ++i) positions[static_cast<size_t>(i)] = {run.GlyphAt(i).glyphIndex, 0, 0, 0, 0};
      lookup->ApplyPositionings(run, positions.data(), run.Count(), &layout, 0);
    }
  }

  // Texts that would take more work or bytes than the table's size allows are refused whole.
  const int32_t built = layout.BuildFeatureInfos(1);
  Check(built == 0 || (built == OtError::kOverBudget && layout.featureInfos.Count() == 0));
  std::ostringstream text;
  const int32_t file = layout.WriteFeatureFile(text, nullptr);
  Check(file == 0 || (file == OtError::kOverBudget && text.str().empty()));
  int32_t info = 0, line = 0;
  if (layout.FindLine(3, &info, &line)) Check(info >= -1 && info < layout.featureInfos.Count());
  // Nested context lookups may name each other in a circle.
  std::ostringstream project;
  const int32_t written = layout.WriteProject(project, font);
  Check(written == 0 || (written == OtError::kOverBudget && project.str().empty()));
  Check(project.str().find('\n') == std::string::npos);
}

void TagNames(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  OT_ReadTagNames(in);
  char name[8];
  const OT_TAG tag("latn");
  OT_TagName(&tag, 1, name, sizeof name);
  for (const OT_TAGNAME& r : OT_TAGNAMES::Get().records) Check(r.name[OT_TAGNAME::kNameLength] == 0);
  OT_TAGNAMES::Get().Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Layout(data, size);
  TagNames(data, size);
  return 0;
}
