// One font's whole layout while it is imported: scripts, features, lookups, one text block
// per feature tag, the named glyph classes its subtables share, and the working state of the
// morph conversion. Reads the table being imported through its OT_BUFFER base.
#pragma once

#include "engine/core/grow_array.h"
#include "opentype/ot_lookup.h"
#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FONT;
class OT_LSS_CHAINED_CONTEXT;
class OT_LSS_LIGATURE;

// A glyph list shared by subtables, with the name it is written under.
struct OT_CLASSRECORD {
  static constexpr int32_t kNameLength = 127;

  OT_COVERAGE* coverage;  // the subtable's, not owned
  int32_t useCount;       // above 0: written as a named class
  char name[kNameLength + 1];
  int32_t featureIndex;   // the first feature using it, -1 none

  static OT_CLASSRECORD Cleared();
  void SetName(const char* text);
  // Takes index when none is set yet; returns the one set.
  int32_t MarkFeature(int32_t index);
  // "name: a b c" (the key glyph of a kerning class marked with '), malloc'ed; null without
  // a coverage.
  char* ClassText() const;
};

struct OT_GLYPHPAIR {
  int32_t horizontal;
  int32_t vertical;
};

class OT_DATA : public OT_BUFFER {
public:
  OT_DATA();
  virtual ~OT_DATA();
  OT_DATA(const OT_DATA&) = delete;
  OT_DATA& operator=(const OT_DATA&) = delete;

  // What a table reader returns when an OT_EXCEPTION reaches it.
  virtual int32_t HandleError(const int32_t* code) { return *code; }

  // Deletes scripts, features and lookups; infos, classes and the feature map stay.
  void Clear();
  // The other's feature infos and class text, copied; the layout itself emptied.
  void AssignSettings(const OT_DATA* other);
  // Takes the other's scripts, features and lookups (and with withInfos its infos and class
  // text), leaving it empty.
  void TakeLayout(OT_DATA* other, int32_t withInfos);
  // By the first four bytes of tag; -1 when none.
  int32_t FindFeature(const char* tag) const;
  int32_t FindFeatureInfo(const char* tag) const;
  // Renames a whole word in the class text and every feature text; returns the info count.
  int32_t RenameInTexts(const char* word, const char* replacement);

  // Entries that may be null, without growing the lists.
  OT_SCRIPT* ScriptAt(int32_t i) const { return PointerAt(scripts, i); }
  OT_FEATURE* FeatureAt(int32_t i) const { return PointerAt(features, i); }
  OT_LOOKUP* LookupAt(int32_t i) const { return PointerAt(lookups, i); }
  OT_FEATURE_INFO* FeatureInfoAt(int32_t i) const { return PointerAt(featureInfos, i); }
  OT_CLASSRECORD* ClassAt(int32_t i) { return i >= 0 && i < classes.Count() ? classes.Data() + i : nullptr; }

  // Owned from now on.
  int32_t AddScript(OT_SCRIPT* s) { return Add(scripts, s); }
  int32_t AddFeature(OT_FEATURE* f) { return Add(features, f); }
  int32_t AddLookup(OT_LOOKUP* l) { return Add(lookups, l); }
  int32_t AddFeatureInfo(OT_FEATURE_INFO* i) { return Add(featureInfos, i); }

  // Files a new feature under the default language of script "latn" (both made when missing)
  // and appends it; owned from now on.
  int32_t AddLatinFeature(OT_FEATURE* feature);
  OT_LANGUAGE* LatinDefaultLanguage();

