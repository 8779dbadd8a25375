/*
 * Holds the substitution subtables: reads them from the font's bytes, applies them to runs of
 * glyphs, names glyphs after them and writes them as feature text. Read fills a subtable from an
 * absolute offset and charges the buffer for what it makes; its lists can then be registered as
 * classes, whose names the text uses in place of glyph lists. ApplySubstitution works at the
 * position in state, appends to output, moves state past what it consumed and returns the number
 * of glyphs appended, 0 when nothing matches. Context subtables reach other lookups through
 * OT_DATA, on a per-thread nesting count. Glyph lists may be shared between records, so a change
 * to one shows in each record that holds it.
 */
#include "opentype/ot_substitutions.h"

#include "engine/glyph/glyph.h"
#include "opentype/ot_data.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Nested lookups may name each other in a circle; deeper than this nothing more is applied.
constexpr int32_t kMaxNesting = 16;
// How many context ApplySubstitution calls are on this thread's stack; one thread's nesting does
// not count against another's.
thread_local int32_t nesting = 0;

// Counts a level for as long as it lives, so that each way out of the caller, an exception
// included, gives the level back. The guard counts itself before TooDeep is asked: the 16th nested
// call still runs, the 17th is refused.
struct NestingGuard {
  NestingGuard() { ++nesting; }
  ~NestingGuard() { --nesting; }
  bool TooDeep() const { return nesting > kMaxNesting; }
};

// Find, paying for the glyphs it compared.
int32_t FindPaid(const OT_COVERAGE& list, const OT_GLYPH& glyph, OT_DATA* data) {
  const int32_t found = list.Find(glyph);
  // A hit at position 4 costs 5 and a miss in a list of 10 costs 11. A miss in an empty list still
  // costs 1, so no search is free.
  SpendOnText(data, found < 0 ? list.Count() + 1 : found + 1);
  return found;
}

OT_GLYPH GlyphFromFont(FONT* font, int32_t id) {
  OT_GLYPH g;
  g.FromFont(font, id);
  return g;
}

// Reads on from the buffer's current position, so the caller's last read must end right before the
// first id. The charge comes before the room is reserved.
void AppendIds(OT_BUFFER& buffer, OT_COVERAGE& list, int32_t count, FONT* font) {
  buffer.Spend(count);
  list.glyphs.Reserve(count);
  for (int32_t i = 0; i < count; ++i) list.Append(GlyphFromFont(font, buffer.ReadU16()));
}

// An empty result means that the list has no class name, or that there is no data to ask; callers
// then write the glyphs themselves.
std::string ClassName(OT_DATA* data, const OT_COVERAGE& list) {
  return data ? data->FeatureClassName(list.classIndex) : std::string();
}

void RegisterClass(OT_DATA* data, OT_COVERAGE& list) {
  // The class refers to this very list, not to a copy: the list must stay where it is for as long
  // as the class is registered, and classes have to go before their subtables do.
  if (data) data->AddClass(&list, 0);
}

void MarkClass(OT_DATA* data, const OT_COVERAGE& list, int32_t featureIndex) {
  // A list whose classIndex leads to no record is passed over.
  if (OT_CLASSRECORD* r = data ? data->ClassAt(list.classIndex) : nullptr) r->MarkFeature(featureIndex);
}

// Each list once, however many records share it.
void ResolveEach(const OT_COVERAGES& lists, FONT* font) {
  // Lists are told apart by address, not by content: two equal lists held separately are both
  // resolved.
  std::unordered_set<OT_COVERAGE*> resolved;
  for (const auto& list : lists)
    if (resolved.insert(list.get()).second) list->ResolveGlyphs(font);
}

// Gives null without a font or for an index outside 0 to GlyphCount() - 1. Ids come from the
// font's bytes or from a wrapped delta, so callers must expect null.
GLYPH* FontGlyph(FONT* font, int32_t index) {
  return font && index >= 0 && index < font->GlyphCount() ? font->GetGlyph(index) : nullptr;
}

// Needs a font; the MakeNames methods return early when they have none. Only whether the name is
// found matters, the index is dropped.
bool NameFree(FONT* font, const std::string& name) {
  int32_t index;
  return !font->FindGlyphByName(name.c_str(), &index, true);
}

}  // namespace

// Writes the glyphs from first up to but not including end; a negative or too large end means the
// end of the list. With 5 glyphs, first 4 and end 8, end becomes 5 and the one glyph left is
// written without brackets. An empty range writes nothing.
void OT_WriteGlyphList(std::ostream& out, OT_COVERAGE& list, int32_t first, int32_t end) {
  if (end < 0 || end > list.Count()) end = list.Count();
  if (first >= end) return;
  if (end - first == 1) {
    out << list.NameAt(first);
    return;
  }
  out << '[';
  for (int32_t i = first; i < end; ++i) out << (i > first ? " " : "") << list.NameAt(i);
  out << ']';
}

// Prefers the class name, as @name, and falls back on the whole list of glyphs.
void OT_WriteListOrClass(std::ostream& out, OT_COVERAGE& list, OT_DATA* data) {
  if (const std::string name = ClassName(data, list); !name.empty()) {
    out << '@' << name;
    return;
  }
  OT_WriteGlyphList(out, list);
}

// --- single ---

void OT_LSS_SINGLE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  const uint16_t substFormat = buffer.ReadU16(offset);
  // Offsets inside a subtable count from its own start, hence the added offset. Reading the
  // coverage moves the buffer, so the later reads name their place again.
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  if (substFormat == 1) {
    // The stored value is signed: 0xFFFD is -3, which takes glyph 10 to 7. Glyph 1 gives -2, which
    // the mask below turns into 65534.
    const int16_t delta = static_cast<int16_t>(buffer.ReadU16(offset + 4));
    buffer.Spend(coverage.Count());
    substitutes.glyphs.Reserve(coverage.Count());
    for (int32_t i = 0; i < coverage.Count(); ++i) {
      // The delta wraps around at 65536.
      const int32_t id = (coverage.GlyphAt(i).glyphIndex + delta) & 0xFFFF;
      substitutes.Append(GlyphFromFont(font, id));
    }
  } else if (substFormat == 2) {
    // Substitute i belongs to covered glyph i, so ids beyond the coverage's length are not read.
    // The read at offset + 4 also leaves the buffer on the first id, where AppendIds goes on.
    const int32_t count = std::min<int32_t>(coverage.Count(), buffer.ReadU16(offset + 4));
    AppendIds(buffer, substitutes, count, font);
  } else {
    // The exception ends the reading of the whole LookupList: ReadLookupList catches it outside
    // its loop over the lookups.
    throw OT_EXCEPTION(OtError::kBadFormat);
  }
}

void OT_LSS_SINGLE::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  // With no class name on either side the pairs are split over short statements. Once one side has
  // a name, both sides are written whole in a single statement, because a class cannot be cut into
  // pieces.
  if (ClassName(data, coverage).empty() && ClassName(data, substitutes).empty()) {
    // Both lists are cut at the same index, which keeps the pairs together. Six glyphs give one
    // statement with glyphs 0 to 3 and one with 4 and 5.
    for (int32_t i = 0; i < coverage.Count(); i += 4) {
      out << "    sub ";
      OT_WriteGlyphList(out, coverage, i, std::min(coverage.Count(), i + 4));
      out << " by ";
      OT_WriteGlyphList(out, substitutes, i, std::min(substitutes.Count(), i + 4));
      out << ";\n" << std::flush;
    }
    return;
  }
  out << "    sub ";
  OT_WriteListOrClass(out, coverage, data);
  out << " by ";
  OT_WriteListOrClass(out, substitutes, data);
  out << ";\n" << std::flush;
}

