// The layout written as feature-file text: the class block, then one block per feature info.
#include "opentype/ot_data.h"
#include "opentype/ot_tag_names.h"
#include "opentype/ot_text_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Compares exactly four bytes, so text must hold at least four characters.
bool TagIs(const OT_TAG& tag, const char* text) {
  return std::memcmp(tag.bytes, text, 4) == 0;
}

// The tag as a number whose low byte is its first character.
int64_t LowFirst(const OT_TAG& tag) {
  // Ordering by this number compares the last character first: "grek" comes before "cyrl" because
  // 'k' is below 'l'. The 64-bit type lets two such values be subtracted without overflow.
  return int64_t{tag.bytes[0]} | int64_t{tag.bytes[1]} << 8 | int64_t{tag.bytes[2]} << 16 |
         int64_t{tag.bytes[3]} << 24;
}

// Reduces a 64-bit difference to -1, 0 or 1, since narrowing it to int32_t could change its sign.
int32_t Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::string TagText(const OT_TAG& tag) { return std::string(reinterpret_cast<const char*>(tag.bytes), 4); }

void WriteTagComment(std::ostream& out, const OT_TAG& tag, int32_t kind) {
  char name[OT_TAGNAME::kNameLength + 1];
  if (OT_TagName(&tag, kind, name, sizeof name)) out << " # " << name;
}

// A CR LF or LF CR pair is one break, while two equal characters are two: "a\r\n\r\nb" has 2
// breaks, and so has "a\n\nb".
int32_t CountBreaks(const std::string& text) {
  int32_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    ++n;
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
  }
  return n;
}

// Also called with a single character to ask whether that character may stand in a name.
bool WritableClassName(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-') return false;
  return true;
}

// Passes its text on to out (which pays for it as before) and keeps a copy.
class COPYINGSTREAM : public std::ostream {
public:
  // The base starts without a buffer because sink_ is not built yet at that point. Setting the
  // buffer clears the bad state this leaves, so it must come before exceptions(), which would
  // throw at once on a bad stream.
  explicit COPYINGSTREAM(std::ostream& out) : std::ostream(nullptr), sink_(out) {
    rdbuf(&sink_);
    // A refusal thrown by out's buffer goes on to the caller.
    exceptions(std::ios::badbit);
  }
  COPYINGSTREAM(const COPYINGSTREAM&) = delete;
  COPYINGSTREAM& operator=(const COPYINGSTREAM&) = delete;

  std::string& Text() { return sink_.text; }

private:
  class SINK : public OT_UNBUFFERED {
  public:
    explicit SINK(std::ostream& out) : out_(out) {}
    std::string text;

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      // The target is written first: if it throws, the copy does not gain text that was refused.
      out_.write(s, n);
      text.append(s, static_cast<size_t>(n));
      return n;
    }
    int sync() override {
      out_.flush();
      return 0;
    }

  private:
    std::ostream& out_;
  };
  SINK sink_;
};

// What the feature texts of a layout may take, in bytes of text (for names of up to
// OT_DATA::kPlainName characters). Real fonts take up to 43 steps a byte of their tables and
// 11 million in all, and write up to 252 bytes a byte (28 MB from 113 KB), while a table of a
// few bytes whose rules all apply one big lookup to big lists runs out within a second.
constexpr int64_t kTextWorkBase = (int64_t{1} << 22) * OT_DATA::kStepBytes;
// For plain names the allowance is 8,388,608 bytes plus 512 for each table byte, so tables of
// 100,000 bytes allow 59,588,608.
constexpr int64_t kTextWorkPerByte = 256 * OT_DATA::kStepBytes;

}  // namespace

OT_DATA::TEXTWORK::TEXTWORK(OT_DATA& data) : TEXTWORK(data, kTextWorkBase, kTextWorkPerByte) {}

OT_DATA::TEXTWORK::TEXTWORK(OT_DATA& data, int64_t base, int64_t perTableByte) : data_(data) {
  // A nested TEXTWORK only counts itself: its base and perTableByte are ignored and it spends what
  // the outermost one has left.
  if (data_.textWorks_++ > 0) return;
  data_.textWorkLeft_ = data_.textAllowed_ = data_.TextAllowance(base, perTableByte);
  data_.appliedText_.clear();
}

