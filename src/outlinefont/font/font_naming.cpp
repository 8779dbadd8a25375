// Glyph names: free names by a numeric suffix, default names, duplicates, names from Unicode
// values, and one glyph's name and values set with every conflict resolved.

#include "engine/glyph/glyph.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/font_bits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// An empty name counts as no name, so callers test only for null.
const char* GlyphName(const GLYPH* g) { return g && g->Name() && *g->Name() ? g->Name() : nullptr; }

// The number "%d" reads from the three characters of a ".NNN" suffix, or false.
bool SuffixNumber(const char* three, int32_t& number) {
  int32_t i = 0;
  while (i < 3 && std::isspace(static_cast<unsigned char>(three[i]))) ++i;
  bool negative = false;
  // The sign uses up one of the three characters, so results lie between -99 and 999.
  if (i < 3 && (three[i] == '+' || three[i] == '-')) negative = three[i++] == '-';
  // Without a digit the suffix is no number, and the output is left unset. Characters after the
  // digits are ignored: "1a2" reads as 1.
  if (i >= 3 || !std::isdigit(static_cast<unsigned char>(three[i]))) return false;
  number = 0;
  while (i < 3 && std::isdigit(static_cast<unsigned char>(three[i]))) number = number * 10 + (three[i++] - '0');
  if (negative) number = -number;
  return true;
}

// Pads to at least three digits but doesn't cut longer numbers: 7 gives ".007" and 1000 gives
// ".1000".
std::string Suffixed(const std::string& base, int32_t counter) {
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%.3d", counter);
  return base + digits;
}

// The base and first counter of a suffixed name: "A.009" gives ("A", 10), "A" gives ("A", 1).
void SplitSuffix(const char* source, std::string& base, int32_t& counter) {
  base = source ? source : "";
  counter = 1;
  size_t n = base.size();
  int32_t number;
  // Only a dot exactly four characters from the end counts. "A.1000" is therefore not split: it is
  // a base of its own, and its first candidate is "A.1000.001".
  if (n >= 4 && base[n - 4] == '.' && SuffixNumber(base.c_str() + n - 3, number)) {
    counter = number + 1;
    base.resize(n - 4);
  }
}

}  // namespace

// The result carries a suffix even when the source name itself is free: "A" gives "A.001", or
// "A.002" if that is taken.
std::string FONT::MakeUniqueName(const char* source) const {
  std::string base;
  int32_t counter;
  SplitSuffix(source, base, counter);
  std::string candidate = Suffixed(base, counter);
  while (FindGlyphByName(candidate.c_str(), nullptr, true)) candidate = Suffixed(base, ++counter);
  return candidate;
}

// Returns the number after the one used, so a caller naming several glyphs can pass it back in.
// Starting at 5 with the names for 5 and 6 taken, the name is made from 7 and 8 is returned.
int32_t FONT::MakeUniqueDefaultName(int32_t number, std::string& name, bool hexadecimal) const {
  name = MakeDefaultName(number, hexadecimal);
  // Counting on, never drawing: the names can be made again and the walk always ends.
  while (FindGlyphByName(name.c_str(), nullptr, true)) name = MakeDefaultName(++number, hexadecimal);
  return number + 1;
}

// Sorting by name puts equal names side by side, so comparing neighbours finds each duplicate.
// They are collected before any renaming, which would disturb that order. Returns 1 if a glyph was
// renamed, else 0; probes, if given, counts the name searches.
int32_t FONT::RenameDuplicateNames(int64_t* probes) {
  if (probes) *probes = 0;
  if (GlyphCount() < 2) return 0;
  std::vector<int32_t> sorted = GlyphsInNameOrder(*glyphs, false);
  std::vector<int32_t> duplicates;
  for (size_t k = 1; k < sorted.size(); ++k) {
    const char* a = GlyphName(GetGlyph(sorted[k - 1]));
    const char* b = GlyphName(GetGlyph(sorted[k]));
    // The first of a run keeps its name: three glyphs named "A" put the second and third on the
    // list.
    if (a && b && std::strcmp(a, b) == 0) duplicates.push_back(sorted[k]);
  }
  // Each duplicate takes the first free suffix from its own on, as MakeUniqueName gives it.
  // While they are renamed names are only added (the first of each name keeps it), so a
  // suffix found taken stays taken and is not probed again: for each base, a suffix found
  // taken leads to the next one worth a probe, every suffix between them taken too.
  std::unordered_map<std::string, std::unordered_map<int32_t, int32_t>> skips;
  std::vector<int32_t> passed;
  for (int32_t i : duplicates) {
    std::string base;
    int32_t counter;
    SplitSuffix(GetGlyph(i)->Name(), base, counter);
    // The table is shared by base, so duplicates of "A" and of "A.004" profit from each other's
    // searches.
    std::unordered_map<int32_t, int32_t>& next = skips[base];
    std::string unique;
    passed.clear();
    // With "A.001" taken, the first duplicate of "A" probes 1 and 2 and takes 2, leaving both 1
    // and 2 pointing to 3. The next duplicate jumps from 1 straight to 3 and needs a single probe
    // if that is free.
    for (;;) {
      if (const auto known = next.find(counter); known != next.end()) {
        passed.push_back(counter);
        counter = known->second;
        continue;
      }
      unique = Suffixed(base, counter);
      if (probes) ++*probes;
      if (!FindGlyphByName(unique.c_str(), nullptr, true)) break;
      passed.push_back(counter++);
    }
    // The suffix found is taken from here on.
    for (int32_t p : passed) next[p] = counter + 1;
    next[counter] = counter + 1;
    SetGlyphName(i, unique.c_str());
  }
  return duplicates.empty() ? 0 : 1;
}