// On a miss neither output nor state is touched, so the caller can try something else at the same
// position.
int32_t OT_LSS_SINGLE::ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) {
  const int32_t found = FindPaid(coverage, input.GlyphAt(*state), data);
  if (found < 0) return 0;
  output.Append(substitutes.GlyphAt(found));
  *state += 1;
  return 1;
}

// Gives the glyphs this subtable takes as input. WriteRule fills an input position with them when
// its own list is empty.
void OT_LSS_SINGLE::CollectGlyphs(OT_COVERAGE& list) {
  for (int32_t i = 0; i < coverage.Count(); ++i) list.Append(coverage.GlyphAt(i));
}

void OT_LSS_SINGLE::MakeClasses(OT_DATA* data) {
  RegisterClass(data, coverage);
  RegisterClass(data, substitutes);
}

void OT_LSS_SINGLE::MarkClasses(OT_DATA* data, int32_t featureIndex) {
  MarkClass(data, coverage, featureIndex);
  MarkClass(data, substitutes, featureIndex);
}

// Names unnamed substitutes after their input glyph and the feature tag: with the tag smcp, the
// substitute of "a" becomes "a.smcp". Each candidate is used only when no glyph of the font has it
// yet.
void OT_LSS_SINGLE::MakeNames(OT_DATA*, const char* tag, FONT* font) {
  if (!font) return;
  OT_TAG t;
  OT_TAG::Set(t, tag);
  const std::string suffix = OT_TAG::ToString(t);
  for (int32_t i = 0; i < coverage.Count() && i < substitutes.Count(); ++i) {
    GLYPH* in = FontGlyph(font, coverage.GlyphAt(i).glyphIndex);
    GLYPH* out = FontGlyph(font, substitutes.GlyphAt(i).glyphIndex);
    // The input needs a real name to build on, and a substitute that already has one keeps it. A
    // substitute named here can serve as a named input for a later pair.
    if (!in || !out || OT_IsPlaceholderName(in) || !OT_IsPlaceholderName(out)) continue;
    std::string base = in->Name();
    std::string chosen;
    size_t dot = base.find('.');
    if (dot != std::string::npos) {
      // For a name with a dot the tag first replaces everything after the first dot: "a.alt" gives
      // "a.smcp".
      if (std::string c = base.substr(0, dot) + "." + suffix; NameFree(font, c)) chosen = c;
      // If that name is taken, each later dot is tried as the place to cut, and a dot that did not
      // help becomes an underscore. "a.x.y" gives "a.x_smcp"; if that is taken too, base becomes
      // "a.x_y" for the last attempt below.
      for (dot = base.find('.', dot + 1); chosen.empty() && dot != std::string::npos; dot = base.find('.', dot + 1)) {
        if (std::string c = base.substr(0, dot) + "_" + suffix; NameFree(font, c)) chosen = c;
        else base[dot] = '_';
      }
    }
    if (chosen.empty()) {
      // The last attempt keeps the whole base. The tag follows an underscore when base still has a
      // dot, so that no second one is added: "a.alt" gives "a.alt_smcp", plain "a" gives "a.smcp".
      // If this is taken as well, the glyph keeps its placeholder name.
      const std::string c = base + (base.find('.') != std::string::npos ? "_" : ".") + suffix;
      if (NameFree(font, c)) chosen = c;
    }
    if (!chosen.empty()) out->SetName(chosen.c_str(), false);
  }
}

void OT_LSS_SINGLE::ResolveGlyphs(FONT* font) {
  coverage.ResolveGlyphs(font);
  substitutes.ResolveGlyphs(font);
}

// --- multiple and alternate ---

void OT_LSS_MULTIPLE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  // Entry k of sequences is the list for covered glyph k. OT_LSS_ALTERNATE works on the same
  // pairing, with the list as a choice of glyphs instead of a sequence.
  if (buffer.ReadU16(offset) != 1) throw OT_EXCEPTION(OtError::kBadFormat);
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  const uint16_t count = buffer.ReadU16(offset + 4);
  // More sequences than covered glyphs would leave some without a glyph to belong to. Fewer are
  // accepted; SequenceAt supplies empty lists for the rest.
  if (coverage.Count() < count) throw OT_EXCEPTION(OtError::kTooManySequences);
  // A sequence at an offset already read is that list again: thousands of covered glyphs may
  // name one set of thousands of glyphs, held once. Each record pays its place, and its entry
  // in the class registry.
  std::unordered_map<uint32_t, std::shared_ptr<OT_COVERAGE>> read;
  buffer.SpendMemory(int64_t{count} * static_cast<int64_t>(sizeof(std::shared_ptr<OT_COVERAGE>)));
  sequences.reserve(count);
  for (uint16_t k = 0; k < count; ++k) {
    const uint32_t at = offset + buffer.ReadU16(offset + 6 + 2u * k);
    // A null entry means that this offset has not been read yet. The map's entry is filled through
    // the reference, so a second record at the same offset finds the list and only copies the
    // pointer.
    std::shared_ptr<OT_COVERAGE>& sequence = read[at];
    if (!sequence) {
      buffer.SpendMemory(kOtSharedListMemory);
      sequence = std::make_shared<OT_COVERAGE>();
      // The count is read while the call's arguments are evaluated, which leaves the buffer on the
      // first id for AppendIds.
      AppendIds(buffer, *sequence, buffer.ReadU16(at), font);
    }
    // Charged for each record even when the list is shared, because MakeClasses registers once for
    // each entry of sequences.
    if (sequence->Count() > 1) buffer.SpendMemory(OT_DATA::kClassMemory);
    sequences.push_back(sequence);
  }
}

// Grows sequences with new empty lists until i exists: with 3 sequences and 5 covered glyphs,
// asking for 4 adds two. i must not be negative. The returned reference survives later growth,
// since the vector holds pointers.
OT_COVERAGE& OT_LSS_MULTIPLE::SequenceAt(int32_t i) {
  while (static_cast<int32_t>(sequences.size()) <= i) sequences.push_back(std::make_shared<OT_COVERAGE>());
  return *sequences[static_cast<size_t>(i)];
}

void OT_LSS_MULTIPLE::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  // Commented: the compiler reads an output list here as one glyph class.
  for (int32_t i = 0; i < coverage.Count(); ++i) {
    OT_COVERAGE& sequence = SequenceAt(i);
    out << "#    sub " << coverage.NameAt(i) << " by ";
    // A sequence without a class name is written as bare glyphs with spaces between them, not in
    // brackets as OT_WriteGlyphList would do.
    if (const std::string name = ClassName(data, sequence); !name.empty()) {
      out << '@' << name;
    } else {
      for (int32_t k = 0; k < sequence.Count(); ++k) out << (k ? " " : "") << sequence.NameAt(k);
    }
    out << ";\n" << std::flush;
  }
}

// Replaces one glyph by its whole sequence. An empty sequence appends nothing and returns 0, with
// state moved past the glyph.
int32_t OT_LSS_MULTIPLE::ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) {
  const int32_t found = FindPaid(coverage, input.GlyphAt(*state), data);
  if (found < 0) return 0;
  OT_COVERAGE& sequence = SequenceAt(found);
  for (int32_t k = 0; k < sequence.Count(); ++k) output.Append(sequence.GlyphAt(k));
  *state += 1;
  return sequence.Count();
}