OT_DATA::TEXTWORK::~TEXTWORK() {
  // Only the remembered runs go; the allowed and remaining amounts stay, so TextAllowed and
  // TextPaid can still be read afterwards.
  if (--data_.textWorks_ == 0) data_.appliedText_.clear();
}

// Looks the run up by a binary key and applies the lookup only on a miss. The returned reference
// lives in appliedText_: it survives later insertions but ends with ForgetAppliedText or the
// closing of the outermost TEXTWORK.
const OT_COVERAGE& OT_DATA::ApplyForText(int32_t index, const OT_COVERAGE& run) {
  SpendOnText(int64_t{1} + run.Count());
  // Built in one buffer: the text asks for thousands of runs.
  std::string& key = appliedKey_;
  key.assign(reinterpret_cast<const char*>(&index), sizeof index);
  for (int32_t i = 0; i < run.Count(); ++i) {
    // Everything applying may look at: identity, index and class.
    const OT_GLYPH& g = run.glyphs.Data()[i];
    key.append(reinterpret_cast<const char*>(&g.nameIndex), sizeof g.nameIndex);
    key.append(reinterpret_cast<const char*>(&g.glyphIndex), sizeof g.glyphIndex);
    key.append(reinterpret_cast<const char*>(&g.glyphClass), sizeof g.glyphClass);
    // The terminating zero is part of the key, so the end of one name cannot blend into the glyph
    // after it.
    key.append(g.name, std::strlen(g.name) + 1);
  }
  auto found = appliedText_.find(key);
  if (found == appliedText_.end()) {
    OT_COVERAGE result;
    LookupAt(index)->ApplySubstitutions(run, result, this, 0);
    // A miss pays for the stored run and result, and every call pays for the result handed out.
    // With a run of 3 glyphs and a result of 2, a miss costs 4 + 160 + 64 = 228 steps besides the
    // applying itself, and a repeat 4 + 64 = 68.
    KeepForText(int64_t{run.Count()} + result.Count());
    found = appliedText_.emplace(key, std::move(result)).first;
  }
  KeepForText(found->second.Count());
  return found->second;
}

// Class names stay fixed while one piece of text is written.
class OT_CLASSNAMESCOPE {
public:
  explicit OT_CLASSNAMESCOPE(OT_DATA& data) : data_(data) {
    // Only the outermost scope computes the names; nested ones share them, so a name cannot change
    // halfway through a block.
    if (data_.classNameScopes_++ == 0) data_.writtenClassNames_ = data_.WrittenClassNames();
  }
  ~OT_CLASSNAMESCOPE() {
    if (--data_.classNameScopes_ == 0) data_.writtenClassNames_.clear();
  }
  OT_CLASSNAMESCOPE(const OT_CLASSNAMESCOPE&) = delete;
  OT_CLASSNAMESCOPE& operator=(const OT_CLASSNAMESCOPE&) = delete;

private:
  OT_DATA& data_;
};

// A first pass reserves every name that is already writable, so a rewritten name cannot collide
// with a class further down the list. The second pass rewrites the others and reserves each result
// in turn. The map holds only rewritten classes.
std::unordered_map<int32_t, std::string> OT_DATA::WrittenClassNames(bool replaceFirst) const {
  std::unordered_map<int32_t, std::string> written;
  std::unordered_set<std::string> taken;
  const int32_t n = classes.Count();
  for (int32_t i = 0; i < n; ++i)
    if (WritableClassName(classes.Data()[i].name)) taken.insert(classes.Data()[i].name);
  for (int32_t i = 0; i < n; ++i) {
    std::string base = classes.Data()[i].name;
    if (WritableClassName(base)) continue;
    while (!replaceFirst && !base.empty() && !WritableClassName(base.substr(0, 1))) base.erase(0, 1);
    for (char& c : base)
      if (!WritableClassName(std::string_view(&c, 1))) c = '_';
    if (base.empty()) base = replaceFirst ? "_" : "class";
    std::string name = base.substr(0, 63);
    // "TRK 1" becomes "TRK_1"; if that is taken, the number is appended and "TRK_11" is tried
    // next. The base is shortened by the length of the suffix to keep the whole within 63
    // characters.
    for (int32_t k = 1; taken.count(name); ++k) {
      const std::string suffix = std::to_string(k);
      name.assign(base, 0, 63 - suffix.size()).append(suffix);
    }
    taken.insert(name);
    written.emplace(i, std::move(name));
  }
  return written;
}

