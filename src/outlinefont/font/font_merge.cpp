// Classes merged from another font, rewritten for the glyphs this font has, and instance
// outlines copied from another font's glyphs of the same names.

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/own_outline.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The kind flag of a class text: 4 hidden ('.'), 2 kerning and metrics ('_'), 1 others.
uint32_t KindOf(const char* text) {
  // No text gives no bit, so it matches no set of flags.
  if (!text) return 0;
  return text[0] == '.' ? 4 : (text[0] == '_' ? 2 : 1);
}

// Copies the terminator too, and throws when memory runs out, so no null text reaches the class
// list.
char* Copy(const std::string& text) {
  auto* s = static_cast<char*>(std::malloc(text.size() + 1));
  if (!s) throw std::bad_alloc();
  std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

}  // namespace

// Brings over the other font's classes of the kinds in flags, with their kerning and metrics
// properties. Properties are unpacked into vectors that run parallel to the class list, so an
// insertion or removal in one must be repeated in the others; they are packed again once the list
// is final. With 0x1000 the whole list and both packed blocks are replaced instead.
void FONT::MergeClasses(const FONT& other, uint32_t flags, const MISSINGNAMES& missing) {
  if (&other == this) return;
  if (flags & 0x1000) {
    for (int32_t c = 0; c < classes.Count(); ++c) FreeString(&classes.Data()[c]);
    classes.Clear();
    for (int32_t c = 0; c < other.classes.Count(); ++c) {
      char* copy = DupString(other.classes.Data()[c]);
      if (copy) classes.Append(&copy, 1);
    }
    CopyOwnedBlock(other.metricsAssist, other.metricsAssistSize, metricsAssist, metricsAssistSize);
    CopyOwnedBlock(other.kerningAssist, other.kerningAssistSize, kerningAssist, kerningAssistSize);
    LinkClassesToGlyphs();
    return;
  }

  std::vector<CLASSKERNING> kerning, otherKerning;
  std::vector<CLASSMETRICS> metrics, otherMetrics;
  GetClassProperties(kerning);
  UnpackMetricsAssistance(metrics);
  other.GetClassProperties(otherKerning);
  other.UnpackMetricsAssistance(otherMetrics);

  // This font's own classes of the chosen kinds go first, along with null texts. Going backwards
  // keeps the indices still to be visited valid.
  for (int32_t c = classes.Count() - 1; c >= 0; --c) {
    const char* text = classes.Data()[c];
    if (text && !(KindOf(text) & flags)) continue;
    FreeString(&classes.Data()[c]);
    classes.RemoveRange(c, 1, 0);
    kerning.erase(kerning.begin() + c);
    metrics.erase(metrics.begin() + c);
  }

  // The classes this merge wrote, with their texts in this font's glyphs.
  std::vector<std::pair<int32_t, std::string>> merged;
  std::vector<std::string> missingNames;
  GROWARRAY<int32_t> members(1, 1);
  for (int32_t oc = 0; oc < other.classes.Count(); ++oc) {
    const char* text = other.classes.Data()[oc];
    if (!text || !(KindOf(text) & flags)) continue;
    const std::string name = ClassNameFromDefinition(text).substr(0, 254);
    const int32_t key = other.ParseClass(members, text);
    // Two texts are built side by side: full names each member, present just those this font has.
    // If Aacute is missing here, "_A: A' Aacute" stays so in full and becomes "_A: A'" in present.
    std::string full = name + ": ", present = full;
    bool anyPresent = false;
    if (members.Count() > 0) {
      for (int32_t p = 0; p < members.Count(); ++p) {
        const GLYPH* g = other.GetGlyph(members.Data()[p]);
        const std::string member = g && g->Name() ? std::string(g->Name()).substr(0, 254) : std::string();
        // The apostrophe marks the key member, whose position ParseClass returned.
        const std::string written = member + (p == key ? "' " : " ");
        full += written;
        if (FindGlyphByName(member.c_str(), nullptr, true)) {
          present += written;
          anyPresent = true;
        } else if (std::find(missingNames.begin(), missingNames.end(), member) == missingNames.end()) {
          missingNames.push_back(member);
        }
      }
      // Takes off the space behind the last member.
      full.pop_back();
      present.pop_back();
    } else {
      // A class without parsed members is taken over word for word.
      full = text;
    }
    // A source class without unpacked properties gets default ones, so the vectors still grow in
    // step with the list.
    const CLASSKERNING k = oc < static_cast<int32_t>(otherKerning.size()) ? otherKerning[static_cast<size_t>(oc)] : CLASSKERNING();
    const CLASSMETRICS m = oc < static_cast<int32_t>(otherMetrics.size()) ? otherMetrics[static_cast<size_t>(oc)] : CLASSMETRICS();
    int32_t c = FindClassByName(name.c_str());
    if (c >= 0) {
      FreeString(&classes.Data()[c]);
      classes.Data()[c] = Copy(full);
      kerning[static_cast<size_t>(c)] = k;
      metrics[static_cast<size_t>(c)] = m;
    } else {
      char* copy = Copy(full);
      classes.Append(&copy, 1);
      kerning.push_back(k);
      metrics.push_back(m);
      c = classes.Count() - 1;
    }
    // With no member found, present would still hold the name and colon; an empty string is stored
    // instead, to tell the later step that nothing is left.
    merged.emplace_back(c, anyPresent ? present : std::string());
  }

  // Without a callback, or with an answer other than 1 or 6, the full texts stay, including names
  // this font has no glyph for.
  if (!missingNames.empty() && missing) {
    const int32_t answer = missing(missingNames);
    if (answer == 1) {
      AddMissingGlyphs(missingNames);
    } else if (answer == 6) {
      // A merged class keeps the members this font has; one without any goes, also where it
      // replaced a class of the same name.
      std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // Two source classes of one name write the same index, and handling it twice could remove a
      // neighbour. The descending order keeps the remaining indices valid when a class is taken
      // out.
      merged.erase(std::unique(merged.begin(), merged.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   merged.end());
      for (const auto& [c, present] : merged) {
        FreeString(&classes.Data()[c]);
        if (present.empty()) {
          classes.RemoveRange(c, 1, 0);
          kerning.erase(kerning.begin() + c);
          metrics.erase(metrics.begin() + c);
        } else {
          classes.Data()[c] = Copy(present);
        }
      }
    }
  }
  PackKerningAssistance(kerning);
  PackMetricsAssistance(metrics);
  // Linking comes last because it needs the final texts.
  LinkClassesToGlyphs();
}

// Fills glyph instances from the other font's glyphs of the same names. With bit 1 of flags the
// whole font is covered and missing glyphs are added; otherwise only existing glyphs change,
// limited to the slots in slotMask when a code map is built.
void FONT::CopyOutlinesFrom(const FONT* other, const MASTERWEIGHTS* instance, uint32_t flags, const uint32_t* slotMask) {
  if (!other || other == this) return;
  const int32_t masters = design->MasterCount();
  const int32_t otherMasters = other->design->MasterCount();
  // Without instance weights, a source with several masters can be copied only master by master,
  // so the counts must agree; a single-master source suits any count.
  if (!instance && otherMasters > 1 && otherMasters != masters) return;
  // Scales between em sizes: from 1000 to 2048 units r is 2.048. A zero em on either side gives
  // 1.0, which also avoids a division by zero.
  const double r = other->info.unitsPerEm && info.unitsPerEm ? static_cast<double>(info.unitsPerEm) / other->info.unitsPerEm : 1.0;
  SetModified(1);

  // S with its components replaced by their outlines, or S itself.
  auto decomposed = [&](const GLYPH* s) -> std::unique_ptr<GLYPH> {
    auto copy = std::make_unique<GLYPH>(s);
    // Components are resolved against the source font's glyph array, not this one.
    copy->Decompose(other->glyphs.get(), 7);
    return copy;
  };
  auto copyOnto = [&](GLYPH* s, GLYPH* t) {
    OWNOUTLINE own(s);
    if (s->HasData(0x20)) {
      std::unique_ptr<GLYPH> copy = decomposed(s);
      if (copy->HasData(1)) t->MakeInstance(copy.get(), instance, r);
      return;
    }
    t->MakeInstance(s, instance, r);
  };
  auto dropInstance = [](GLYPH* t) {
    // The layer is swapped back before the instance is deleted.
    if (t->layerSwapped) t->SwapLayer(0);
    t->DeleteInstance();
  };

  if (flags & 1) {
    // Instances are dropped up front, so glyphs without a counterpart in the other font end up
    // with none.
    for (int32_t i = 0; i < GlyphCount(); ++i)
      if (GLYPH* t = GetGlyph(i)) dropInstance(t);
    for (int32_t j = 0; j < other->GlyphCount(); ++j) {
      GLYPH* s = other->GetGlyph(j);
      if (!s || !s->Name()) continue;
      int32_t index;
      if (FindGlyphByName(s->Name(), &index, true)) {
        copyOnto(s, GetGlyph(index));
        continue;
      }
      OWNOUTLINE own(s);
      auto t = std::make_unique<GLYPH>(masters);
      t->SetName(s->Name(), false);
      // Codes already found in this font are left out.
      for (int32_t k = 0; k < s->UnicodeCount(); ++k)
        if (const int32_t code = s->GetUnicode(k); FindGlyphByUnicode(static_cast<uint32_t>(code)) < 0)
          t->AddUnicode(static_cast<uint32_t>(code));
      t->MakeInstance(decomposed(s).get(), instance, r);
      // Advances come over in this font's units.
      for (int32_t m = 0; m < masters; ++m) {
        // A single-master source repeats its master 0 for each master here.
        const int32_t advance = instance ? s->GetAdvance(-1, instance).x : s->GetAdvance(s->Masters() == 1 ? 0 : m, nullptr).x;
        // Rounds to the nearest unit with halves going down: 501 at r = 0.5 is 250.5 and gives
        // 250. The clamp keeps the result within int16_t.
        t->metrics[m].x = static_cast<int16_t>(std::clamp(static_cast<int32_t>(std::ceil(advance * r - 0.5)), -32768, 32767));
      }
      // The new glyph is handed over to the font here.
      AddGlyph(t.release(), 0);
    }
    return;
  }

  std::vector<GLYPH*> selected;
  if (slotMask && codeMapBuilt) {
    // Slot 37 is bit 5 of word 1, so the mask must reach codeMapLast. A glyph shown in several
    // slots is taken once.
    for (int32_t s = 0; s <= codeMapLast; ++s)
      if ((slotMask[s / 32] >> (s % 32)) & 1)
        if (GLYPH* t = GetGlyph(SlotGlyph(s)); t && std::find(selected.begin(), selected.end(), t) == selected.end())
          selected.push_back(t);
  } else {
    for (int32_t i = 0; i < GlyphCount(); ++i)
      if (GLYPH* t = GetGlyph(i)) selected.push_back(t);
  }
  for (GLYPH* t : selected) {
    int32_t index;
    // A glyph with no name, or no namesake in the other font, loses its instance instead of
    // keeping an old one.
    if (t->Name() && other->FindGlyphByName(t->Name(), &index, true)) copyOnto(other->GetGlyph(index), t);
    else dropInstance(t);
  }
}