void OT_LSS_MULTIPLE::CollectGlyphs(OT_COVERAGE& list) {
  for (int32_t i = 0; i < coverage.Count(); ++i) list.Append(coverage.GlyphAt(i));
}

// OT_CONTEXT::LookupsAt uses these counts to follow how a lookup shifts the glyphs behind it. The
// length of the first sequence stands for all of them.
void OT_LSS_MULTIPLE::GetCounts(int32_t* inputCount, int32_t* outputCount) {
  *inputCount = 1;
  *outputCount = sequences.empty() ? 1 : sequences[0]->Count();
}

void OT_LSS_MULTIPLE::MakeClasses(OT_DATA* data) {
  RegisterClass(data, coverage);
  for (auto& s : sequences) RegisterClass(data, *s);
}

void OT_LSS_MULTIPLE::MarkClasses(OT_DATA* data, int32_t featureIndex) {
  MarkClass(data, coverage, featureIndex);
  for (auto& s : sequences) MarkClass(data, *s, featureIndex);
}

void OT_LSS_MULTIPLE::ResolveGlyphs(FONT* font) {
  coverage.ResolveGlyphs(font);
  ResolveEach(sequences, font);
}

void OT_LSS_ALTERNATE::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  for (int32_t i = 0; i < coverage.Count(); ++i) {
    OT_COVERAGE& set = SequenceAt(i);
    out << "    sub " << coverage.NameAt(i) << " from ";
    // One alternate stays a class: written bare it would make a single substitution.
    if (ClassName(data, set).empty() && set.Count() == 1)
      out << '[' << set.NameAt(0) << ']';
    else
      OT_WriteListOrClass(out, set, data);
    out << ";\n" << std::flush;
  }
}

// Nothing here can choose among the alternates, so the first of the set is taken.
int32_t OT_LSS_ALTERNATE::ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) {
  const int32_t found = FindPaid(coverage, input.GlyphAt(*state), data);
  if (found < 0) return 0;
  output.Append(SequenceAt(found).GlyphAt(0));
  *state += 1;
  return 1;
}

void OT_LSS_ALTERNATE::GetCounts(int32_t* inputCount, int32_t* outputCount) {
  *inputCount = 1;
  *outputCount = 1;
}

// --- ligature ---

void OT_LSS_LIGATURE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  if (buffer.ReadU16(offset) != 1) throw OT_EXCEPTION(OtError::kBadFormat);
  // The coverage is needed only while reading. Each ligature's list gets its first glyph put in
  // front, so matching and writing work on the components alone.
  OT_COVERAGE firsts;
  firsts.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  const uint16_t setCount = buffer.ReadU16(offset + 4);
  // Every set and ligature offset may name the same parts: the records are paid for before
  // they are made, with room for all of them made once.
  int64_t total = 0;
  // The inner read finds the set's offset, the outer one the ligature count at the start of that
  // set. Nothing is built in this pass.
  for (uint16_t i = 0; i < setCount; ++i) total += buffer.ReadU16(offset + buffer.ReadU16(offset + 6 + 2u * i));
  buffer.SpendMemory(total * static_cast<int64_t>(sizeof(OT_GLYPH) + sizeof(std::shared_ptr<OT_COVERAGE>)));
  // (Beyond a million the arrays grow as they fill.)
  const int64_t room = std::min<int64_t>(total, int64_t{1} << 20);
  ligatureGlyphs.glyphs.Reserve(static_cast<int32_t>(room));
  components.reserve(static_cast<size_t>(room));
  // A Ligature at an offset already read is read once, and the ligatures of a set that name
  // it share their components. Its first component is the set's glyph: a set at the offset
  // of another set makes its own list, a copy with its glyph first.
  struct READ {
    OT_GLYPH ligature;
    std::shared_ptr<OT_COVERAGE> parts;
    // Index of the set whose glyph stands first in parts. Only the latest set is remembered, so an
    // offset named again by the same set shares the list, and one named by another set gets a
    // copy.
    int32_t set;
  };
  std::unordered_map<uint32_t, READ> read;
  for (uint16_t i = 0; i < setCount; ++i) {
    const uint32_t set = offset + buffer.ReadU16(offset + 6 + 2u * i);
    const uint16_t ligatureCount = buffer.ReadU16(set);
    for (uint16_t k = 0; k < ligatureCount; ++k) {
      const uint32_t at = set + buffer.ReadU16(set + 2 + 2u * k);
      auto [entry, fresh] = read.try_emplace(at);
      READ& r = entry->second;
      // fresh must be asked first: a new entry has set 0, which would look like a match while set
      // 0 is being read and leave parts null.
      if (fresh || r.set != i) {
        // For sets 0 and 1 at one offset, with first glyphs f and g, a stored ligature of "f i" is
        // read for set 0 and copied as "g i" for set 1. The ligatures added for set 0 keep the old
        // list.
        auto parts = fresh ? std::make_shared<OT_COVERAGE>() : std::make_shared<OT_COVERAGE>(*r.parts);
        buffer.SpendMemory(kOtSharedListMemory);
        buffer.Spend(parts->Count());
        if (fresh) {
          // This read leaves the buffer on the component count, and the read of the count leaves
          // it on the component ids; the three steps have to stay in this order.
          r.ligature = GlyphFromFont(font, buffer.ReadU16(at));
          parts->Append(firsts.GlyphAt(i));
          const uint16_t componentCount = buffer.ReadU16();
          // The count includes the first glyph, which is not stored here: 3 means two more ids. A
          // count of 0 or 1 reads none, which also keeps the subtraction from going negative.
          if (componentCount > 1) AppendIds(buffer, *parts, componentCount - 1, font);
        } else {
          parts->GlyphAt(0) = firsts.GlyphAt(i);
        }
        r.parts = std::move(parts);
        r.set = i;
      }
      // Ligatures are added in stored order, which decides which one wins when several match.
      Add(r.ligature, r.parts);
    }
  }
}

// ligatureGlyphs and components are parallel: entry i of one belongs to entry i of the other, so
// both must grow together.
void OT_LSS_LIGATURE::Add(const OT_GLYPH& ligature, std::shared_ptr<OT_COVERAGE> parts) {
  ligatureGlyphs.Append(ligature);
  components.push_back(std::move(parts));
}

void OT_LSS_LIGATURE::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  // The ligatures written so far by their components' names, which equal components share:
  // a subtable may hold a hundred thousand, and each compared with all before it would take
  // minutes.
  std::unordered_map<std::string, std::vector<const OT_COVERAGE*>> written;
  std::string key;
  for (size_t i = 0; i < components.size(); ++i) {
    OT_COVERAGE& parts = *components[i];
    // Only the first ligature of the same components ever applies; the compiler would keep
    // the last.
    key.clear();
    // A zero byte ends each name, so that the glyphs "a", "bc" and "ab", "c" give different keys.
    for (int32_t k = 0; k < parts.Count(); ++k) key.append(parts.glyphs.Data()[k].name).push_back('\0');
    std::vector<const OT_COVERAGE*>& same = written[key];
    // The key only narrows the search. Lists with the same names go into one bucket, and Equals
    // decides whether they really are the same.
    if (std::any_of(same.begin(), same.end(), [&](const OT_COVERAGE* other) { return other->Equals(parts); })) continue;
    same.push_back(&parts);
    // One component would read as a single substitution, which a ligature lookup cannot hold.
    out << (parts.Count() == 1 && ClassName(data, parts).empty() ? "#    sub " : "    sub ");
    if (const std::string name = ClassName(data, parts); !name.empty()) {
      out << '@' << name;
    } else {
      for (int32_t k = 0; k < parts.Count(); ++k) out << (k ? " " : "") << parts.NameAt(k);
    }
    out << " by " << ligatureGlyphs.NameAt(static_cast<int32_t>(i)) << ";\n" << std::flush;
  }
}