void OT_DATA::MakeClassNamesWritable() {
  // The whole map is computed before the first rename, so changing the records here does not
  // affect the names still to be set.
  for (const auto& [i, name] : WrittenClassNames(false)) classes.Data()[i].SetName(name.c_str());
}

// Outside a scope each refused name costs a pass over all classes, so loops should open an
// OT_CLASSNAMESCOPE. Within one, classes must not be added or renamed: a refused name missing from
// the map comes out empty.
std::string OT_DATA::FeatureClassName(int32_t i) {
  const OT_CLASSRECORD* r = ClassAt(i);
  if (!r) return {};
  if (WritableClassName(r->name)) return r->name;
  if (classNameScopes_ == 0) return WrittenClassNames()[i];
  return writtenClassNames_[i];
}

void OT_DATA::WriteClassText(std::ostream& out) {
  OT_CLASSNAMESCOPE scope(*this);
  // Stored class text wins over the registry and is copied verbatim; the lines below are generated
  // only when there is none.
  if (classText) {
    out << classText << std::flush;
    return;
  }
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const OT_CLASSRECORD& r = classes.Data()[i];
    if (r.useCount <= 0) continue;
    out << '@' << FeatureClassName(i) << " = ";
    if (OT_COVERAGE* c = r.coverage) {
      if (c->Count() == 1) {
        out << c->NameAt(0);
      } else if (c->Count() > 1) {
        out << '[';
        for (int32_t g = 0; g < c->Count(); ++g) out << (g ? " " : "") << c->NameAt(g);
        out << ']';
      }
    }
    out << ";\n" << std::flush;
  }
}

void OT_DATA::WriteLookupFlag(std::ostream& out, int32_t flags) {
  // The flag is state carried through the text: a statement appears only when the value differs
  // from the last one written. The full value is remembered, so going from 0 to 0x0100 writes
  // "lookupflag 0;" although neither has a nameable bit.
  if (flags == lastLookupFlag) return;
  lastLookupFlag = flags;
  out << "lookupflag";
  if (!(flags & 0x000F)) {
    // Bits without a name (mark filtering, attachment type) cannot be written.
    out << " 0";
  } else {
    if (flags & OT_LOOKUP::kIgnoreBaseGlyphs) out << " IgnoreBaseGlyphs";
    if (flags & OT_LOOKUP::kIgnoreLigatures) out << " IgnoreLigatures";
    if (flags & OT_LOOKUP::kIgnoreMarks) out << " IgnoreMarks";
    if (flags & OT_LOOKUP::kRightToLeft) out << " RightToLeft";
  }
  out << ";\n" << std::flush;
}

