// Glyph classes kept as texts ("name: member member' ..."): parsing, the key glyph, the links
// from glyphs to the classes attached to them, and the packed metrics- and kerning-assistance
// blocks.

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "outlinefont/font/font.h"
#include "outlinefont/tables/text_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The mark ' is left out of the set on purpose: a token keeps it, so "A'" reaches IsKeyToken
// whole.
constexpr std::string_view kSeparators = ", ;\t\n\r";

// The member part of a class text split at the separators; false without a colon.
bool MemberTokens(const char* text, std::vector<std::string_view>& tokens) {
  // Cleared before the colon test, so a caller that gets false holds an empty list and not the
  // tokens of an earlier text.
  tokens.clear();
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return false;
  tokens = SplitTokens(colon + 1, kSeparators);
  return true;
}

// A lone ' is no key token; taking the mark off therefore leaves at least one character of name.
bool IsKeyToken(std::string_view token) { return token.size() > 1 && token.back() == '\''; }

// The first character decides. ParseClass reports a key position for such classes alone, and
// LinkClassesToGlyphs passes over the others.
bool IsAttachedClass(const char* text) { return text && (text[0] == '_' || text[0] == '.'); }

// A length-prefixed string of the coded form; a length past the end takes what is there.
std::string GetString(CODEDBUFFER& b) {
  int32_t length = b.GetNumber();
  if (length <= 0 || b.ReadPastEnd()) return std::string();
  // The length comes from the block and may be wrong, so what remains caps the allocation: a
  // length of 500 with 20 bytes left makes a string of 20.
  std::string s(static_cast<size_t>(std::min(length, b.Remaining())), '\0');
  b.GetRaw(s.data(), static_cast<int32_t>(s.size()));
  if (static_cast<int32_t>(s.size()) < length) b.GetByte();  // marks the read past the end
  return s;
}

// Pointer and size are taken by reference and cleared together, so no size outlives its block. The
// block has to come from malloc, as StoreBlock's does.
void FreeBlock(uint8_t*& block, int32_t& size) {
  std::free(block);
  block = nullptr;
  size = 0;
}

// Copies a packed block into an owned one.
void StoreBlock(const CODEDBUFFER& b, uint8_t*& block, int32_t& size) {
  size = b.Size();
  // At least one byte is asked for, since malloc(0) may return null, which the next line would
  // take for a failure.
  block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(size, 1))));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, b.Start(), static_cast<size_t>(size));
}

// A block is a count followed by records of a class name and two numbers, three for metrics. The
// entries come out indexed by class, one for each class of the font, and a class without a record
// keeps a default Entry; that holds for an absent block too.
template <typename Entry, typename Fill>
void Unpack(const FONT& font, const uint8_t* block, int32_t size, std::vector<Entry>& entries, bool metrics,
            Fill fill) {
  entries.assign(static_cast<size_t>(font.classes.Count()), Entry{});
  if (!block || size <= 0) return;
  CODEDBUFFER b;
  b.Attach(const_cast<uint8_t*>(block), size);
  int32_t n = b.GetNumber();
  // The stored count alone does not end the loop: a count larger than the data stops where the
  // data does.
  for (int32_t k = 0; k < n && !b.ReadPastEnd() && b.Remaining() > 0; ++k) {
    std::string name = GetString(b);
    int32_t first = b.GetNumber();
    int32_t second = b.GetNumber();
    int32_t third = metrics ? b.GetNumber() : 0;
    // Tested after the last number of the record and before the fill, so a record cut short is
    // dropped rather than half applied.
    if (b.ReadPastEnd()) break;
    // Records are matched by name and not by position, so they still find their classes after the
    // class list was reordered. A name without a class is skipped, and of two records with one
    // name the later wins.
    int32_t c = font.FindClassByName(name.c_str());
    if (c >= 0 && c < static_cast<int32_t>(entries.size())) fill(entries[static_cast<size_t>(c)], first, second, third);
  }
  b.Reset();
}