  // The class registry and the generated names and features.
  int32_t FindClass(const char* name) const;
  void AddClass(OT_COVERAGE* coverage, int32_t kern);
  // What a list registered by AddClass costs a read: its record, and the room the registry
  // keeps to grow into (it doubles).
  static constexpr int64_t kClassMemory = sizeof(OT_CLASSRECORD) * 3 / 2;
  // Merges equal classes and names them; returns 0, or kOverBudget when the features would
  // take more walking than the tables' bytes allow (the classes are then merged, not all named).
  int32_t NameClasses();
  void MakeGlyphNames(FONT* font);
  // Naming follows nested lookups, which lead to the same subtables along many paths (and in
  // circles): within one walk each subtable is named once. The outermost walk opens it.
  class NAMINGWALK {
  public:
    explicit NAMINGWALK(OT_DATA& data);
    ~NAMINGWALK();
    NAMINGWALK(const NAMINGWALK&) = delete;
    NAMINGWALK& operator=(const NAMINGWALK&) = delete;
    // True the first time the walk meets subtable.
    bool First(const OT_LOOKUP_SUBTABLE* subtable) { return data_.namedSubtables_.insert(subtable).second; }
    // Calls name(subtable) for each subtable of lookup the walk meets first. Once it has met
    // them all the lookup is passed over: records by the thousand may name one lookup of
    // thousands of subtables.
    template <typename F>
    void EachFirst(const OT_LOOKUP& lookup, F name) {
      if (data_.namedLookups_.count(&lookup)) return;
      for (int32_t s = 0; s < lookup.subtables.Count(); ++s)
        if (OT_LOOKUP_SUBTABLE* subtable = lookup.SubtableAt(s); subtable && First(subtable)) name(subtable);
      data_.namedLookups_.insert(&lookup);
    }

  private:
    OT_DATA& data_;
  };
  void MakeAaltFeature();
  void MakeVertFeature(FONT* font, GROWARRAY<OT_GLYPHPAIR>* pairs);

  // The feature text applies a rule's nested lookup for every glyph of the rule, and
  // records shared by the thousand may have one lookup's text written again and again: while
  // a TEXTWORK is open that work and every byte of text (OT_TEXTSTREAM) are paid from an
  // allowance that grows with the bytes of the tables read, and the nested lookups applied
  // are remembered by run. The outermost one opens the allowance, in bytes of text: base and
  // perTableByte more for each byte of the tables (the feature texts' figures unless told).
  class TEXTWORK {
  public:
    explicit TEXTWORK(OT_DATA& data);
    TEXTWORK(OT_DATA& data, int64_t base, int64_t perTableByte);
    ~TEXTWORK();
    TEXTWORK(const TEXTWORK&) = delete;
    TEXTWORK& operator=(const TEXTWORK&) = delete;

  private:
    OT_DATA& data_;
  };
  // Pays n steps (subtables, rules and ligatures tried, glyphs compared or copied) while a
  // TEXTWORK is open; throws kOverBudget once its allowance is spent. Free otherwise. A step
  // takes longer than writing a byte: it counts as kStepBytes.
  void SpendOnText(int64_t n) { PayForText(n * kStepBytes); }
  static constexpr int64_t kStepBytes = 2;
  // Pays for n bytes of text the same way.
  void PayForText(int64_t bytes) {
    if (textWorks_ > 0 && (textWorkLeft_ -= bytes) < 0) throw OT_EXCEPTION(OtError::kOverBudget);
  }
  // Pays for n glyphs kept for the text: in a rule's filled position, a remembered run or
  // result, or the text itself. They cost memory, not only time: each counts as many steps.
  void KeepForText(int64_t n) { SpendOnText(n * kKeptGlyphSteps); }
  static constexpr int64_t kKeptGlyphSteps = 32;
  // Lookup index (present) applied to run for the feature text, its result to be written. A
  // run it met before under the same TEXTWORK gives the result of then: rules by the
  // thousand may apply one lookup of thousands of subtables to the same glyphs.
  const OT_COVERAGE& ApplyForText(int32_t index, const OT_COVERAGE& run);
  // A rule's position was filled from its lookup for the feature text: results remembered
  // before may no longer hold.
  void ForgetAppliedText() {
    appliedText_.clear();
    ++textChanges_;
  }