// Writes each lookup's rules, inside a named block when the lookup may be referred to again.
// written carries the indices of such blocks from call to call within one feature, and a later
// mention becomes a bare reference. For "liga" and indices 4 and 7, the blocks are liga4 and
// liga7, and the next language naming 4 gets "lookup liga4;".
void OT_DATA::WriteLookups(std::ostream& out, const int32_t* indices, int32_t count, const char* tag,
                           GROWARRAY<int32_t>& written, int32_t isKern) {
  if (count <= 0 || !indices) return;
  const std::string tagText = tag ? tag : "";
  // A single lookup outside kerning is written without a block and not recorded in written, so
  // another language using it gets its rules again.
  const bool named = tagText != "aalt" && (isKern || count != 1);
  const int32_t kernFlag = tagText == "KERN" && kernTagMode ? 1 : 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t x = indices[k];
    const std::string name = tagText + std::to_string(x);
    if (std::find(written.Data(), written.Data() + written.Count(), x) != written.Data() + written.Count()) {
      out << "lookup " << name << ";\n" << std::flush;
      continue;
    }
    OT_LOOKUP* lookup = LookupAt(x);
    if (named) {
      out << "lookup " << name << " {\n" << std::flush;
      // Recorded even when the lookup is absent: the block is then empty, but later references to
      // its name still resolve.
      written.Append(&x, 1);
    }
    if (lookup) {
      WriteLookupFlag(out, static_cast<int16_t>(lookup->lookupFlag));
      auto write = [&](OT_LOOKUP_SUBTABLE* s) {
        // Set only around this one call, so the subtable does not stay commented out for later
        // texts.
        s->commentOut = kernFlag;
        s->WriteFeatureText(out, this);
        s->commentOut = 0;
      };
      const bool pairLookup = lookup->tableKind == OT_LOOKUP::kPositioning && lookup->lookupType == 2;
      const int32_t n = lookup->subtables.Count();
      // Kerning pair lookups write their class pairs (format 2) after the glyph pairs, so that
      // specific pairs precede class pairs. With formats 2, 1, 2 the order is subtable 1, subtable
      // 0, a "subtable;" break, subtable 2. The break is left out only after the last position.
      if (isKern) {
        for (int32_t s = 0; s < n; ++s)
          if (OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s); sub && !(pairLookup && sub->format == 2)) write(sub);
        if (pairLookup)
          for (int32_t s = 0; s < n; ++s) {
            OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s);
            if (!sub || sub->format == 1) continue;
            write(sub);
            if (s != n - 1) out << "   subtable;\n" << std::flush;
          }
      } else {
        for (int32_t s = 0; s < n; ++s)
          if (OT_LOOKUP_SUBTABLE* sub = lookup->SubtableAt(s)) write(sub);
      }
    }
    if (named) out << "} " << name << ";\n" << std::flush;
  }
}

int32_t OT_DATA::WriteFeature(std::ostream& out, int32_t infoIndex, const char* tagOverride) {
  // Written aside: a block the allowance cuts short is not written at all.
  TEXTWORK work(*this);
  try {
    OT_TEXTSTREAM text(*this, true);
    WriteFeatureBlock(text, infoIndex, tagOverride);
    // Reached only when the whole block fitted the allowance, so out receives a complete block or
    // nothing.
    out << text.Text() << std::flush;
  } catch (const OT_EXCEPTION& e) {
    return e.Code();
  }
  return 0;
}