// Tries the ligatures in stored order and takes the first whose components all match from state
// on. There is no coverage to rule out a glyph early, so each attempt is charged 1 plus its number
// of components.
int32_t OT_LSS_LIGATURE::ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) {
  for (size_t i = 0; i < components.size(); ++i) {
    const int32_t n = components[i]->Count();
    SpendOnText(data, int64_t{1} + n);
    if (!components[i]->MatchesAt(input, *state, n)) continue;
    output.Append(ligatureGlyphs.GlyphAt(static_cast<int32_t>(i)));
    *state += n;
    return 1;
  }
  return 0;
}

// Gives the glyphs of every component, not just the first ones.
void OT_LSS_LIGATURE::CollectGlyphs(OT_COVERAGE& list) {
  for (auto& parts : components)
    for (int32_t k = 0; k < parts->Count(); ++k) list.Append(parts->GlyphAt(k));
}

// Goes by the first ligature, and by one glyph if there is none or it is empty. LookupsAt does not
// ask a ligature lookup for its counts, since ligatures of one lookup may differ in length.
void OT_LSS_LIGATURE::GetCounts(int32_t* inputCount, int32_t* outputCount) {
  *inputCount = components.empty() ? 1 : std::max(1, components[0]->Count());
  *outputCount = 1;
}

// Joins the names of the components with underscores: f, f and i give "f_f_i". The ligature keeps
// its placeholder when a component is outside the font or has only a placeholder name itself, or
// when the joined name is taken.
void OT_LSS_LIGATURE::MakeNames(OT_DATA*, const char*, FONT* font) {
  if (!font) return;
  for (size_t i = 0; i < components.size(); ++i) {
    GLYPH* ligature = FontGlyph(font, ligatureGlyphs.GlyphAt(static_cast<int32_t>(i)).glyphIndex);
    if (!ligature || !OT_IsPlaceholderName(ligature)) continue;
    std::string name;
    bool usable = true;
    for (int32_t k = 0; k < components[i]->Count() && usable; ++k) {
      const GLYPH* part = FontGlyph(font, components[i]->GlyphAt(k).glyphIndex);
      usable = part && !OT_IsPlaceholderName(part);
      if (!usable) break;
      if (k) name += '_';
      name += part->Name();
    }
    if (usable && !name.empty() && NameFree(font, name)) ligature->SetName(name.c_str(), false);
  }
}

void OT_LSS_LIGATURE::ResolveGlyphs(FONT* font) {
  ligatureGlyphs.ResolveGlyphs(font);
  ResolveEach(components, font);
}

// --- context rules ---

OT_CLASSLISTS::OT_CLASSLISTS(const OT_CLASSDEFINITION& classes, FONT* font, OT_BUFFER& budget)
    : font_(font), budget_(budget) {
  // Glyphs and class values are parallel arrays; only the part that both have is used.
  const int32_t n = std::min(classes.Count(), classes.classes.Count());
  // With a font, class 0 is gathered from the font's glyphs.
  auto listed = [&](int32_t i) {
    const uint16_t value = static_cast<uint16_t>(classes.classes.Data()[i]);
    // Without a font there is nothing to gather class 0 from, so its list then holds just the
    // glyphs the definition puts in class 0 explicitly.
    return value != 0 || !font_;
  };
  // The lists copy the definition's glyphs: each made at its size.
  std::unordered_map<uint16_t, int32_t> sizes;
  for (int32_t i = 0; i < n; ++i)
    if (listed(i)) ++sizes[static_cast<uint16_t>(classes.classes.Data()[i])];
  for (const auto& [value, size] : sizes) {
    budget_.Spend(size);
    List(value)->glyphs.Reserve(size);
  }
  for (int32_t i = 0; i < n; ++i) {
    const OT_GLYPH& g = classes.glyphs.Data()[i];
    const uint16_t value = static_cast<uint16_t>(classes.classes.Data()[i]);
    if (listed(i)) List(value)->Append(g);
    // Only glyphs of a class other than 0 are marked. One listed with class 0 stays unmarked, just
    // like one the definition does not mention, and an index below 0 has no place in the table.
    if (value == 0 || g.glyphIndex < 0) continue;
    // The table is indexed by glyph id and grows to the highest id met: id 300 in an empty table
    // makes it 301 long.
    if (static_cast<size_t>(g.glyphIndex) >= classed_.size()) classed_.resize(static_cast<size_t>(g.glyphIndex) + 1, false);
    classed_[static_cast<size_t>(g.glyphIndex)] = true;
  }
}

// Makes an empty list the first time a value is asked for, and charges for it then. The reference
// stays valid when other values are added later, as an unordered_map does not move its elements.
std::shared_ptr<OT_COVERAGE>& OT_CLASSLISTS::List(uint16_t value) {
  std::shared_ptr<OT_COVERAGE>& list = lists_[value];
  if (!list) {
    // Rules may ask for any of 65,536 class values.
    budget_.SpendMemory(kOtSharedListMemory + static_cast<int64_t>(sizeof(*lists_.begin()) + sizeof(void*)) +
                        OT_BUFFER::kBlockOverhead);
    list = std::make_shared<OT_COVERAGE>();
  }
  return list;
}

std::shared_ptr<OT_COVERAGE> OT_CLASSLISTS::Shared(uint16_t value) {
  std::shared_ptr<OT_COVERAGE>& list = List(value);
  // The glyphs of class 0 are gathered only when a rule first asks for them. zeroMade_ keeps a
  // second request from adding them again.
  if (value == 0 && !zeroMade_ && font_) {
    zeroMade_ = true;
    // Unlike the others, class 0 may hold most of the font.
    budget_.Spend(font_->GlyphCount());
    list->glyphs.Reserve(font_->GlyphCount());
    for (int32_t id = 0; id < font_->GlyphCount(); ++id)
      if (!Classed(id)) list->Append(GlyphFromFont(font_, id));
  }
  return list;
}

// Keeps the list's order and leaves the original as it is. CoveredZero uses this to narrow the
// coverage down to its class 0 glyphs.
OT_COVERAGE OT_CLASSLISTS::InClassZero(const OT_COVERAGE& list) const {
  OT_COVERAGE out;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (!Classed(list.glyphs.Data()[i].glyphIndex)) out.Append(list.glyphs.Data()[i]);
  return out;
}

// Returns the first record for the sequence index, or -1 when there is none.
int32_t OT_CONTEXT::FindRecord(int32_t sequenceIndex) const {
  for (size_t r = 0; r < lookupRecords.size(); ++r)
    if (lookupRecords[r].sequenceIndex == sequenceIndex) return static_cast<int32_t>(r);
  return -1;
}

// Works out the lookups of all positions to answer for one, so a loop over the positions should
// call LookupsAt once instead. A position outside the input gives -1.
int32_t OT_CONTEXT::LookupAt(int32_t pos, OT_DATA* data) const {
  if (pos < 0 || pos >= static_cast<int32_t>(input.size())) return -1;
  return LookupsAt(data)[static_cast<size_t>(pos)];
}