// Each selected glyph takes the first table name of its Unicode values that is still free. Without
// flag 4, the rest get default names; with it, they keep their names, and clashes are settled in a
// second pass.
void FONT::NameGlyphsFromUnicodes(int32_t flags, const uint32_t* selection) {
  const bool keep = flags & 4;
  SetModified(1);
  const int32_t n = GlyphCount();
  // All selected names are cleared before any is given, so an old name can't block the Unicode
  // name of another selected glyph.
  if (!keep)
    for (int32_t i = 0; i < n; ++i)
      if (BitSelected(selection, i)) SetGlyphName(i, nullptr);
  const GLYPHNAMETABLE* table = GetGlyphNameTable();
  std::vector<std::string> assigned;
  std::vector<int32_t> toCheck;
  int32_t running = 0;
  for (int32_t i = 0; i < n; ++i) {
    GLYPH* g = glyphs->Data()[i];
    if (!g || !BitSelected(selection, i)) continue;
    bool named = false;
    for (int32_t k = 0; table && k < g->UnicodeCount() && !named; ++k) {
      std::string name = table->NameFromUnicode(g->GetUnicode(k));
      // When names are kept, a glyph that already bears this name finds itself here. The name is
      // passed over and the next value tried; if none fits, the glyph goes to the second pass.
      if (name.empty() || FindGlyphByName(name.c_str(), nullptr, true)) continue;
      SetGlyphName(i, name.c_str());
      assigned.push_back(name);
      named = true;
    }
    if (named) continue;
    if (!keep) {
      std::string name;
      // Carrying the number on spares each glyph from searching again through the default names
      // just given out.
      running = MakeUniqueDefaultName(running, name, false);
      SetGlyphName(i, name.c_str());
    } else {
      toCheck.push_back(i);
    }
  }
  if (!keep) return;
  // The binary search in taken needs this order, and the insertion at the end of the loop below
  // preserves it.
  std::sort(assigned.begin(), assigned.end());
  auto taken = [&](const std::string& name) { return std::binary_search(assigned.begin(), assigned.end(), name); };
  for (int32_t i : toCheck) {
    const char* own = GlyphName(GetGlyph(i));
    if (!own) continue;
    std::string name = own;
    // The check covers the names given above and those already passed in this loop. Of two kept
    // glyphs named "B" the first stays, and the second becomes "B.001" if that is not among them.
    if (taken(name)) {
      std::string base;
      int32_t counter;
      SplitSuffix(own, base, counter);
      name = Suffixed(base, counter);
      while (taken(name)) name = Suffixed(base, ++counter);
      SetGlyphName(i, name.c_str());
    }
    assigned.insert(std::upper_bound(assigned.begin(), assigned.end(), name), name);
  }
}