// Packs the used entries, in class order, each under its class name; without any, the block
// holds the count 0 or (keepEmpty off) stays absent.
template <typename Entry, typename Used, typename Put>
void Pack(const FONT& font, const std::vector<Entry>& entries, bool keepEmpty, uint8_t*& block, int32_t& size,
          Used used, Put put) {
  // The old block goes first, so the early return below leaves a null pointer and size 0.
  FreeBlock(block, size);
  const int32_t n = std::min(font.classes.Count(), static_cast<int32_t>(entries.size()));
  int32_t count = 0;
  // The count precedes the records in the block, hence a pass of its own; it must apply the same
  // test as the writing loop, or the reader would stop early or run on.
  for (int32_t c = 0; c < n; ++c) count += used(entries[static_cast<size_t>(c)]) ? 1 : 0;
  if (count == 0 && !keepEmpty) return;
  CODEDBUFFER b;
  b.SetGrowable(1);
  b.Reserve(2048);
  b.PutNumber(count);
  for (int32_t c = 0; c < n; ++c) {
    const Entry& e = entries[static_cast<size_t>(c)];
    if (!used(e)) continue;
    b.PutString(FONT::ClassNameFromDefinition(font.classes.Data()[c]).c_str());
    // The numbers put here must come in the order in which the matching Unpack lambda takes them.
    put(b, e);
  }
  StoreBlock(b, block, size);
}

}  // namespace

// Returns a pointer into the text at the first member that equals the name as a whole, or null:
// "A" does not match "Agrave". The class name is written on a hit only.
const char* FindClassMember(const char* glyphName, const char* text, std::string* className) {
  const char* colon = text && glyphName ? std::strchr(text, ':') : nullptr;
  if (!colon) return nullptr;
  // Unlike the set above, this one holds the mark and the colon. "A'" is thus compared as "A", and
  // the search can start on the colon itself.
  static constexpr std::string_view kStops = ", ;\t\n\r':";
  const std::string_view wanted(glyphName);
  std::string_view members(colon);
  size_t at = members.find_first_not_of(kStops);
  while (at != std::string_view::npos) {
    size_t end = members.find_first_of(kStops, at);
    std::string_view token = members.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (token == wanted) {
      if (className) className->assign(text, static_cast<size_t>(colon - text));
      // The offset counts from the colon: for "C" in "_a: B C'" the colon is at 2 and at is 4,
      // giving position 6 of the text.
      return colon + at;
    }
    at = end == std::string_view::npos ? end : members.find_first_not_of(kStops, end);
  }
  return nullptr;
}

// Fills members with glyph indices, skipping names the font lacks, and returns the key's position
// in that list, not its glyph index. "_top: A B' C" gives 1, or 0 when the font has no A. A name
// without the leading '_' or '.' gives -1, though its members are still filled.
int32_t FONT::ParseClass(GROWARRAY<int32_t>& members, const char* text) const {
  members.RemoveRange(0, members.Count(), 0);
  std::vector<std::string_view> tokens;
  if (!MemberTokens(text, tokens)) return -1;
  // A text ending at its colon returns 0 with an empty list, so callers must check the result
  // against the count before using it as a position.
  if (std::strchr(text, ':')[1] == '\0') return 0;
  int32_t key = -1;
  std::string name;
  for (std::string_view token : tokens) {
    if (IsKeyToken(token)) {
      // Noted before the lookup: it is the position the glyph takes if it is found. With several
      // marks the later one replaces the earlier.
      key = members.Count();
      token.remove_suffix(1);
    }
    name.assign(token);
    int32_t index;
    // On a failed lookup, a key equal to the count means the missing name was the marked one, so
    // the key is dropped. After a key that was found the count has moved past it, and a missing
    // name changes nothing.
    if (FindGlyphByName(name.c_str(), &index, true)) members.Append(&index, 1);
    else if (key == members.Count()) key = -1;
  }
  if (key == -1 && members.Count() > 0) key = 0;
  return IsAttachedClass(text) ? key : -1;
}

