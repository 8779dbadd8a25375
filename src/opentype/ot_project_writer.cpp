// The layout as layout-project text: glyph definitions, the font's classes as groups, the
// GSUB scripts, languages and features, the coverages of contextual rules as groups, and the
// substitution lookups with the rules of their subtables, closed by fixed settings.
#include "opentype/ot_data.h"
#include "opentype/ot_substitutions.h"
#include "opentype/ot_tag_names.h"
#include "opentype/ot_text_stream.h"

#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char kCR = '\r';

// Names from a font may hold any byte: those that would end the line or the quotes are '_'.
std::string Quoted(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"') c = '_';
  return "\"" + text + "\"";
}

std::string TagText(const OT_TAG& tag) { return std::string(reinterpret_cast<const char*>(tag.bytes), 4); }

// The tag-name table's name of the tag, or the tag itself.
std::string NameOf(const OT_TAG& tag, int32_t kind) {
  char name[257];
  return OT_TagName(&tag, kind, name, sizeof name) ? std::string(name) : TagText(tag);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string GlyphName(const FONT* font, int32_t id) {
  const GLYPH* g = font->GetGlyph(id);
  if (g && g->Name() && *g->Name()) return g->Name();
  char name[16];
  std::snprintf(name, sizeof name, "_%d", id);
  return name;
}

std::string Numbered(const char* format, int32_t n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

bool IsContextual(const OT_LOOKUP* l) { return l->lookupType == 5 || l->lookupType == 6; }

// A glyph of a rule under the name its glyph line gives it.
std::string RuleGlyphName(const OT_GLYPH& g) {
  if (g.name[0] || g.glyphIndex < 0) return g.name;
  return Numbered("_%d", g.glyphIndex);
}

std::string RuleGlyph(OT_COVERAGE& list, int32_t i) {
  return i < list.Count() ? Quoted(RuleGlyphName(list.GlyphAt(i))) : Quoted("");
}

// One position of a context: its only glyph, or the context group of its glyphs (cntx-001
// for an empty one).
void WriteContextItem(std::ostream& out, OT_COVERAGE& position) {
  if (position.Count() == 1)
    out << " GLYPH " << RuleGlyph(position, 0);
  else
    out << " GROUP " << Quoted(Numbered("cntx%.3d", position.contextGroup));
}

void WriteSubstitution(std::ostream& out, OT_COVERAGE& from, OT_COVERAGE& to) {
  out << "SUB";
  for (int32_t k = 0; k < from.Count(); ++k) out << " GLYPH " << RuleGlyph(from, k);
  out << kCR << "WITH";
  for (int32_t k = 0; k < to.Count(); ++k) out << " GLYPH " << RuleGlyph(to, k);
  out << kCR << "END_SUB" << kCR;
}

void WriteSubstitution(std::ostream& out, OT_COVERAGE& from, int32_t i, const std::string& to) {
  out << "SUB GLYPH " << RuleGlyph(from, i) << kCR << "WITH GLYPH " << to << kCR << "END_SUB" << kCR;
}

// A substitution lookup that a feature uses, of a kind the text has a form for.
bool Written(const OT_LOOKUP* l) {
  return l && l->tableKind == OT_LOOKUP::kSubstitution && l->used && l->lookupType >= 1 && l->lookupType <= 6;
}

// Counts what is written to it and keeps nothing.
class COUNTING_SINK : public std::streambuf {
public:
  int64_t count = 0;

protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += n;
    return n;
  }
};

// Bytes the text may take. Every contextual rule repeats the rules of its nested lookup:
// real fonts come to a thousand times their tables' bytes (27 MB from 21 KB), a table whose
// thousands of rules all name one lookup of thousands of subtables to gigabytes.
constexpr int64_t kProjectBase = int64_t{1} << 25;
constexpr int64_t kProjectPerByte = 2048;

// The least a glyph of a set takes in the text: an alternate a block of "SUB GLYPH",
// "WITH GLYPH", "END_SUB", two quoted names and three line ends; a glyph of a sequence
// " GLYPH" and its quoted name.
constexpr int64_t kLeastAlternateBytes = 35;
constexpr int64_t kLeastSequenceGlyphBytes = 9;

// The sets' glyphs at their least: a set that thousands of glyphs share makes millions of
// them from a few bytes.
int64_t LeastSetBytes(const OT_LOOKUP& lookup) {
  int64_t bytes = 0;
  for (int32_t k = 0; k < lookup.subtables.Count(); ++k) {
    const auto* sets = dynamic_cast<const OT_LSS_MULTIPLE*>(lookup.SubtableAt(k));
    if (!sets) continue;
    const int64_t each = dynamic_cast<const OT_LSS_ALTERNATE*>(sets) ? kLeastAlternateBytes : kLeastSequenceGlyphBytes;
    for (size_t i = 0; i < sets->sequences.size() && i < static_cast<size_t>(sets->coverage.Count()); ++i)
      bytes += each * sets->sequences[i]->Count();
  }
  return bytes;
}

// Whether the nested lookups' rules, repeated for every rule naming them, and the sets stay
// within what the layout's size allows; each nested lookup's text is measured once. They
// are most of a big text: this refuses it without writing them all.
bool RepeatedRulesFit(OT_DATA& data, FONT* font) {
  int64_t left = data.TextAllowance(kProjectBase, kProjectPerByte);
  std::unordered_map<const OT_LOOKUP*, int64_t> bytes;
  for (int32_t i = 0; i < data.lookups.Count(); ++i) {
    const OT_LOOKUP* lookup = data.LookupAt(i);
    if (Written(lookup) && !IsContextual(lookup) && (left -= LeastSetBytes(*lookup)) < 0) return false;
    if (!Written(lookup) || !IsContextual(lookup)) continue;
    for (int32_t k = 0; k < lookup->subtables.Count(); ++k) {
      auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(lookup->SubtableAt(k));
      if (!context) continue;
      for (const auto& rule : context->rules) {
        const OT_LOOKUP* nested = rule->ProjectLookup(&data);
        if (!nested) continue;
        auto [size, fresh] = bytes.emplace(nested, 0);
        if (fresh) {
          COUNTING_SINK sink;
          std::ostream text(&sink);
          for (int32_t s = 0; s < nested->subtables.Count(); ++s)
            if (OT_LOOKUP_SUBTABLE* subtable = nested->SubtableAt(s)) subtable->WriteProjectText(text, &data, font);
          size->second = sink.count;
        }
        left -= size->second;
        if (left < 0) return false;
      }
    }
  }
  return true;
}

void WriteGlyphs(std::ostream& out, const FONT* font) {
  for (int32_t id = 0; id < font->GlyphCount(); ++id) {
    const GLYPH* g = font->GetGlyph(id);
    if (!g) continue;
    out << "DEF_GLYPH " << Quoted(GlyphName(font, id)) << " ID " << id;
    if (g->UnicodeCount() > 0) out << " UNICODE " << g->GetUnicode(0);
    const NAMEDPOINTSET* set = g->namedPoints.get();
    switch (set ? set->kind : 0) {
      case 1: out << " TYPE BASE"; break;
      case 2: out << " TYPE LIGATURE COMPONENTS " << set->positions.Count() + 1; break;
      case 3: out << " TYPE MARK"; break;
      case 4: out << " TYPE COMPONENT"; break;
      default: break;
    }
    out << " END_GLYPH" << kCR;
  }
}

void WriteFontGroups(std::ostream& out, FONT* font) {
  std::vector<std::string> used;
  GROWARRAY<int32_t> members{1, 1};
  for (int32_t c = 0; c < font->classes.Count(); ++c) {
    const char* text = font->classes.Data()[c];
    const std::string base = FONT::ClassNameFromDefinition(text).substr(0, 254);
    std::string name = base;
    for (int32_t n = 1;; ++n) {
      bool taken = false;
      for (const std::string& u : used) taken = taken || EqualNoCase(u, name);
      if (!taken) break;
      name = base + Numbered("%.3d", n);
    }
    used.push_back(name);
    font->ParseClass(members, text);
    if (members.Count() == 0) continue;
    out << "DEF_GROUP " << Quoted(name) << kCR << " ENUM ";
    for (int32_t k = 0; k < members.Count(); ++k) {
      const int32_t id = members.Data()[k];
      const GLYPH* g = font->GetGlyph(id);
      if (g && g->Name() && *g->Name()) out << "GLYPH " << Quoted(g->Name()) << " ";
    }
    out << "END_ENUM" << kCR << "END_GROUP" << kCR;
  }
}

void WriteLayout(OT_DATA& data, std::ostream& out, FONT* font) {
  out << kCR;
  WriteGlyphs(out, font);
  WriteFontGroups(out, font);
  const auto& scripts = data.scripts;
  const auto& lookups = data.lookups;
  for (int32_t s = 0; s < scripts.Count(); ++s) {
    const OT_SCRIPT* script = data.ScriptAt(s);
    if (!script) continue;
    out << "DEF_SCRIPT NAME " << Quoted(NameOf(script->tag, OT_TAGNAME::kScript)) << " TAG "
        << Quoted(TagText(script->tag)) << kCR << kCR;
    std::vector<const OT_LANGUAGE*> languages{script->defaultLanguage};
    for (int32_t l = 0; l < script->languages.Count(); ++l) languages.push_back(script->languages.Data()[l]);
    for (size_t l = 0; l < languages.size(); ++l) {
      const OT_LANGUAGE* language = languages[l];
      if (!language) continue;
      if (l == 0)
        out << "DEF_LANGSYS NAME \"Default\" TAG \"dflt\"" << kCR << kCR;
      else
        out << "DEF_LANGSYS NAME " << Quoted(NameOf(language->tag, OT_TAGNAME::kLanguage)) << " TAG "
            << Quoted(TagText(language->tag)) << kCR << kCR;
      for (int32_t f = 0; f < language->features.Count(); ++f) {
        const OT_FEATURE* feature = data.FeatureAt(language->features.Data()[f]);
        if (!feature) continue;
        std::vector<const OT_LOOKUP*> substitutions;
        for (int32_t k = 0; k < feature->lookups.Count(); ++k) {
          const OT_LOOKUP* lookup = data.LookupAt(feature->lookups.Data()[k]);
          if (lookup && lookup->tableKind == OT_LOOKUP::kSubstitution) substitutions.push_back(lookup);
        }
        if (substitutions.empty()) continue;
        out << "DEF_FEATURE NAME " << Quoted(NameOf(feature->tag, OT_TAGNAME::kFeature)) << " TAG "
            << Quoted(TagText(feature->tag)) << kCR;
        for (const OT_LOOKUP* lookup : substitutions) out << " LOOKUP " << Quoted(TagText(lookup->tag)) << kCR;
        out << "END_FEATURE" << kCR;
      }
      out << "END_LANGSYS" << kCR;
    }
    out << "END_SCRIPT" << kCR;
  }

  // Every position of more than one glyph is a group of its own, and takes a list of its own
  // when rules share one.
  std::vector<OT_COVERAGE*> contextGroups;
  std::unordered_set<const OT_COVERAGE*> grouped;
  for (int32_t i = 0; i < lookups.Count(); ++i) {
    const OT_LOOKUP* lookup = data.LookupAt(i);
    if (!lookup || lookup->tableKind != OT_LOOKUP::kSubstitution || !IsContextual(lookup)) continue;
    for (int32_t k = 0; k < lookup->subtables.Count(); ++k) {
      auto* context = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(lookup->SubtableAt(k));
      if (!context) continue;
      for (auto& rule : context->rules)
        for (OT_COVERAGES* list : {&rule->backtrack, &rule->input, &rule->lookahead})
          for (auto& coverage : *list) {
            if (coverage->Count() < 2) {
              coverage->contextGroup = -1;
              continue;
            }
            if (!grouped.insert(coverage.get()).second) {
              data.KeepForText(coverage->Count());
              coverage = std::make_shared<OT_COVERAGE>(*coverage);
              grouped.insert(coverage.get());
            }
            coverage->contextGroup = static_cast<int32_t>(contextGroups.size());
            contextGroups.push_back(coverage.get());
          }
    }
  }
  for (OT_COVERAGE* coverage : contextGroups) {
    out << "DEF_GROUP " << Quoted(Numbered("cntx%.3d", coverage->contextGroup)) << kCR << " ENUM";
    for (int32_t g = 0; g < coverage->Count(); ++g) out << " GLYPH " << RuleGlyph(*coverage, g);
    out << " END_ENUM" << kCR << "END_GROUP" << kCR;
  }

  for (int32_t i = 0; i < lookups.Count(); ++i) {
    OT_LOOKUP* lookup = data.LookupAt(i);
    if (!Written(lookup)) continue;
    const char* direction = (lookup->lookupFlag & OT_LOOKUP::kRightToLeft) ? "RTL" : "LTR";
    const std::string tag = TagText(lookup->tag);
    if (IsContextual(lookup)) {
      for (int32_t k = 0; k < lookup->subtables.Count(); ++k) {
        out << "DEF_LOOKUP " << Quoted(tag + Numbered("-%.3d", k)) << " PROCESS_BASE PROCESS_MARKS ALL DIRECTION "
            << direction << kCR;
        if (OT_LOOKUP_SUBTABLE* subtable = lookup->SubtableAt(k)) subtable->WriteProjectText(out, &data, font);
      }
      continue;
    }
    out << "DEF_LOOKUP " << Quoted(tag) << " PROCESS_BASE PROCESS_MARKS ALL DIRECTION " << direction << kCR
        << "IN_CONTEXT" << kCR << "END_CONTEXT" << kCR << "AS_SUBSTITUTION" << kCR;
    for (int32_t k = 0; k < lookup->subtables.Count(); ++k)
      if (OT_LOOKUP_SUBTABLE* subtable = lookup->SubtableAt(k)) subtable->WriteProjectText(out, &data, font);
    out << "END_SUBSTITUTION" << kCR;
  }

  for (const char* line : {"GRID_PPEM 20", "PRESENTATION_PPEM 72", "PPOSITIONING_PPEM 144", "CMAP_FORMAT 1 0 0",
                           "CMAP_FORMAT 3 1 4 END"})
    out << line << kCR;
}

}  // namespace