  // Reading GSUB and GPOS (tableKind says which). Each returns 0, or HandleError's answer to
  // the failure; what was read before it stays.
  int32_t ReadLookupList(uint32_t offset, FONT* font);
  int32_t ReadFeatureList(uint32_t offset);
  int32_t ReadScriptList(uint32_t offset);
  // Appends the LangSys's features to the language, unsorted: the ScriptList reader sorts
  // each language once after the list.
  void ReadLangSys(OT_LANGUAGE* language, uint32_t offset);
  // A whole table of kind (1 GPOS, 2 GSUB) appended to the layout: its bytes are attached as
  // this buffer and must outlive the call only.
  int32_t ReadLayoutTable(uint16_t kind, const uint8_t* bytes, int32_t size, FONT* font);
  // The same, except that a table that fails leaves nothing of it behind: its lookups,
  // features, scripts, languages and classes go, and the layout is what it was before. Each
  // table then answers on its own: a refused GPOS costs the GSUB after it nothing.
  int32_t ReadWholeLayoutTable(uint16_t kind, const uint8_t* bytes, int32_t size, FONT* font);
  // An empty subtable of the class a lookup type names, null for none.
  static OT_LOOKUP_SUBTABLE* NewSubtable(int32_t kind, int32_t type);

  // The class kerning of the 'kern' table attached as this buffer, as "kern" pair lookups;
  // no table is kept. Returns the subtable count.
  int32_t ConvertKern(FONT* fontToName, int32_t* converted);

  // An AAT 'morx' (isMorx 1) or 'mort' table as GSUB lookups and features, the ligature
  // features ordered rlig, liga, dlig; flags (0x30008 for a font import) go to the morph
  // reader. Nothing happens once feature infos exist. flags 1 with a 'mort' table reads the
  // vertical substitution table that BuildMortTable writes.
  void ImportMorphTable(FONT* font, const uint8_t* bytes, int32_t size, int32_t isMorx, uint32_t flags);
  // The morph reader's feature hooks; data is the layout data.
  static int32_t BeginMorphFeature(uint16_t type, uint16_t setting, uint32_t coverage, int32_t rightToLeft,
                                   void* data);
  static void EndMorphFeature(void* data);
  // The single substitutions of the "MORT" feature as a vertical 'mort' table (malloc'ed, the
  // caller's); null with *size 0 when there are none or they do not fit.
  uint8_t* BuildMortTable(int32_t* size);
  // The table BuildMortTable writes, attached as this buffer, into a "MORT" lookup.
  void ReadVerticalMort(FONT* font);

  // The glyphs, the font's classes and the GSUB layout as layout-project text (lines end with
  // a lone CR). Leaves each contextual coverage's context-group number set. Returns 0, or
  // kOverBudget with nothing written when the text would take more bytes than the tables'
  // bytes allow.
  int32_t WriteProject(std::ostream& out, FONT* font);

  // The feature-file text.
  // The name class i is written under, empty for none. The syntax takes up to 63 letters,
  // digits, '_', '.' and '-': other names (tags padded with spaces give "TRK 1") are written
  // with '_' for what it refuses, cut to fit and kept apart from every other name.
  std::string FeatureClassName(int32_t i);
  // Renames the classes whose names the syntax refuses to names it takes, so that the texts
  // written later and the class texts handed to a font agree. A refused first character is
  // dropped: made '_' it would attach the font's class to its key glyph.
  void MakeClassNamesWritable();
  void WriteClassText(std::ostream& out);
  void WriteLookupFlag(std::ostream& out, int32_t flags);
  // Throws kOverBudget when the text's allowance is spent.
  void WriteLookups(std::ostream& out, const int32_t* indices, int32_t count, const char* tag,
                    GROWARRAY<int32_t>& written, int32_t isKern);
  // These two return 0, or kOverBudget with nothing written when the text would take more
  // work or bytes than its allowance.
  int32_t WriteFeature(std::ostream& out, int32_t infoIndex, const char* tagOverride);
  int32_t WriteFeatureFile(std::ostream& out, const char* skipTag);
  // The block a 1-based line of the written file belongs to (-1: the class block) and the
  // line within it; false also when the text could not be written.
  bool FindLine(int32_t line, int32_t* infoIndex, int32_t* lineInBlock);
  // One info per feature tag with its (language, lookup) entries sorted; withText also writes
  // each info's text and the class text. Returns 0, or kOverBudget when the texts would take
  // more work or bytes than their allowance: then no info is kept and the class text stays.
  int32_t BuildFeatureInfos(int32_t withText);
  // Reads length bytes of feature-file text: the part before the first "feature" becomes the
  // class text (unless it is blank), and every feature block, up to the "feature" after its
  // closing tag, a new info holding it verbatim (line breaks made CR LF). Infos are appended.
  void ReadFeatureFileText(std::istream& in, int32_t length);
  // Three-way order of two info entries: scripts ("latn" first), then languages ("DFLT"
  // first), then lookups.
  int32_t CompareInfoEntries(const OT_LANGUAGELOOKUP& a, const OT_LANGUAGELOOKUP& b) const;