// Conflicts are cleared first, for the name and then for each value, and only then is the glyph
// itself changed. With flag 8 a conflicting glyph is deleted, otherwise it is renamed or loses the
// value.
int32_t FONT::SetGlyphNameAndUnicodes(int32_t index, const char* name, int32_t count, const int32_t* values,
                                      int32_t flags) {
  SetModified(1);
  const bool deleting = flags & 8;
  GLYPHDELETIONS deletions(*this);
  int32_t other;
  if (FindGlyphByName(name, &other, true) && other != index && GetGlyph(index)) {
    if (deleting) {
      // Delete hands back the index to go on with, so the one passed in must not be used after
      // this.
      index = deletions.Delete(other, index);
    } else {
      std::string unique = MakeUniqueName(name);
      SetGlyphName(other, unique.c_str());
    }
  }
  for (int32_t k = 0; k < count && values && GetGlyph(index); ++k) {
    const int32_t v = values[k];
    if (!IsRealCode(v)) continue;
    int32_t holder;
    if (!FindGlyphByUnicodeLinear(static_cast<uint32_t>(v), &holder) || holder == index) continue;
    GLYPH* h = GetGlyph(holder);
    // Even with flag 8, a holder with further values is kept and only gives up this one.
    if (deleting && h->UnicodeCount() < 2) {
      index = deletions.Delete(holder, index);
    } else {
      RemoveCode(h, v);
      RefreshCode(v);
    }
  }
  // Fetched only now, because the deletions above may have replaced index.
  GLYPH* target = GetGlyph(index);
  if (!target) return 1;
  SetGlyphName(index, name);
  // The old values are saved before clearing, since their codes have to be refreshed once the
  // glyph no longer holds them.
  std::vector<int32_t> before;
  for (int32_t k = 0; k < target->UnicodeCount(); ++k) before.push_back(target->GetUnicode(k));
  target->ClearUnicodes();
  for (int32_t k = 0; k < count && values; ++k) target->AddUnicode(static_cast<uint32_t>(values[k]));
  if (MapsUnicodes()) {
    for (int32_t v : before) RefreshCode(v);
    ShowGlyphCodes(index);
  }
  return 1;
}

GLYPH* FONT::GetGlyphByName(const char* name) const {
  int32_t i;
  return FindGlyphByName(name, &i, true) ? GetGlyph(i) : nullptr;
}

// The name has priority; the code is searched only when no glyph bears the name.
GLYPH* FONT::FindGlyphByNameOrUnicode(const char* name, uint32_t code) const {
  int32_t i;
  if (FindGlyphByName(name, &i, true)) return GetGlyph(i);
  return GetGlyph(FindGlyphByUnicode(code));
}

// Splits the name at any separator and looks up each part: "f_i" needs both "f" and "i". Runs of
// separators count as one, and a name made only of separators gives 0. The first absent part ends
// the search.
int32_t FONT::AllGlyphsExist(const char* compositeName) const {
  if (!compositeName || !*compositeName) return 0;
  static const char kSeparators[] = "+_^~<>| \t";
  std::string text = compositeName;
  size_t at = text.find_first_not_of(kSeparators);
  if (at == std::string::npos) return 0;
  while (at != std::string::npos) {
    size_t end = text.find_first_of(kSeparators, at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!FindGlyphByName(part.c_str(), nullptr, true)) return 0;
    at = end == std::string::npos ? end : text.find_first_not_of(kSeparators, end);
  }
  return 1;
}

// The table must hold as many entries as the font's encoding, or 256 without one, since only that
// bound is checked. Absent and empty names give -1.
int32_t FONT::FindGlyphForCode(int32_t code, const char* const* namesByCode) const {
  const int32_t size = encoding ? encoding->Count() : 256;
  if (!namesByCode || code < 0 || code >= size) return -1;
  const char* name = namesByCode[code];
  if (!name || !*name) return -1;
  int32_t i;
  return FindGlyphByName(name, &i, true) ? i : -1;
}

int32_t FONT::RefreshUnicodeFlags() {
  for (int32_t i = 0; i < GlyphCount(); ++i)
    if (GLYPH* g = glyphs->Data()[i]) g->CheckUnicodes();
  return 0;
}

void FONT::NameGlyphFromUnicodes(GLYPH* glyph, int32_t base) {
  if (!glyph) return;
  std::string chosen = NameFromUnicodes(glyph, base);
  NameGlyph(glyph, chosen.c_str());
}

// Chooses a name without setting it. The glyph's current name counts as taken if the glyph is in
// the font, so it is not chosen again.
std::string FONT::NameFromUnicodes(const GLYPH* glyph, int32_t base) const {
  std::string chosen;
  if (const GLYPHNAMETABLE* table = GetGlyphNameTable()) {
    for (int32_t k = 0; k < glyph->UnicodeCount() && chosen.empty(); ++k) {
      std::string name = table->NameFromUnicode(glyph->GetUnicode(k));
      if (!name.empty() && !FindGlyphByName(name.c_str(), nullptr, true)) chosen = name;
    }
  }
  // The next free number is dropped here, so repeated calls with the same base search from that
  // base each time.
  if (chosen.empty()) MakeUniqueDefaultName(base, chosen, false);
  return chosen;
}