int32_t OT_DATA::WriteProject(std::ostream& out, FONT* font) {
  if (!font) return 0;
  {
    // Counted before it is written: a refused text leaves nothing, and is never held whole.
    TEXTWORK work(*this, kProjectBase, kProjectPerByte);
    try {
      if (!RepeatedRulesFit(*this, font)) return OtError::kOverBudget;
      OT_TEXTSTREAM counted(*this, false);
      WriteLayout(*this, counted, font);
    } catch (const OT_EXCEPTION& e) {
      return e.Code();
    }
  }
  WriteLayout(*this, out, font);
  return 0;
}

void OT_LSS_SINGLE::WriteProjectText(std::ostream& out, OT_DATA*, FONT*) {
  // A missing substitute is written with an empty name.
  for (int32_t i = 0; i < coverage.Count(); ++i) WriteSubstitution(out, coverage, i, RuleGlyph(substitutes, i));
}

void OT_LSS_MULTIPLE::WriteProjectText(std::ostream& out, OT_DATA*, FONT*) {
  for (int32_t i = 0; i < coverage.Count(); ++i) {
    OT_COVERAGE one;
    one.Append(coverage.GlyphAt(i));
    WriteSubstitution(out, one, SequenceAt(i));
  }
}

void OT_LSS_ALTERNATE::WriteProjectText(std::ostream& out, OT_DATA*, FONT*) {
  for (int32_t i = 0; i < coverage.Count(); ++i) {
    OT_COVERAGE& set = SequenceAt(i);
    for (int32_t j = 0; j < set.Count(); ++j) WriteSubstitution(out, coverage, i, RuleGlyph(set, j));
  }
}