  uint16_t tableKind = 0;  // 1 while GPOS is read, 2 while GSUB is
  GROWARRAY<OT_SCRIPT*> scripts{1, 1};
  GROWARRAY<OT_FEATURE*> features{1, 1};
  GROWARRAY<int32_t> featureMap{1, 1};
  int32_t featureBase = 0;
  int32_t wordBreakGlyph = -1;
  GROWARRAY<OT_LOOKUP*> lookups{1, 1};
  int32_t lookupBase = 0;
  GROWARRAY<OT_FEATURE_INFO*> featureInfos{1, 1};
  GROWARRAY<OT_CLASSRECORD> classes{1, 1};
  char* classText = nullptr;  // owned, malloc'ed; null: generated
  int32_t kernTagMode = 0;
  // Of the tables read into the layout: the texts written from it may take work in
  // proportion (TEXTWORK, WriteProject).
  int64_t tableBytes = 0;
  // The longest glyph name of the fonts whose tables were read (NoteGlyphNames). A text
  // names glyphs by the thousand, and what bounds it is how often the layout names a glyph
  // times the longest name: a font of long names writes longer texts from the same tables.
  int32_t longestName = 0;
  void NoteGlyphNames(FONT* font);
  // What a text may take in bytes: base and perTableByte more for each byte of the tables,
  // figures measured on fonts whose names average kPlainName characters; a font whose
  // longest name is longer gets more in proportion.
  int64_t TextAllowance(int64_t base, int64_t perTableByte) const;
  static constexpr int32_t kPlainName = 12;
  // What the outermost TEXTWORK opened last allowed, and what was paid from it.
  int64_t TextAllowed() const { return textAllowed_; }
  int64_t TextPaid() const { return textAllowed_ - textWorkLeft_; }

  // The morph conversion's working state.
  int32_t morphTagCounter = 0;
  int32_t morphCoverage = 0;
  int32_t morphFlags = 0;
  FONT* font = nullptr;
  uint8_t isMorx = 0;
  int32_t featureTypeCounts[64] = {};
  OT_LOOKUP_SUBTABLE* currentSubtable = nullptr;
  OT_LSS_CHAINED_CONTEXT* currentContext = nullptr;
  OT_LSS_LIGATURE* currentContextLigature = nullptr;

  int32_t lastLookupFlag = 0;
  // Features of the FeatureList read last, before those without lookups were dropped.
  int32_t featureListCount = 0;

private:
  friend class OT_CLASSNAMESCOPE;
  template <typename T>
  static T* PointerAt(const GROWARRAY<T*>& list, int32_t i) {
    return i >= 0 && i < list.Count() ? list.Data()[i] : nullptr;
  }
  template <typename T>
  static int32_t Add(GROWARRAY<T*>& list, T* item) {
    list.Append(&item, 1);
    return list.Count() - 1;
  }
  void DeleteLayout();
  void DeleteInfos();
  // WriteFeature and FindLine within an open TEXTWORK; throw kOverBudget when it is spent.
  void WriteFeatureBlock(std::ostream& out, int32_t infoIndex, const char* tagOverride);
  bool FindLineInText(int32_t line, int32_t* infoIndex, int32_t* lineInBlock);
  void RemoveFeature(int32_t index);
  // Written names of the classes whose own names the syntax refuses; kept while text is
  // written (classNameScopes_ above 0). Without replaceFirst a refused first character is
  // dropped instead of becoming '_'.
  std::unordered_map<int32_t, std::string> WrittenClassNames(bool replaceFirst = true) const;
  std::unordered_map<int32_t, std::string> writtenClassNames_;
  int32_t classNameScopes_ = 0;
  std::unordered_set<const OT_LOOKUP_SUBTABLE*> namedSubtables_;
  std::unordered_set<const OT_LOOKUP*> namedLookups_;
  int32_t namingWalks_ = 0;
  // The open TEXTWORK: what it may still spend, and the runs applied for the feature text
  // (keyed by lookup index and glyphs) with their results.
  int32_t textWorks_ = 0;
  int64_t textWorkLeft_ = 0;
  int64_t textAllowed_ = 0;
  std::unordered_map<std::string, OT_COVERAGE> appliedText_;
  std::string appliedKey_;
  // Counts the rules changed by writing them: a lookup's text written before such a change may
  // no longer be its text.
  int64_t textChanges_ = 0;