// Gives, for each input position, the index of the lookup that works there in the list of all
// lookups, or -1. A record's sequence index counts glyphs as they stand after earlier lookups, so
// the walk keeps two counters: i over the input and seq over the rewritten glyphs. Input "a b c"
// with a lookup at 0 that turns one glyph into two: after a, i is 1 and seq is 2, so a record with
// sequence index 2 belongs to b.
std::vector<int32_t> OT_CONTEXT::LookupsAt(OT_DATA* data) const {
  const int32_t inputCount = static_cast<int32_t>(input.size());
  std::vector<int32_t> at(input.size(), -1);
  if (!data) return at;
  // The first record of each sequence index, found once: a rule may hold thousands of both.
  std::unordered_map<int64_t, int32_t> firstRecord;
  // emplace keeps the earliest record of an index and ignores repeats. The stored lookup index
  // counts within its own table's LookupList, so lookupBase shifts it to the list that all tables
  // share.
  for (const OT_LOOKUPRECORD& r : lookupRecords) firstRecord.emplace(r.sequenceIndex, r.lookupIndex + data->lookupBase);
  int64_t seq = 0;
  for (int32_t i = 0; i < inputCount;) {
    const auto record = firstRecord.find(seq);
    const int32_t index = record == firstRecord.end() ? -1 : record->second;
    OT_LOOKUP* lookup = data->LookupAt(index);
    if (!lookup) {
      ++seq;
      ++i;
      continue;
    }
    int32_t span = 1, produced = 1;
    // A ligature lookup is given all the input that is left and counts as producing one glyph:
    // with "f f i" and the lookup at 0, all three positions get its index. The table kind is
    // checked too because type 4 is a different kind of lookup in positioning.
    if (lookup->lookupType == 4 && lookup->tableKind == OT_LOOKUP::kSubstitution) {
      span = inputCount - i;
    } else if (OT_LOOKUP_SUBTABLE* first = lookup->SubtableAt(0)) {
      first->GetCounts(&span, &produced);
    }
    span = std::max(1, std::min(span, inputCount - i));  // so that the walk always moves on
    // Each covered position carries the index, not just the first; SpanAt finds the length of the
    // span again from this.
    std::fill(at.begin() + i, at.begin() + i + span, index);
    seq += produced;
    i += span;
  }
  return at;
}

namespace {

// 1 plus the positions after idx that the same lookup covers.
int32_t SpanAt(const std::vector<int32_t>& at, int32_t idx) {
  // For {5, 5, -1} and idx 0 the result is 2. Neighbouring positions with the same lookup count as
  // one span, whether one record or two put it there.
  int32_t m = 1;
  while (static_cast<size_t>(idx + m) < at.size() && at[static_cast<size_t>(idx + m)] == at[static_cast<size_t>(idx)]) ++m;
  return m;
}

}  // namespace

// p is the place in run of the first input glyph, with the backtrack before it and the lookahead
// after the input. The lists are tested in turn, and the first one that lacks its glyph ends the
// test.
bool OT_CONTEXT::Matches(const OT_COVERAGE& run, int32_t p, OT_DATA* data) const {
  const int32_t b = static_cast<int32_t>(backtrack.size());
  const int32_t n = static_cast<int32_t>(input.size());
  const int32_t a = static_cast<int32_t>(lookahead.size());
  SpendOnText(data, 1);
  // This check covers all three loops below, which index the glyph array directly: the lowest
  // place read is p - b and the highest p + n + a - 1.
  if (p < b || p + n + a > run.Count()) return false;
  const OT_GLYPH* glyphs = run.glyphs.Data();
  // Backtrack is held nearest first: with p at 2, entry 0 is tested against glyph 1 and entry 1
  // against glyph 0.
  for (int32_t j = 0; j < b; ++j)
    if (FindPaid(*backtrack[static_cast<size_t>(j)], glyphs[p - 1 - j], data) < 0) return false;
  for (int32_t j = 0; j < n; ++j)
    if (FindPaid(*input[static_cast<size_t>(j)], glyphs[p + j], data) < 0) return false;
  for (int32_t j = 0; j < a; ++j)
    if (FindPaid(*lookahead[static_cast<size_t>(j)], glyphs[p + n + j], data) < 0) return false;
  return true;
}

namespace {

// A rule as its bytes give it: the values of its positions (glyph ids, classes or coverage
// offsets; the first input position of a set's rule is its set's) and its lookup records.
struct STOREDRULE {
  std::vector<uint16_t> backtrack, input, lookahead;
  std::vector<OT_LOOKUPRECORD> records;
};

// count values at the buffer's position, paid for by the memory they take.
std::vector<uint16_t> ReadValues(OT_BUFFER& buffer, uint16_t count) {
  buffer.SpendMemory(2 * int64_t{count} + OT_BUFFER::kBlockOverhead);
  std::vector<uint16_t> values(count);
  buffer.ReadU16Array(values.data(), count);
  return values;
}

std::vector<OT_LOOKUPRECORD> ReadRecords(OT_BUFFER& buffer, uint16_t count) {
  buffer.SpendMemory(static_cast<int64_t>(sizeof(OT_LOOKUPRECORD)) * count + OT_BUFFER::kBlockOverhead);
  std::vector<OT_LOOKUPRECORD> records(count);
  for (OT_LOOKUPRECORD& r : records) {
    r.sequenceIndex = buffer.ReadU16();
    r.lookupIndex = buffer.ReadU16();
  }
  return records;
}

// The rules of a subtable by offset, each read once: sets by the thousand may name one set of
// rules, and its offsets one rule.
class STOREDRULES {
public:
  STOREDRULES(OT_BUFFER& buffer, bool chained) : buffer_(buffer), chained_(chained) {}

  // The reference stays valid for the life of this object, however many rules are read after it.
  const STOREDRULE& At(uint32_t at) {
    auto [entry, fresh] = read_.try_emplace(at);
    if (!fresh) return entry->second;
    STOREDRULE& r = entry->second;
    // The stored input count includes the first position, which comes from the set and is not
    // stored in the rule: 3 means two values. A count of 0 gives 0, where a plain subtraction
    // would wrap to 65535.
    auto rest = [](uint16_t inputCount) { return static_cast<uint16_t>(inputCount > 1 ? inputCount - 1 : 0); };
    if (chained_) {
      // Each count stands directly before its values, so these four statements follow the order of
      // the bytes and cannot be swapped.
      r.backtrack = ReadValues(buffer_, buffer_.ReadU16(at));
      r.input = ReadValues(buffer_, rest(buffer_.ReadU16()));
      r.lookahead = ReadValues(buffer_, buffer_.ReadU16());
      r.records = ReadRecords(buffer_, buffer_.ReadU16());
    } else {
      // Unlike in a chained rule, both counts come before the values, so the record count has to
      // be read before the input.
      const uint16_t inputCount = buffer_.ReadU16(at);
      const uint16_t recordCount = buffer_.ReadU16();
      r.input = ReadValues(buffer_, rest(inputCount));
      r.records = ReadRecords(buffer_, recordCount);
    }
    return r;
  }

private:
  OT_BUFFER& buffer_;
  bool chained_;
  std::unordered_map<uint32_t, STOREDRULE> read_;
};

// The lists of a subtable's positions, each made once (and paid for) and shared by every
// position that names it: a glyph by its id, the covered glyph of a set, a coverage by its
// offset.
class POSITIONLISTS {
public:
  // These keep three kinds of key apart in one map. Glyph ids, set indices and coverage offsets
  // are all 16 bits wide, so they fill 0 to 0xFFFF, 0x10000 to 0x1FFFF and 0x20000 to 0x2FFFF and
  // never meet.
  static constexpr uint32_t kSetGlyph = 0x10000, kCoverage = 0x20000;