// Walks the info's entries, which must be sorted as CompareInfoEntries orders them. Lookups of one
// script and language collect in pending and are flushed when either changes, before the next
// statement is written. An info without entries writes nothing, unless it has stored text to copy.
void OT_DATA::WriteFeatureBlock(std::ostream& out, int32_t infoIndex, const char* tagOverride) {
  OT_FEATURE_INFO* info = FeatureInfoAt(infoIndex);
  if (!info) return;
  OT_CLASSNAMESCOPE scope(*this);
  // Text kept in the info is used as it stands; a tagOverride forces the block to be generated,
  // since the stored text carries the old tag.
  if (info->Name() && !tagOverride) {
    out << info->Name() << std::flush;
    return;
  }
  // Taken from the info's own tag before any override or the change to "KERN", so renamed kerning
  // still gets the kerning order in WriteLookups.
  const bool isKern = TagIs(info->tag, "kern");
  OT_TAG tag = info->tag;
  if (tagOverride) OT_TAG::Set(tag, tagOverride);
  if (TagIs(tag, "kern") && kernTagMode) tag = OT_TAG("KERN");
  const std::string tagText = OT_TAG::ToString(tag);
  const bool isAalt = TagIs(tag, "aalt");
  GROWARRAY<int32_t> written{1, 1};
  std::vector<int32_t> pending;
  const int32_t count = info->entries.Count();
  if (count == 0) return;
  const OT_LANGUAGELOOKUP* entries = info->entries.Data();

  out << "feature " << TagText(tag) << " {";
  char name[OT_TAGNAME::kNameLength + 1];
  if (OT_TagName(&tag, OT_TAGNAME::kFeature, name, sizeof name)) {
    out << " # " << name;
    if (info->Label()) out << "\n # " << info->Label();
  } else if (info->Label()) {
    out << " # " << info->Label();
  }
  out << "\n" << std::flush;

  // Scripts and languages by the thousand may list the same lookups: their text is formatted
  // once and then copied, each copy paid in full: a text repeated past the allowance is
  // refused without formatting it again.
  struct FLUSHED {
    std::string text;
    int32_t flagAfter;
    // The value of textChanges_ when the text was formatted; a different value now makes the copy
    // unusable.
    int64_t changes;
  };
  std::map<std::tuple<std::vector<int32_t>, int32_t, int32_t>, FLUSHED> flushed;
  auto flush = [&]() {
    if (pending.empty()) return;
    // Lookups already written are referred to by name, so the written ones are part of the key.
    auto key = std::make_tuple(pending, lastLookupFlag, written.Count());
    if (auto it = flushed.find(key); it != flushed.end() && it->second.changes == textChanges_) {
      out.write(it->second.text.data(), static_cast<std::streamsize>(it->second.text.size())) << std::flush;
      // The copied text may contain lookupflag statements, so the remembered flag has to end where
      // formatting it anew would have left it.
      lastLookupFlag = it->second.flagAfter;
    } else {
      const int64_t changes = textChanges_;
      COPYINGSTREAM copy(out);
      WriteLookups(copy, pending.data(), static_cast<int32_t>(pending.size()), tagText.c_str(), written, isKern);
      // A text that named lookups or changed rules is not the text of the next time.
      if (textChanges_ == changes && written.Count() == std::get<2>(key))
        flushed[std::move(key)] = {std::move(copy.Text()), lastLookupFlag, changes};
    }
    pending.clear();
  };
  auto scriptOf = [&](const OT_LANGUAGE* language) -> const OT_SCRIPT* {
    return language ? ScriptAt(language->scriptIndex) : nullptr;
  };

  // Differs from a normal script tag, so that the first entry opens a script.
  OT_TAG currentScript("....");
  OT_TAG currentLanguage;
  bool haveLanguage = false;
  int32_t scriptsWritten = 0, dfltCount = 0, firstOfScript = 0;
  bool stop = false;
  for (int32_t i = 0; i < count && !stop; ++i) {
    const OT_LANGUAGE* language = entries[i].language;
    const OT_SCRIPT* script = scriptOf(language);
    const OT_TAG scriptTag = script ? script->tag : OT_TAG();
    if (scriptTag != currentScript) {
      // Each script starts with no flags remembered.
      lastLookupFlag = 0;
      flush();
      currentScript = scriptTag;
      // "latn" sorts first and gets no script statement when it leads; its lookups then stand
      // directly at the top of the feature.
      if (!(scriptsWritten == 0 && TagIs(scriptTag, "latn"))) {
        // An "aalt" block ends where a script or language statement would be needed, so it holds
        // at most the lookups of the default language of a leading "latn".
        if (isAalt) {
          stop = true;
          break;
        }
        out << " script " << TagText(scriptTag) << ';';
      }
      ++scriptsWritten;
      WriteTagComment(out, scriptTag, OT_TAGNAME::kScript);
      out << "\n" << std::flush;
      // Forces the language branch for the new script even when its first language has the same
      // tag as the previous one.
      haveLanguage = false;
      dfltCount = 0;
      firstOfScript = i;
    }
    const OT_TAG languageTag = language ? language->tag : OT_TAG();
    // Default-language entries sort to the front of their script, so they occupy dfltCount places
    // from firstOfScript on, which the comparison below relies on.
    if (TagIs(languageTag, "DFLT")) ++dfltCount;
    if (!haveLanguage || languageTag != currentLanguage) {
      flush();
      currentLanguage = languageTag;
      haveLanguage = true;
      if (!TagIs(languageTag, "DFLT")) {
        if (isAalt) {
          stop = true;
          break;
        }
        out << " language " << TagText(languageTag);
        bool includes = false;
        // A language inherits the default's lookups only if its own list begins with all of them
        // in the same order; otherwise, or when the script has no default entries, it is marked
        // exclude_dflt and lists everything itself. With DFLT 0, 3 and a language 0, 3, 5 only 5
        // is written; a language with 0, 1, 3 fails at the second comparison.
        if (dfltCount > 0 && i + dfltCount <= count) {
          includes = true;
          for (int32_t k = 0; k < dfltCount && includes; ++k) {
            const OT_LANGUAGELOOKUP& e = entries[i + k];
            includes = e.language == language && e.lookup == entries[firstOfScript + k].lookup;
          }
        }
        if (!includes) out << " exclude_dflt";
        out << ';';
        if (language && language->requiredFeature >= 0)
          if (const OT_FEATURE* required = FeatureAt(language->requiredFeature); required && required->tag == tag)
            out << " # required";
        WriteTagComment(out, languageTag, OT_TAGNAME::kLanguage);
        out << "\n" << std::flush;
        if (includes) {
          // Skips the inherited entries: with i = 2 and dfltCount = 2, i becomes 3 and the loop's
          // increment goes on to entry 4. If that belongs to another language or script, this
          // language's statement stands alone.
          i += dfltCount - 1;
          continue;
        }
      }
    }
    pending.push_back(entries[i].lookup);
  }
  // Writes the last language's lookups, which no later change of script or language would flush.
  flush();
  out << "} " << TagText(tag) << ";\n" << std::flush;
}