  // What a layout may cost comes from the bytes of its tables, so that offsets shared by
  // thousands of records cannot make a small file cost millions: the read pays for what it
  // makes, weighed by memory (OT_BUFFER::Spend), the feature texts for their steps (TEXTWORK),
  // and every walk over the read model after it (the kern walk, class naming, the kerning
  // class flags) for the records it visits, here. A walk reaches lookups only through
  // EachLookupOf, which pays for what it visits.
public:
  // While one is open, walk steps are paid from kWalkBase + kWalkPerByte * tableBytes; the
  // outermost one opens the allowance.
  class WALK {
  public:
    explicit WALK(OT_DATA& data);
    ~WALK();
    WALK(const WALK&) = delete;
    WALK& operator=(const WALK&) = delete;

  private:
    OT_DATA& data_;
  };
  // The installed fonts' walks take at most 29 steps a byte of their tables and 6 million in
  // all, an import's walks together.
  static constexpr int64_t kWalkBase = int64_t{1} << 22;
  static constexpr int64_t kWalkPerByte = 256;
  // Pays n steps of an open WALK; throws kOverBudget once its allowance is spent.
  void SpendOnWalk(int64_t n) {
    walkSteps_ += n;
    if (walks_ > 0 && (walkLeft_ -= n) < 0) throw OT_EXCEPTION(OtError::kOverBudget);
  }
  // Steps paid by walks since the layout was made.
  int64_t WalkSteps() const { return walkSteps_; }
  // Calls visit(lookup) for each present lookup the feature lists, once each, in the order
  // first listed: a lookup is applied once however often a feature lists it, and a feature
  // may list one thousands of times. Each index listed costs a step; visit must not start
  // another EachLookupOf.
  template <typename F>
  void EachLookupOf(const OT_FEATURE& feature, F visit) {
    WALK walk(*this);
    SpendOnWalk(feature.lookups.Count());
    if (++walkStamp_ == 0) {
      walkStamps_.clear();
      walkStamp_ = 1;
    }
    if (walkStamps_.size() < static_cast<size_t>(lookups.Count())) walkStamps_.resize(static_cast<size_t>(lookups.Count()));
    for (int32_t k = 0; k < feature.lookups.Count(); ++k) {
      const int32_t index = feature.lookups.Data()[k];
      OT_LOOKUP* lookup = LookupAt(index);
      if (!lookup || walkStamps_[static_cast<size_t>(index)] == walkStamp_) continue;
      walkStamps_[static_cast<size_t>(index)] = walkStamp_;
      visit(*lookup);
    }
  }

private:
  int32_t walks_ = 0;
  int64_t walkLeft_ = 0;
  int64_t walkSteps_ = 0;
  // By lookup index: the walkStamp_ of the last EachLookupOf that visited it.
  std::vector<uint32_t> walkStamps_;
  uint32_t walkStamp_ = 0;
};

// OT_DATA::SpendOnText for the steps of applying a lookup, which may run without a layout.
inline void SpendOnText(OT_DATA* data, int64_t n) {
  if (data) data->SpendOnText(n);
}