// The old links are emptied first, as a second call would otherwise append each class again. The
// links are class indices, so they have to be rebuilt when classes are added, removed or
// reordered. The result is the number of classes, not of links.
int32_t FONT::LinkClassesToGlyphs() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->intList.RemoveRange(0, g->intList.Count(), 1);
  std::string key;
  for (int32_t c = 0; c < classes.Count(); ++c) {
    const char* text = classes.Data()[c];
    if (!IsAttachedClass(text) || !ClassKeyGlyphName(key, text)) continue;
    int32_t index;
    if (FindGlyphByName(key.c_str(), &index, true)) glyphs->Data()[index]->intList.Append(&c, 1);
  }
  return classes.Count();
}

// Works on the text alone, so the name it gives need not belong to a glyph of the font. The first
// marked member is taken, else the first member: "_top: A B' C" gives "B". On false the name is
// empty.
bool FONT::ClassKeyGlyphName(std::string& name, const char* text) {
  name.clear();
  std::vector<std::string_view> tokens;
  if (!MemberTokens(text, tokens) || tokens.empty()) return false;
  for (std::string_view token : tokens)
    if (IsKeyToken(token)) {
      name.assign(token.substr(0, token.size() - 1));
      return true;
    }
  name.assign(tokens.front());
  return true;
}

std::string FONT::ClassNameFromDefinition(const char* text) {
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  return colon ? std::string(text, static_cast<size_t>(colon - text)) : std::string();
}

void FONT::UnpackMetricsAssistance(std::vector<CLASSMETRICS>& entries) const {
  Unpack(*this, metricsAssist, metricsAssistSize, entries, true,
         [](CLASSMETRICS& e, int32_t value, int32_t flags, int32_t value2) {
           // Bits 10 to 12 carry the three flags and the low two bits the mode plus one: 0x1402
           // sets flagA and flagC and gives mode 1. Low bits of 0 read as mode 0, just as 1 does.
           e.flagA = (flags >> 10) & 1;
           e.flagB = (flags >> 11) & 1;
           e.flagC = (flags >> 12) & 1;
           e.value = value;
           e.value2 = static_cast<int16_t>(value2);
           e.present = 1;
           e.mode = static_cast<int16_t>((flags & 3) ? (flags & 3) - 1 : 0);
         });
}

void FONT::GetClassProperties(std::vector<CLASSKERNING>& entries) const {
  // Kerning records hold two numbers with the flags first, while metrics records start with the
  // value; passing false keeps Unpack from reading a third number out of the next record.
  Unpack(*this, kerningAssist, kerningAssistSize, entries, false,
         [](CLASSKERNING& e, int32_t flags, int32_t value, int32_t) {
           e.flagA = (flags >> 10) & 1;
           e.flagB = (flags >> 11) & 1;
           e.value = static_cast<int16_t>(value);
         });
}

void FONT::PackKerningAssistance(const std::vector<CLASSKERNING>& entries) {
  // An empty set still leaves a block holding the count 0. An entry with neither flag is not
  // written, so its value does not survive packing.
  Pack(*this, entries, true, kerningAssist, kerningAssistSize,
       [](const CLASSKERNING& e) { return e.flagA || e.flagB; },
       [](CODEDBUFFER& b, const CLASSKERNING& e) {
         b.PutNumber((e.flagA ? 0x400 : 0) | (e.flagB ? 0x800 : 0));
         b.PutNumber(e.value);
       });
}

void FONT::PackMetricsAssistance(const std::vector<CLASSMETRICS>& entries) {
  // A mode or value2 alone does not make an entry worth storing; it needs a flag or a value.
  Pack(*this, entries, false, metricsAssist, metricsAssistSize,
       [](const CLASSMETRICS& e) { return e.flagA || e.flagB || e.flagC || e.value != 0; },
       [](CODEDBUFFER& b, const CLASSMETRICS& e) {
         b.PutNumber(e.value);
         // The mode must lie in 0 to 2, as mode plus one has just two bits when read back; mode 1
         // with flagB is written as 0x802.
         b.PutNumber((e.mode + 1) | (e.flagA ? 0x400 : 0) | (e.flagB ? 0x800 : 0) | (e.flagC ? 0x1000 : 0));
         b.PutNumber(e.value2);
       });
}