void OT_LSS_LIGATURE::WriteProjectText(std::ostream& out, OT_DATA*, FONT*) {
  for (size_t i = 0; i < components.size(); ++i) {
    OT_COVERAGE ligature;
    ligature.Append(ligatureGlyphs.GlyphAt(static_cast<int32_t>(i)));
    WriteSubstitution(out, *components[i], ligature);
  }
}

void OT_CONTEXT::WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) {
  const int32_t n = static_cast<int32_t>(input.size());
  // The project form substitutes at one position between its left and right context. A rule
  // without records substitutes nothing; its pattern stays, with an empty substitution.
  const int32_t at = lookupRecords.empty() ? 0 : std::min<int32_t>(lookupRecords[0].sequenceIndex, n);
  out << "IN_CONTEXT" << kCR;
  if (!backtrack.empty() || at > 0) {
    out << " LEFT";
    for (auto it = backtrack.rbegin(); it != backtrack.rend(); ++it) WriteContextItem(out, **it);
    for (int32_t i = 0; i < at; ++i) WriteContextItem(out, *input[static_cast<size_t>(i)]);
    out << kCR;
  }
  if (at + 1 < n || !lookahead.empty()) {
    out << " RIGHT";
    for (int32_t i = at + 1; i < n; ++i) WriteContextItem(out, *input[static_cast<size_t>(i)]);
    for (auto& c : lookahead) WriteContextItem(out, *c);
    out << kCR;
  }
  out << "END_CONTEXT" << kCR << "AS_SUBSTITUTION" << kCR;
  if (const OT_LOOKUP* lookup = ProjectLookup(data))
    for (int32_t k = 0; k < lookup->subtables.Count(); ++k)
      if (OT_LOOKUP_SUBTABLE* subtable = lookup->SubtableAt(k)) subtable->WriteProjectText(out, data, font);
  out << "END_SUBSTITUTION" << kCR;
}

const OT_LOOKUP* OT_CONTEXT::ProjectLookup(OT_DATA* data) const {
  // Only plain substitutions have a form here: a nested context (which may name its own
  // lookup) or a record naming no lookup leaves the block empty.
  const OT_LOOKUP* lookup =
      lookupRecords.empty() || !data ? nullptr : data->LookupAt(lookupRecords[0].lookupIndex + data->lookupBase);
  return lookup && lookup->tableKind == OT_LOOKUP::kSubstitution && lookup->lookupType >= 1 && lookup->lookupType <= 4
             ? lookup
             : nullptr;
}

void OT_LSS_CHAINED_CONTEXT::WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) {
  for (auto& rule : rules) rule->WriteProjectText(out, data, font);
}