// Class text and all blocks share one allowance and are gathered aside, so a refusal anywhere
// leaves out untouched. Without a skipTag no feature is left out.
int32_t OT_DATA::WriteFeatureFile(std::ostream& out, const char* skipTag) {
  TEXTWORK work(*this);
  try {
    OT_TEXTSTREAM text(*this, true);
    WriteClassText(text);
    text << "\r\n";
    OT_TAG skip;
    OT_TAG::Set(skip, skipTag);
    for (int32_t i = 0; i < featureInfos.Count(); ++i) {
      const OT_FEATURE_INFO* info = FeatureInfoAt(i);
      if (!info || (skipTag && info->tag == skip)) continue;
      WriteFeatureBlock(text, i, nullptr);
      text << "\r\n";
    }
    out << text.Text() << std::flush;
  } catch (const OT_EXCEPTION& e) {
    return e.Code();
  }
  return 0;
}

bool OT_DATA::FindLine(int32_t line, int32_t* infoIndex, int32_t* lineInBlock) {
  TEXTWORK work(*this);
  try {
    return FindLineInText(line, infoIndex, lineInBlock);
  } catch (const OT_EXCEPTION&) {
    return false;
  }
}

bool OT_DATA::FindLineInText(int32_t line, int32_t* infoIndex, int32_t* lineInBlock) {
  OT_TEXTSTREAM block(*this, true);
  WriteClassText(block);
  block << "\n";
  int32_t total = CountBreaks(block.Text());
  if (total >= line) {
    *infoIndex = -1;
    *lineInBlock = line;
    return true;
  }
  for (int32_t j = 0; j < featureInfos.Count(); ++j) {
    OT_TEXTSTREAM text(*this, true);
    WriteFeatureBlock(text, j, nullptr);
    text << "\n";
    const int32_t before = total;
    total += CountBreaks(text.Text());
    if (total >= line) {
      *infoIndex = j;
      *lineInBlock = line - before;
      return true;
    }
  }
  if (line == total + 1 && featureInfos.Count() > 0) {
    *infoIndex = featureInfos.Count() - 1;
    *lineInBlock = line;
    return true;
  }
  return false;
}