  explicit POSITIONLISTS(OT_BUFFER& buffer) : buffer_(buffer) {}

  // make fills a new list and pays for its glyphs.
  template <typename Make>
  const std::shared_ptr<OT_COVERAGE>& Get(uint32_t key, Make make) {
    std::shared_ptr<OT_COVERAGE>& list = lists_[key];
    // make runs only for a new key; a later request gets the list as it stands, so a key must
    // always mean the same glyphs.
    if (!list) {
      buffer_.SpendMemory(kOtSharedListMemory + static_cast<int64_t>(sizeof(*lists_.begin()) + sizeof(void*)) +
                          OT_BUFFER::kBlockOverhead);
      list = std::make_shared<OT_COVERAGE>();
      make(*list);
    }
    return list;
  }
  const std::shared_ptr<OT_COVERAGE>& Glyph(uint32_t key, const OT_GLYPH& glyph) {
    return Get(key, [&](OT_COVERAGE& list) {
      buffer_.Spend(1);
      list.Append(glyph);
    });
  }

private:
  OT_BUFFER& buffer_;
  std::unordered_map<uint32_t, std::shared_ptr<OT_COVERAGE>> lists_;
};

// What a rule costs besides its positions' lists: the object, its place among the subtable's
// rules, its records, and each position's place (with the room its part grows into) and its
// entry in the class registry when its list holds more than one glyph.
int64_t RuleMemory(const OT_CONTEXT& rule) {
  int64_t bytes = static_cast<int64_t>(sizeof(OT_CONTEXT) + 2 * sizeof(void*) +
                                       sizeof(OT_LOOKUPRECORD) * rule.lookupRecords.size()) +
                  5 * OT_BUFFER::kBlockOverhead;
  // A shared list is counted again at every position that uses it, because the classes are
  // registered position by position. The rule must be complete when it is measured, as the size of
  // its lists enters the sum.
  for (const OT_COVERAGES* part : {&rule.backtrack, &rule.input, &rule.lookahead})
    for (const auto& list : *part)
      bytes += static_cast<int64_t>(2 * sizeof(list)) + (list->Count() > 1 ? OT_DATA::kClassMemory : 0);
  return bytes;
}

// Calls make(set index, stored rule) for every rule of the sets whose offsets start at
// offsets (a set offset of 0 is no set) and keeps what it makes. Every set and rule offset may
// name the same rule: each rule is paid for, all before the first is kept.
template <typename Make>
void ForEachRule(OT_BUFFER& buffer, uint32_t base, uint32_t offsets, bool chained, Make make,
                 std::vector<std::unique_ptr<OT_CONTEXT>>& rules) {
  STOREDRULES stored(buffer, chained);
  // The set count is the 16-bit value directly before the offsets.
  const uint16_t setCount = buffer.ReadU16(offsets - 2);
  auto each = [&](auto visit) {
    for (uint16_t i = 0; i < setCount; ++i) {
      const uint16_t setOffset = buffer.ReadU16(offsets + 2u * i);
      if (!setOffset) continue;
      const uint32_t set = base + setOffset;
      const uint16_t ruleCount = buffer.ReadU16(set);
      // A set's offset counts from the subtable, a rule's offset from its set. Rules are visited
      // in stored order, which matters because the first rule that matches is the one applied.
      for (uint16_t k = 0; k < ruleCount; ++k) visit(make(i, stored.At(set + buffer.ReadU16(set + 2 + 2u * k))));
    }
  };
  // The whole set of rules is made twice: here each is measured and dropped, below it is made
  // again and kept. make must therefore give the same rule both times. Stored values and position
  // lists are cached, so the second pass does not read or charge for them again.
  each([&](std::unique_ptr<OT_CONTEXT> rule) { buffer.SpendMemory(RuleMemory(*rule)); });
  each([&](std::unique_ptr<OT_CONTEXT> rule) { rules.push_back(std::move(rule)); });
}

// A rule of the records given.
std::unique_ptr<OT_CONTEXT> NewRule(const std::vector<OT_LOOKUPRECORD>& records) {
  auto rule = std::make_unique<OT_CONTEXT>();
  rule->lookupRecords = records;
  return rule;
}

// Turns around only what was added from the index from onwards. Backtrack stored as "a b c" in
// reading order becomes "c b a", nearest glyph first, as Matches expects.
void Reverse(OT_COVERAGES& positions, size_t from, bool reverse) {
  if (reverse) std::reverse(positions.begin() + static_cast<std::ptrdiff_t>(from), positions.end());
}

void AddGlyphPositions(POSITIONLISTS& lists, OT_COVERAGES& into, const std::vector<uint16_t>& ids, FONT* font,
                       bool reverse) {
  const size_t start = into.size();
  for (uint16_t id : ids) into.push_back(lists.Glyph(id, GlyphFromFont(font, id)));
  Reverse(into, start, reverse);
}

void AddClassPositions(OT_COVERAGES& into, const std::vector<uint16_t>& values, OT_CLASSLISTS& classes, bool reverse) {
  const size_t start = into.size();
  for (uint16_t value : values) into.push_back(classes.Shared(value));
  Reverse(into, start, reverse);
}

// Positions of the coverage tables at base + each offset.
void AddCoveragePositions(OT_BUFFER& buffer, POSITIONLISTS& lists, OT_COVERAGES& into, uint32_t base,
                          const std::vector<uint16_t>& offsets, FONT* font, bool reverse) {
  const size_t start = into.size();
  // Reading a coverage moves the buffer, which is why the offsets come as values read beforehand
  // and not one by one in this loop.
  for (uint16_t o : offsets)
    into.push_back(lists.Get(POSITIONLISTS::kCoverage + o, [&](OT_COVERAGE& list) { list.Read(buffer, base + o, font); }));
  Reverse(into, start, reverse);
}

// The covered glyphs of class 0, the first input position of the rules of set 0.
std::shared_ptr<OT_COVERAGE> CoveredZero(OT_BUFFER& buffer, OT_CLASSLISTS& classes, const OT_COVERAGE& covered) {
  // A set's index is the class of the first input glyph. For class 0 the full list could be most
  // of the font, so the rules of set 0 start only on the covered glyphs of that class.
  auto list = std::make_shared<OT_COVERAGE>(classes.InClassZero(covered));
  buffer.SpendMemory(kOtSharedListMemory);
  buffer.Spend(list->Count());
  return list;
}

}  // namespace

