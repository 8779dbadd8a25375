/*
 * Converts a font's preference record and its encoding stamp to and from a tagged byte stream. One
 * table, kWriteOrder, pairs each tag with a pointer to a field, and Save, Load and the equality
 * test of FONTPREFS all run from it, so the three cover the same fields. FromPrefs and ToPrefs
 * exchange the record with the engine preferences through a separate list of names. ENCODINGSTAMP
 * writes its four values under tags of its own, and MatchesTables compares the stored counts with
 * those of the tables now in memory.
 */
#include "outlinefont/records/font_prefs.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/engine_prefs.h"
#include "engine/core/points.h"
#include "foundation/text_utils.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"

#include <cstring>
#include <variant>

namespace {

using FIELD = std::variant<int32_t FONTPREFS::*, int16_t FONTPREFS::*, uint16_t FONTPREFS::*, double FONTPREFS::*>;

// The member pointer's type selects the coding: std::visit tells a double, which is stored scaled,
// from the integer fields.
struct TAGGED {
  int32_t tag;
  FIELD field;
};

// The record's fields by tag, in the order the coded form writes them. Tag 38 is written
// twice; the readers take the later value, which is the same.
constexpr TAGGED kWriteOrder[] = {
    {1, &FONTPREFS::value1},     {2, &FONTPREFS::value2},     {3, &FONTPREFS::value3},
    {4, &FONTPREFS::value4},     {5, &FONTPREFS::value5},     {6, &FONTPREFS::value6},
    {7, &FONTPREFS::value7},     {8, &FONTPREFS::value8},     {9, &FONTPREFS::value9},
    {10, &FONTPREFS::value10},   {11, &FONTPREFS::value11},   {12, &FONTPREFS::value12},
    {13, &FONTPREFS::value13},   {14, &FONTPREFS::value14},   {114, &FONTPREFS::value114},
    {15, &FONTPREFS::value15},   {115, &FONTPREFS::value115}, {16, &FONTPREFS::value16},
    {17, &FONTPREFS::value17},   {18, &FONTPREFS::value18},   {19, &FONTPREFS::value19},
    {20, &FONTPREFS::value20},   {21, &FONTPREFS::value21},   {22, &FONTPREFS::value22},
    {23, &FONTPREFS::value23},   {24, &FONTPREFS::value24},   {25, &FONTPREFS::value25},
    {26, &FONTPREFS::value26},   {27, &FONTPREFS::value27},   {28, &FONTPREFS::value28},
    {29, &FONTPREFS::value29},   {30, &FONTPREFS::value30},   {44, &FONTPREFS::value44},
    {51, &FONTPREFS::value51},   {31, &FONTPREFS::value31},   {32, &FONTPREFS::value32},
    {33, &FONTPREFS::value33},   {42, &FONTPREFS::value42},   {34, &FONTPREFS::value34},
    {35, &FONTPREFS::value35},   {36, &FONTPREFS::value36},   {47, &FONTPREFS::value47},
    {37, &FONTPREFS::value37},   {38, &FONTPREFS::value38},   {39, &FONTPREFS::value39},
    {40, &FONTPREFS::value40},   {41, &FONTPREFS::value41},   {43, &FONTPREFS::value43},
    {45, &FONTPREFS::value45},   {46, &FONTPREFS::value46},   {38, &FONTPREFS::value38},
    {48, &FONTPREFS::value48},   {50, &FONTPREFS::value50},   {49, &FONTPREFS::value49},
};
// No field may take this tag, as Load tests for it before it looks in the table; 114 and 115 lie
// past it but are ordinary fields.
constexpr int32_t kEndTag = 100;

// Returns the first entry with the tag, or null. Either entry of tag 38 would do, since both point
// to the same field.
const TAGGED* FindTag(int32_t tag) {
  for (const TAGGED& t : kWriteOrder)
    if (t.tag == tag) return &t;
  return nullptr;
}

// True with bit 0 set and bits 2 and 3 clear: 1 and 3 pass, 5 fails on bit 2, and the default 6
// fails for want of bit 0.
bool CodePageByIndex(uint16_t flags) { return (flags & 1) && !(flags & 0xC); }

}  // namespace

// value2 is set here because SetDefaults leaves it alone, so a later reset keeps whatever value it
// then has.
FONTPREFS::FONTPREFS() {
  value2 = -400;
  value14 = value114 = value15 = value115 = 0;
  SetDefaults();
}

int32_t FONTPREFS::SetDefaults() {
  value1 = 1000;
  value3 = value4 = 30;
  value5 = 10;
  value6 = value7 = 70;
  value8 = value9 = 20;
  value10 = value11 = 200;
  value12 = value13 = 2.0;
  value14 = value114 = value15 = value115 = 100;
  value16 = value17 = 0;
  value18 = 1;
  value19 = 64;
  value20 = 65287;
  value41 = 2;
  value21 = value22 = value23 = value24 = value25 = value26 = value27 = value28 = 1;
  value29 = value30 = 0;
  value44 = 1;
  value51 = 0;
  value31 = 1;
  value32 = 0;
  value33 = value46 = value42 = 1;
  value34 = 0;
  value35 = value36 = 1;
  value47 = 0;
  value45 = value38 = value43 = value37 = 1;
  value48 = 6;
  value49 = -1;
  value50 = 2048;
  value39 = value40 = 2;
  return 1;
}