// WriteFeatureBlock depends on this order: "latn" first lets it omit the script statement, "DFLT"
// first lets it compare other languages with the default, and equal tags side by side keep each
// language in one piece. An entry without a language or script compares with a default-constructed
// tag.
int32_t OT_DATA::CompareInfoEntries(const OT_LANGUAGELOOKUP& a, const OT_LANGUAGELOOKUP& b) const {
  const OT_SCRIPT* sa = a.language ? ScriptAt(a.language->scriptIndex) : nullptr;
  const OT_SCRIPT* sb = b.language ? ScriptAt(b.language->scriptIndex) : nullptr;
  const OT_TAG ta = sa ? sa->tag : OT_TAG(), tb = sb ? sb->tag : OT_TAG();
  if (ta != tb) {
    if (TagIs(ta, "latn")) return -1;
    if (TagIs(tb, "latn")) return 1;
    return Sign(LowFirst(ta) - LowFirst(tb));
  }
  const OT_TAG la = a.language ? a.language->tag : OT_TAG(), lb = b.language ? b.language->tag : OT_TAG();
  // Widened before subtracting, so distant lookup indices cannot overflow.
  if (la == lb) return Sign(int64_t{a.lookup} - b.lookup);
  if (TagIs(la, "DFLT")) return -1;
  if (TagIs(lb, "DFLT")) return 1;
  return Sign(LowFirst(la) - LowFirst(lb));
}

// Groups features by tag in order of first appearance, expands each into entries, sorts them and
// then, if asked, formats the texts. Existing infos are deleted first, so pointers to them do not
// survive the call.
int32_t OT_DATA::BuildFeatureInfos(int32_t withText) {
  auto dropInfos = [this] {
    for (int32_t i = 0; i < featureInfos.Count(); ++i) delete featureInfos.Data()[i];
    featureInfos.Clear();
  };
  dropInfos();
  // A table may hold thousands of feature tags.
  std::unordered_map<uint32_t, OT_FEATURE_INFO*> infoByTag;
  for (int32_t f = 0; f < features.Count(); ++f) {
    const OT_FEATURE* feature = FeatureAt(f);
    if (!feature) continue;
    // A reference into the map: it is null for a tag met the first time, and assigning it below
    // files the new info for later features with that tag.
    OT_FEATURE_INFO*& info = infoByTag[feature->tag.Value()];
    if (!info) {
      info = new OT_FEATURE_INFO(feature->tag);
      info->SetLabel(feature->Label());
      AddFeatureInfo(info);
    }
    for (int32_t l = 0; l < feature->languages.Count(); ++l)
      for (int32_t k = 0; k < feature->lookups.Count(); ++k) {
        // Every language is paired with every lookup, so 2 languages and 3 lookups give 6 entries.
        const OT_LANGUAGELOOKUP entry{feature->languages.Data()[l], feature->lookups.Data()[k]};
        info->entries.Append(&entry, 1);
      }
  }
  for (int32_t i = 0; i < featureInfos.Count(); ++i) {
    OT_FEATURE_INFO* info = FeatureInfoAt(i);
    // Has to happen before any text is written, since the block writer takes script and language
    // changes from neighbouring entries.
    std::stable_sort(info->entries.Data(), info->entries.Data() + info->entries.Count(),
                     [this](const OT_LANGUAGELOOKUP& a, const OT_LANGUAGELOOKUP& b) {
                       return CompareInfoEntries(a, b) < 0;
                     });
  }
  if (!withText) return 0;
  TEXTWORK work(*this);
  std::string classBlock;
  try {
    // One string for all the texts: those of a big font run to megabytes.
    OT_TEXTSTREAM text(*this, true);
    for (int32_t i = 0; i < featureInfos.Count(); ++i) {
      text.Text().clear();
      WriteFeatureBlock(text, i, nullptr);
      // WriteFeatureBlock returns a stored name instead of generating, so this works because the
      // infos were just made and have none until their own block is finished.
      FeatureInfoAt(i)->SetName(text.Text().c_str());
    }
    text.Text().clear();
    WriteClassText(text);
    // Held apart until the try block is left, so a refusal keeps the old classText.
    classBlock = std::move(text.Text());
  } catch (const OT_EXCEPTION& e) {
    // Some infos may already have text and others not; all are dropped so that no half-written set
    // remains.
    dropInfos();
    return e.Code();
  }
  // With no class to write, classText is left alone and a null one keeps meaning that the text is
  // generated.
  if (!classBlock.empty()) {
    std::free(classText);
    classText = OT_CopyText(classBlock.c_str());
  }
  return 0;
}