// Turns each of the three formats into the same kind of rule, a list of glyphs for each position:
// format 1 names glyphs, format 2 classes, and format 3 is a single rule that names coverages. An
// unknown format leaves rules empty and does not throw, unlike the other subtables.
void OT_LSS_CHAINED_CONTEXT::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  const uint16_t substFormat = buffer.ReadU16(offset);
  // Fonts that store backtrack in reading order say so through the buffer's flag.
  const bool reverse = (buffer.readerFlags & 1) != 0;
  POSITIONLISTS lists(buffer);
  if (substFormat == 1) {
    OT_COVERAGE covered;
    covered.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
    auto make = [&](uint16_t i, const STOREDRULE& stored) {
      auto rule = NewRule(stored.records);
      AddGlyphPositions(lists, rule->backtrack, stored.backtrack, font, reverse);
      // Set i belongs to covered glyph i. The key goes by the set's index, so all rules of the set
      // share this one list.
      rule->input.push_back(lists.Glyph(POSITIONLISTS::kSetGlyph + i, covered.GlyphAt(i)));
      AddGlyphPositions(lists, rule->input, stored.input, font, false);
      AddGlyphPositions(lists, rule->lookahead, stored.lookahead, font, false);
      return rule;
    };
    ForEachRule(buffer, offset, offset + 6, true, make, rules);
  } else if (substFormat == 2) {
    OT_COVERAGE covered;
    covered.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
    OT_CLASSDEFINITION backDefs, inputDefs, aheadDefs;
    // An offset of 0 means that there is no definition. It stays empty, and with a font every
    // glyph then falls into class 0.
    if (uint16_t o = buffer.ReadU16(offset + 4)) backDefs.Read(buffer, offset + o, font);
    if (uint16_t o = buffer.ReadU16(offset + 6)) inputDefs.Read(buffer, offset + o, font);
    if (uint16_t o = buffer.ReadU16(offset + 8)) aheadDefs.Read(buffer, offset + o, font);
    // The three parts number their classes separately: class 1 in the backtrack need not hold the
    // same glyphs as class 1 in the input, so each part has lists of its own.
    OT_CLASSLISTS backClasses(backDefs, font, buffer), inputClasses(inputDefs, font, buffer), aheadClasses(aheadDefs, font, buffer);
    const std::shared_ptr<OT_COVERAGE> coveredZero = CoveredZero(buffer, inputClasses, covered);
    auto make = [&](uint16_t i, const STOREDRULE& stored) {
      auto rule = NewRule(stored.records);
      AddClassPositions(rule->backtrack, stored.backtrack, backClasses, reverse);
      rule->input.push_back(i ? inputClasses.Shared(i) : coveredZero);
      AddClassPositions(rule->input, stored.input, inputClasses, false);
      AddClassPositions(rule->lookahead, stored.lookahead, aheadClasses, false);
      return rule;
    };
    // Format, coverage, three class definitions and the set count take two bytes each, so the set
    // offsets start at 12.
    ForEachRule(buffer, offset, offset + 12, true, make, rules);
  } else if (substFormat == 3) {
    STOREDRULE stored;
    // The arrays follow each other, each behind its own count, so all of them are read in one go
    // before any coverage is looked up.
    buffer.Seek(offset + 2);
    stored.backtrack = ReadValues(buffer, buffer.ReadU16());
    // Here the first input position is stored with the others, so the count is used in full.
    stored.input = ReadValues(buffer, buffer.ReadU16());
    stored.lookahead = ReadValues(buffer, buffer.ReadU16());
    auto rule = NewRule(ReadRecords(buffer, buffer.ReadU16()));
    AddCoveragePositions(buffer, lists, rule->backtrack, offset, stored.backtrack, font, reverse);
    AddCoveragePositions(buffer, lists, rule->input, offset, stored.input, font, false);
    AddCoveragePositions(buffer, lists, rule->lookahead, offset, stored.lookahead, font, false);
    buffer.SpendMemory(RuleMemory(*rule));
    rules.push_back(std::move(rule));
  }
}

void OT_LSS_CONTEXT::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  const uint16_t substFormat = buffer.ReadU16(offset);
  POSITIONLISTS lists(buffer);
  if (substFormat == 1) {
    OT_COVERAGE covered;
    covered.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
    auto make = [&](uint16_t i, const STOREDRULE& stored) {
      auto rule = NewRule(stored.records);
      rule->input.push_back(lists.Glyph(POSITIONLISTS::kSetGlyph + i, covered.GlyphAt(i)));
      AddGlyphPositions(lists, rule->input, stored.input, font, false);
      return rule;
    };
    ForEachRule(buffer, offset, offset + 6, false, make, rules);
  } else if (substFormat == 2) {
    OT_COVERAGE covered;
    covered.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
    OT_CLASSDEFINITION defs;
    defs.Read(buffer, offset + buffer.ReadU16(offset + 4), font);
    OT_CLASSLISTS classes(defs, font, buffer);
    const std::shared_ptr<OT_COVERAGE> coveredZero = CoveredZero(buffer, classes, covered);
    auto make = [&](uint16_t i, const STOREDRULE& stored) {
      auto rule = NewRule(stored.records);
      rule->input.push_back(i ? classes.Shared(i) : coveredZero);
      AddClassPositions(rule->input, stored.input, classes, false);
      return rule;
    };
    ForEachRule(buffer, offset, offset + 8, false, make, rules);
  } else if (substFormat == 3) {
    const uint16_t glyphCount = buffer.ReadU16(offset + 2);
    // The two counts stand together and the coverage offsets follow, then the records; after this
    // read the buffer is where ReadValues has to start.
    const uint16_t substCount = buffer.ReadU16(offset + 4);
    const std::vector<uint16_t> input = ReadValues(buffer, glyphCount);
    auto rule = NewRule(ReadRecords(buffer, substCount));
    AddCoveragePositions(buffer, lists, rule->input, offset, input, font, false);
    buffer.SpendMemory(RuleMemory(*rule));
    rules.push_back(std::move(rule));
  }
}