// Lists the fields that copy straight across. value49 is left out because the preferences hold a
// code-page name in its place, which needs a lookup. A new field must be added both here and in
// kWriteOrder.
#define LUMI_PREFS_VALUES(X)                                                                                \
  X(value1) X(value2) X(value3) X(value4) X(value5) X(value6) X(value7) X(value8) X(value9) X(value10)     \
  X(value11) X(value12) X(value13) X(value14) X(value114) X(value15) X(value115) X(value16) X(value17)     \
  X(value18) X(value19) X(value20) X(value41) X(value21) X(value22) X(value23) X(value24) X(value25)       \
  X(value26) X(value27) X(value28) X(value29) X(value30) X(value44) X(value51) X(value31) X(value32)       \
  X(value33) X(value46) X(value42) X(value34) X(value35) X(value36) X(value47) X(value45) X(value38)       \
  X(value43) X(value37) X(value48) X(value50) X(value39) X(value40)

void FONTPREFS::FromPrefs(const ENGINEPREFS& prefs) {
#define LUMI_COPY_IN(v) v = prefs.v;
  LUMI_PREFS_VALUES(LUMI_COPY_IN)
#undef LUMI_COPY_IN
  value49 = -1;
  // The index has a meaning only for flags that select a page by index; for others it stays -1.
  if (!CodePageByIndex(value48)) return;
  for (int32_t i = 0; i < GetCodePageCount(); ++i) {
    // The bound also covers a name that fills its field without a terminator. The first equal
    // entry wins.
    if (std::strncmp(GetCodePageEntry(i)->name, prefs.codePageName, sizeof prefs.codePageName) == 0) {
      value49 = i;
      return;
    }
  }
}

void FONTPREFS::ToPrefs(ENGINEPREFS& prefs) const {
#define LUMI_COPY_OUT(v) prefs.v = v;
  LUMI_PREFS_VALUES(LUMI_COPY_OUT)
#undef LUMI_COPY_OUT
  const bool listed = CodePageByIndex(value48) && value49 >= 0 && value49 < GetCodePageCount();
  // An index outside the current table, such as -1, gives an empty name instead of a lookup beyond
  // the entries.
  CopyToField(prefs.codePageName, sizeof prefs.codePageName, listed ? GetCodePageEntry(value49)->name : "");
}

#undef LUMI_PREFS_VALUES

bool FONTPREFS::Save(CODEDBUFFER& buffer) const {
  for (const TAGGED& t : kWriteOrder) {
    buffer.PutByte(t.tag);
    std::visit(
        [&](auto field) {
          // Doubles keep four decimals: 2.0 is written as 20000, and Load multiplies by 0.0001 to
          // get 2.0 back.
          if constexpr (std::is_same_v<decltype(field), double FONTPREFS::*>)
            buffer.PutNumber(RoundToInt32(this->*field * 10000.0));
          else
            buffer.PutNumber(static_cast<int32_t>(this->*field));
        },
        t.field);
  }
  buffer.PutByte(kEndTag);
  return !buffer.Overflowed();
}

// Fields are stored as they arrive, so after a false return those read before the cut have already
// changed.
bool FONTPREFS::Load(CODEDBUFFER& buffer) {
  for (;;) {
    const int32_t tag = buffer.GetByte();
    if (tag == kEndTag) return true;
    // Taken between tag and value, so that the test below fails only when the number itself ran
    // over the end.
    const bool endedBefore = buffer.ReadPastEnd();
    const int32_t number = buffer.GetNumber();
    const TAGGED* t = FindTag(tag);
    if (!t) return true;  // an unknown tag ends the record after its value
    if (!endedBefore && buffer.ReadPastEnd()) return false;
    std::visit(
        [&](auto field) {
          using Field = std::remove_reference_t<decltype(this->*field)>;
          if constexpr (std::is_same_v<Field, double>)
            this->*field = number * 0.0001;
          else
            this->*field = static_cast<Field>(number);
        },
        t->field);
  }
}

// Doubles are compared exactly, so one with more than four decimals differs from its saved and
// reloaded copy: 1.23456 comes back as 1.2346.
bool FONTPREFS::operator==(const FONTPREFS& o) const {
  for (const TAGGED& t : kWriteOrder) {
    bool same = std::visit([&](auto field) { return this->*field == o.*field; }, t.field);
    if (!same) return false;
  }
  return true;
}

// A codeKind of 2 gives flags 1, a codeKind of 3 gives flags 3, and other kinds give 0.
void ENCODINGSTAMP::Set(const FONT& font, int32_t writer) {
  flags = 0;
  if (font.codeKind == 2 || font.codeKind == 3) flags |= 1;
  if (font.codeKind == 3) flags |= 2;
  codePageCount = GetCodePageCount();
  encodingCount = GetEncodingList().Count();
  writerValue = writer;
}

void ENCODINGSTAMP::Save(CODEDBUFFER& buffer) const {
  buffer.PutByte(1);
  buffer.PutNumber(flags);
  buffer.PutByte(2);
  buffer.PutNumber(codePageCount);
  buffer.PutByte(3);
  buffer.PutNumber(encodingCount);
  buffer.PutByte(4);
  buffer.PutNumber(writerValue);
  // Zero lies outside the tags 1 to 4, which is what stops Load.
  buffer.PutByte(0);
}

void ENCODINGSTAMP::Load(CODEDBUFFER& buffer) {
  for (;;) {
    const int32_t tag = buffer.GetByte();
    if (tag < 1 || tag > 4) return;
    const int32_t value = buffer.GetNumber();
    if (tag == 1) flags = static_cast<uint16_t>(value);
    else if (tag == 2) codePageCount = value;
    else if (tag == 3) encodingCount = value;
    else writerValue = value;
    // Running out of data also ends the stamp, so the closing 0 is not required.
    if (buffer.ReadPastEnd() || buffer.Remaining() <= 0) return;
  }
}

// Only the two counts decide; flags and writerValue play no part.
bool ENCODINGSTAMP::MatchesTables() const {
  return encodingCount == GetEncodingList().Count() && codePageCount == GetCodePageCount();
}