// Writes the rule as one statement with the outcome of its lookups spelled out behind "by", found
// by applying them to the rule's own glyphs. A rule without records becomes an "ignore sub". What
// the syntax cannot hold is written with # in front. The rule may change on the way, as empty
// input lists can be filled, and data must not be null.
void OT_LSS_CHAINED_CONTEXT::WriteRule(std::ostream& out, OT_CONTEXT& rule, OT_DATA* data) {
  const bool substitutes = !rule.lookupRecords.empty();
  const int32_t n = static_cast<int32_t>(rule.input.size());
  const std::vector<int32_t> at = rule.LookupsAt(data);
  int32_t withLookup = 0;
  bool lastIsLigature = false;
  for (int32_t h = 0; h < n; ++h) {
    OT_LOOKUP* lookup = data->LookupAt(at[static_cast<size_t>(h)]);
    if (!lookup) continue;
    ++withLookup;
    std::shared_ptr<OT_COVERAGE>& position = rule.input[static_cast<size_t>(h)];
    if (position->Count() == 0) {
      // Filled in a list of its own: other positions may share the empty one.
      auto filled = std::make_shared<OT_COVERAGE>();
      for (int32_t s = 0; s < lookup->subtables.Count(); ++s)
        if (OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s)) sub->CollectGlyphs(*filled);
      // The glyphs stay in the rule, which other rules may apply.
      if (filled->Count() > 0) {
        data->KeepForText(filled->Count());
        // With the filled list the rule matches glyphs it did not match before, so results worked
        // out earlier no longer hold.
        data->ForgetAppliedText();
        position = std::move(filled);
      }
    }
    // After the loop this tells about the last position that has a lookup, not about any of them.
    lastIsLigature = lookup->lookupType == 4;
  }
  // For "f f i" under one ligature lookup all three positions count, and the outcome is a single
  // glyph. Several positions with another kind of lookup last, such as two single substitutions,
  // have no such form and are commented out.
  const bool ligatureOutput = withLookup > 1 && lastIsLigature;
  bool commented = withLookup > 1 && !lastIsLigature;
  // A substituting rule marks the positions that have a lookup, an ignore rule only its first.
  auto marked = [&](int32_t h) { return substitutes ? at[static_cast<size_t>(h)] >= 0 : h == 0; };
  // The syntax marks one run of glyphs, none of them an empty list.
  int32_t runs = 0;
  for (int32_t h = 0; h < n; ++h) {
    if (!marked(h)) continue;
    // A run starts at a marked position with no marked one before it: marks at 0, 1 and 3 make two
    // runs.
    if (h == 0 || !marked(h - 1)) ++runs;
    if (rule.input[static_cast<size_t>(h)]->Count() == 0) commented = true;
  }
  if (runs > 1) commented = true;
  // The replacement is built apart because working it out can still set commented, and the # has
  // to come before everything else.
  std::ostringstream by;
  if (substitutes) {
    by << " by";
    for (int32_t j = 0; j < n; ++j) {
      const int32_t index = at[static_cast<size_t>(j)];
      if (!data->LookupAt(index)) continue;
      const int32_t m = SpanAt(at, j);
      OT_COVERAGE collected;
      OT_COVERAGE& first = *rule.input[static_cast<size_t>(j)];
      bool oneForOne = true;
      OT_COVERAGE run;
      // Run k takes glyph k of every position in the span, and a shorter list repeats its last
      // glyph. With [a b] followed by [x] the runs are "a x" and "b x".
      for (int32_t k = 0; k < first.Count(); ++k) {
        run.glyphs.RemoveRange(0, run.Count(), 0);
        for (int32_t t = 0; t < m; ++t) {
          OT_COVERAGE& position = *rule.input[static_cast<size_t>(j + t)];
          if (position.Count()) run.Append(position.GlyphAt(std::min(k, position.Count() - 1)));
        }
        const OT_COVERAGE& result = data->ApplyForText(index, run);
        // Stays true only while each run gives exactly one glyph. The collected glyphs then line
        // up with those of the first position and can be written as a matching list.
        oneForOne = oneForOne && result.Count() == 1;
        for (int32_t g = 0; g < result.Count(); ++g) collected.Append(result.glyphs.Data()[g]);
      }
      by << ' ';
      // The first ligature stands for the whole statement, and no later position adds to it.
      if (ligatureOutput) {
        if (collected.Count()) by << collected.NameAt(0);
        break;
      }
      if (oneForOne) {
        OT_WriteGlyphList(by, collected);
      } else if (first.Count() == 1 && m == 1) {
        // A sequence replaces the glyph; in brackets it would read as one glyph of a class.
        for (int32_t g = 0; g < collected.Count(); ++g) by << (g ? " " : "") << collected.NameAt(g);
      } else {
        // Sequences for a class of glyphs have no inline form.
        commented = true;
        OT_WriteGlyphList(by, collected);
      }
      // Skips the rest of the span, which this lookup has already used up; the loop's own step
      // then moves past it.
      j += m - 1;
    }
  }
  if (commented) out << '#';
  out << (substitutes ? "    sub" : "    ignore sub");
  // Backtrack is held nearest first and is written backwards to come out in reading order.
  for (auto it = rule.backtrack.rbegin(); it != rule.backtrack.rend(); ++it) {
    out << ' ';
    OT_WriteListOrClass(out, **it, data);
  }
  for (int32_t h = 0; h < n; ++h) {
    out << ' ';
    OT_WriteListOrClass(out, *rule.input[static_cast<size_t>(h)], data);
    if (marked(h)) out << '\'';
  }
  for (auto& c : rule.lookahead) {
    out << ' ';
    OT_WriteListOrClass(out, *c, data);
  }
  out << by.str() << ";\n" << std::flush;
}

void OT_LSS_CHAINED_CONTEXT::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  // WriteRule uses data without checking it, so nothing is written when there is none.
  if (!data) return;
  OT_DATA::TEXTWORK work(*data);
  for (auto& rule : rules) WriteRule(out, *rule, data);
}

// Applies the first rule that matches at state and ignores the rest. Input positions without a
// lookup are copied, and spans with one go through that lookup. state moves over the input only;
// backtrack and lookahead are tested but not consumed.
int32_t OT_LSS_CHAINED_CONTEXT::ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data,
                                                  int32_t* state) {
  NestingGuard guard;
  if (guard.TooDeep()) return 0;
  for (auto& rule : rules) {
    if (!rule->Matches(input, *state, data)) continue;
    const int32_t n = static_cast<int32_t>(rule->input.size());
    SpendOnText(data, int64_t{n} + static_cast<int64_t>(rule->lookupRecords.size()));
    const std::vector<int32_t> at = rule->LookupsAt(data);
    int32_t count = 0;
    for (int32_t idx = 0; idx < n; ++idx) {
      const int32_t index = at[static_cast<size_t>(idx)];
      // Without data LookupsAt gives -1 everywhere, and the matched glyphs pass through unchanged.
      OT_LOOKUP* lookup = data ? data->LookupAt(index) : nullptr;
      if (!lookup) {
        output.Append(input.GlyphAt(*state + idx));
        ++count;
        continue;
      }
      const int32_t m = SpanAt(at, idx);
      OT_COVERAGE run, result;
      // The nested lookup works on a copy of its span alone, so its own context cannot see glyphs
      // outside of it.
      for (int32_t t = 0; t < m; ++t) run.Append(input.GlyphAt(*state + idx + t));
      lookup->ApplySubstitutions(run, result, data, 0);
      for (int32_t g = 0; g < result.Count(); ++g) output.Append(result.GlyphAt(g));
      count += result.Count();
      // Together with the loop's step this lands on the first position after the span.
      idx += m - 1;
    }
    *state += n;
    return count;
  }
  return 0;
}

void OT_LSS_CHAINED_CONTEXT::MakeClasses(OT_DATA* data) {
  for (auto& rule : rules)
    for (OT_COVERAGES* part : {&rule->backtrack, &rule->input, &rule->lookahead})
      for (auto& c : *part) RegisterClass(data, *c);
}

void OT_LSS_CHAINED_CONTEXT::MarkClasses(OT_DATA* data, int32_t featureIndex) {
  for (auto& rule : rules)
    for (OT_COVERAGES* part : {&rule->backtrack, &rule->input, &rule->lookahead})
      for (auto& c : *part) MarkClass(data, *c, featureIndex);
}

// Passes the feature's tag on to the subtables that this one's records lead to. Nested context
// subtables are queued in contexts, the others name their glyphs directly.
void OT_LSS_CHAINED_CONTEXT::MakeNames(OT_DATA* data, const char* tag, FONT* font) {
  if (!data) return;
  OT_DATA::NAMINGWALK walk(*data);
  // Enters this subtable as already visited, so that a chain of lookups leading back to it does
  // not queue it again.
  walk.First(this);
  // Breadth first, without recursion: a chain of context lookups may be as long as the table.
  std::vector<OT_LSS_CHAINED_CONTEXT*> contexts{this};
  // The loop goes by index because contexts grows while it runs, and push_back would invalidate an
  // iterator.
  for (size_t c = 0; c < contexts.size(); ++c)
    for (auto& rule : contexts[c]->rules)
      for (const OT_LOOKUPRECORD& r : rule->lookupRecords)
        if (const OT_LOOKUP* lookup = data->LookupAt(r.lookupIndex + data->lookupBase))
          walk.EachFirst(*lookup, [&](OT_LOOKUP_SUBTABLE* sub) {
            if (auto* nested = dynamic_cast<OT_LSS_CHAINED_CONTEXT*>(sub)) contexts.push_back(nested);
            else sub->MakeNames(data, tag, font);
          });
}

void OT_LSS_CHAINED_CONTEXT::ResolveGlyphs(FONT* font) {
  // Gathers the lists of all rules before resolving: rules share lists with each other, and
  // ResolveEach can skip repeats only within one call.
  OT_COVERAGES lists;
  for (auto& rule : rules)
    for (OT_COVERAGES* part : {&rule->backtrack, &rule->input, &rule->lookahead}) lists.insert(lists.end(), part->begin(), part->end());
  ResolveEach(lists, font);
}
