/*
 * Drives a table of XML grammar rows over a stream of characters and reports what it met as action
 * codes. Step works on a stack of frames for the rows and terminals in progress. Where a row
 * leaves a choice, Try looks ahead between a mark and its restoring; Terminal then reads for good
 * and leaves results in name_, value_, refName_ or charRef_. Characters come from the innermost
 * open entity text in inputs_ or, when none is open, from ring_, which Fetch fills from the
 * decoder. Reset must push a start row before the first Step.
 */
#include "greyglyph/xml_scanner.h"

#include "greyglyph/gg_chars.h"
#include "greyglyph/gg_error.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <new>

namespace gg {

namespace {

// Terminal kinds.
constexpr int32_t kLiteral = -1;
// Reads through the item's literal and keeps what came before it. Negative symbols are terminals;
// symbols from 0 up are indexes into kRows, so the two can share one field.
constexpr int32_t kUntil = -2;
constexpr int32_t kS = -11;
constexpr int32_t kName = -13;
constexpr int32_t kRefName = -14;
constexpr int32_t kNmtoken = -15;
constexpr int32_t kEntityValue = -16;
constexpr int32_t kAttValue = -17;
constexpr int32_t kSystemLiteral = -18;
constexpr int32_t kPubidLiteral = -19;
constexpr int32_t kCharData = -21;
constexpr int32_t kComment = -22;
constexpr int32_t kPiTarget = -23;
constexpr int32_t kVersionNum = -25;
constexpr int32_t kIgnore = -26;
constexpr int32_t kCharRef = -27;
constexpr int32_t kEncName = -28;
constexpr int32_t kPeReference = -29;
constexpr int32_t kEntityRef = -30;
constexpr int32_t kReference = -31;
constexpr int32_t kRestOfInput = -32;

// kOpt lets an item be missing and kRep lets it repeat after a match. On a group of alternatives
// the flags of its first member rule the whole group.
constexpr int32_t kOpt = 1;
constexpr int32_t kRep = 2;
// Ties an item to the next one as alternatives; the first item without the flag is still a member
// and closes the group.
constexpr int32_t kAlt = 4;
// Makes lookahead read past the item and judge the row by what follows. In <a > the space alone
// would fit row 25, but no name follows, so the row is refused and the optional space of row 24
// takes it.
constexpr int32_t kPast = 8;
constexpr int32_t kMany = kOpt | kRep;

// Far beyond what the element depth bound lets content reach; stops nested content models.
constexpr size_t kMaxFrames = 4096;
// Characters behind the reading position that survive when Fetch drops old ones, so that PutBack,
// which goes back a few at most, still finds them.
constexpr int32_t kKeptBehind = 64;
constexpr size_t kWorkingRing = 8192;
constexpr int32_t kFetchBatch = 256;
constexpr int32_t kLf = 0x0A;
constexpr int32_t kCr = 0x0D;

// The literal serves only kLiteral and kUntil. The action is the code Step returns once the item
// is matched completely; 0 reports nothing and lets Step go on.
struct GrammarItem {
  int32_t symbol;
  const char* literal;
  int32_t action;
  int32_t flags;
};

struct GrammarRow {
  int32_t count;
  const GrammarItem* items;
};

// The helpers take flags before action, while GrammarItem stores action before flags; an item
// written out in braces must follow the struct's order.
constexpr GrammarItem L(const char* text, int32_t flags = 0, int32_t action = 0) {
  return {kLiteral, text, action, flags};
}
constexpr GrammarItem T(int32_t kind, int32_t flags = 0, int32_t action = 0) {
  return {kind, nullptr, action, flags};
}
constexpr GrammarItem R(int32_t row, int32_t flags = 0, int32_t action = 0) {
  return {row, nullptr, action, flags};
}
constexpr GrammarItem U(const char* text) { return {kUntil, text, 0, 0}; }

// Rows 86-88 carry the pieces of content models that need a row of their own.
constexpr GrammarItem r0[] = {R(4), R(21), R(10, kMany)};
// The until item takes the closing "?>" as well, which is why row 2 offers this row and a bare
// "?>" as alternatives.
constexpr GrammarItem r1[] = {T(kS, kPast), U("?>")};
constexpr GrammarItem r2[] = {L("<?"), T(kPiTarget), R(1, kAlt), L("?>")};
// Returns code 5 like character data, so a CDATA section joins the text around it. Written in
// braces because U sets no action.
constexpr GrammarItem r3[] = {L("<![CDATA["), {kUntil, "]]>", 5, 0}};
constexpr GrammarItem r4[] = {R(6, kOpt), R(10, kMany), R(5, kOpt)};
constexpr GrammarItem r5[] = {R(11), R(10, kMany)};
constexpr GrammarItem r6[] = {T(kS, kOpt | kPast), L("<?xml", kPast), R(7), R(75, kOpt), R(18, kOpt),
                              T(kS, kOpt), L("?>")};
constexpr GrammarItem r7[] = {T(kS, kPast), L("version"), R(82), R(8, kAlt), R(9)};
constexpr GrammarItem r8[] = {L("'"), T(kVersionNum, 0, 6), L("'")};
constexpr GrammarItem r9[] = {L("\""), T(kVersionNum, 0, 6), L("\"")};
constexpr GrammarItem r10[] = {T(kS, kAlt), T(kComment, kAlt), R(2)};
constexpr GrammarItem r11[] = {L("<!DOCTYPE"), T(kS), T(kName), R(12, kOpt), T(kS, kOpt), R(13, kOpt), L(">")};
constexpr GrammarItem r12[] = {T(kS, kPast), R(69)};
constexpr GrammarItem r13[] = {L("["), R(15, kMany | kAlt), R(14), L("]"), T(kS, kOpt)};
constexpr GrammarItem r14[] = {R(62, kAlt), T(kS)};
constexpr GrammarItem r15[] = {R(31, kAlt), R(42, kAlt), R(63, kAlt), R(78, kAlt), R(2, kAlt), T(kComment)};
constexpr GrammarItem r16[] = {R(73, kOpt), R(17)};
// One group of three members that repeats as long as any of them matches, since kMany stands on
// the first.
constexpr GrammarItem r17[] = {R(15, kMany | kAlt), R(55, kAlt), R(14)};
constexpr GrammarItem r18[] = {T(kS, kPast), L("standalone"), R(82), R(19, kAlt), R(20)};
constexpr GrammarItem r19[] = {L("'"), L("yes", kAlt), L("no"), L("'")};
constexpr GrammarItem r20[] = {L("\""), L("yes", kAlt), L("no"), L("\"")};
constexpr GrammarItem r21[] = {R(24), R(22, kAlt), R(23)};
// Code 2 hangs on the whole of row 27, so it is returned after the end tag's ">" has been read.
constexpr GrammarItem r22[] = {L(">"), R(28), R(27, 0, 2)};
constexpr GrammarItem r23[] = {L("/>", 0, 3)};
// Code 1 is returned right after the name, before any attribute is read. The kPast on "<" makes
// lookahead demand a name start, so "</" and "<!" do not pass for an element.
constexpr GrammarItem r24[] = {L("<", kPast), T(kName, 0, 1), R(25, kMany), T(kS, kOpt)};
constexpr GrammarItem r25[] = {T(kS, kPast), R(26)};
// When code 4 is returned, name_ holds the attribute's name and value_ its expanded value.
constexpr GrammarItem r26[] = {T(kName), R(82), T(kAttValue, 0, 4)};
constexpr GrammarItem r27[] = {L("</"), T(kName), T(kS, kOpt), L(">")};
constexpr GrammarItem r28[] = {T(kCharData, kOpt, 5), R(29, kMany)};
// Text is tried again after each piece of markup, so row 28 alternates between the two without two
// character data items in a row.
constexpr GrammarItem r29[] = {R(30), T(kCharData, kOpt, 5)};
constexpr GrammarItem r30[] = {R(21, kAlt), R(60, kAlt), R(3, kAlt), R(2, kAlt), T(kComment)};
// Markup declarations, validated and skipped.
constexpr GrammarItem r31[] = {L("<!ELEMENT"), T(kS), T(kName), T(kS), R(32), T(kS, kOpt), L(">")};
// Rows 39 and 88 both begin with "("; row 39 is tried first and looks as far as "#PCDATA", so it
// leaves the other models to row 88.
constexpr GrammarItem r32[] = {L("EMPTY", kAlt), L("ANY", kAlt), R(39, kAlt), R(88)};
constexpr GrammarItem r33[] = {L("("), T(kS, kOpt), R(36), R(34, kAlt), R(37)};
constexpr GrammarItem r34[] = {R(35, kRep), T(kS, kOpt), L(")")};
constexpr GrammarItem r35[] = {T(kS, kOpt | kPast), L("|"), T(kS, kOpt), R(36)};
constexpr GrammarItem r36[] = {T(kName, kAlt), R(33), R(87, kOpt)};
constexpr GrammarItem r37[] = {R(38, kMany), T(kS, kOpt), L(")")};
constexpr GrammarItem r38[] = {T(kS, kOpt | kPast), L(","), T(kS, kOpt), R(36)};
constexpr GrammarItem r39[] = {L("(", kPast), T(kS, kOpt | kPast), L("#PCDATA"), R(40, kAlt), R(41)};
constexpr GrammarItem r40[] = {R(86, kRep), T(kS, kOpt), L(")*")};
constexpr GrammarItem r41[] = {T(kS, kOpt), L(")"), L("*", kOpt)};
constexpr GrammarItem r42[] = {L("<!ATTLIST"), T(kS), T(kName), R(43, kMany), T(kS, kOpt), L(">")};
constexpr GrammarItem r43[] = {T(kS, kPast), T(kName), T(kS), R(44), T(kS), R(52)};
constexpr GrammarItem r44[] = {R(45, kAlt), R(46, kAlt), R(47)};
constexpr GrammarItem r45[] = {L("CDATA")};
// A literal matches as a mere prefix and the first match wins, so longer words must come before
// their own beginnings: "IDREFS", "IDREF", "ID", and "NMTOKENS" before "NMTOKEN".
constexpr GrammarItem r46[] = {L("IDREFS", kAlt), L("IDREF", kAlt), L("ID", kAlt), L("ENTITY", kAlt),
                               L("ENTITIES", kAlt), L("NMTOKENS", kAlt), L("NMTOKEN")};
constexpr GrammarItem r47[] = {R(48, kAlt), R(50)};
constexpr GrammarItem r48[] = {L("NOTATION"), T(kS), L("("), T(kS, kOpt), T(kName), R(49, kMany), T(kS, kOpt), L(")")};
constexpr GrammarItem r49[] = {T(kS, kOpt | kPast), L("|"), T(kS, kOpt), T(kName)};
constexpr GrammarItem r50[] = {L("("), T(kS, kOpt), T(kNmtoken), R(51, kMany), T(kS, kOpt), L(")")};
constexpr GrammarItem r51[] = {T(kS, kOpt | kPast), L("|"), T(kS, kOpt), T(kNmtoken)};
constexpr GrammarItem r52[] = {L("#REQUIRED", kAlt), L("#IMPLIED", kAlt), R(53, kAlt), T(kAttValue)};
constexpr GrammarItem r53[] = {R(54), T(kAttValue)};
constexpr GrammarItem r54[] = {L("#FIXED"), T(kS)};
constexpr GrammarItem r55[] = {R(56, kAlt), R(57)};
constexpr GrammarItem r56[] = {L("<![", kPast), T(kS, kOpt | kPast), L("INCLUDE"), T(kS, kOpt), L("["), R(17), L("]]>")};
constexpr GrammarItem r57[] = {L("<![", kPast), T(kS, kOpt | kPast), L("IGNORE"), T(kS, kOpt), L("["), R(58), L("]]>")};
constexpr GrammarItem r58[] = {T(kIgnore), R(59, kMany)};
// Each nested "<![" must find its own "]]>" here, so an ignored section ends at the matching close
// and not at the first one.
constexpr GrammarItem r59[] = {L("<!["), R(58), L("]]>"), T(kIgnore)};
// Row 61 needs a name start after the "&", so "&#" falls through to the character reference.
constexpr GrammarItem r60[] = {R(61, kAlt), T(kCharRef, 0, 19)};
// Code 15 is returned with the ";" still unread. If the reader opens the entity's text, its frame
// lies above this one, and the ";" is matched after that text has ended.
constexpr GrammarItem r61[] = {L("&", kPast), T(kName, 0, 15), L(";")};
constexpr GrammarItem r62[] = {L("%"), T(kName, 0, 14), L(";")};
constexpr GrammarItem r63[] = {L("<!ENTITY"), T(kS), R(64, kAlt), R(65)};
constexpr GrammarItem r64[] = {L("%"), T(kS), T(kName, 0, 8), T(kS), R(68), T(kS, kOpt), L(">")};
constexpr GrammarItem r65[] = {T(kName, 0, 9), T(kS), R(66), T(kS, kOpt), L(">")};
constexpr GrammarItem r66[] = {T(kEntityValue, kAlt, 10), R(67)};
constexpr GrammarItem r67[] = {R(69), R(72, kOpt)};
constexpr GrammarItem r68[] = {R(69, kAlt), T(kEntityValue, 0, 10)};
constexpr GrammarItem r69[] = {R(70, kAlt), R(71)};
constexpr GrammarItem r70[] = {L("SYSTEM"), T(kS), T(kSystemLiteral, 0, 12)};
constexpr GrammarItem r71[] = {L("PUBLIC"), T(kS), T(kPubidLiteral, 0, 11), T(kS), T(kSystemLiteral, 0, 12)};
constexpr GrammarItem r72[] = {T(kS, kPast), L("NDATA"), T(kS), T(kName, 0, 13)};
constexpr GrammarItem r73[] = {T(kS, kOpt | kPast), L("<?xml"), R(7, kOpt), R(75, kOpt), T(kS, kOpt), L("?>")};
constexpr GrammarItem r74[] = {R(73, kOpt), R(28)};
constexpr GrammarItem r75[] = {T(kS, kPast), L("encoding"), R(82), R(76, kAlt), R(77)};
constexpr GrammarItem r76[] = {L("\""), T(kEncName, 0, 7), L("\"")};
constexpr GrammarItem r77[] = {L("'"), T(kEncName, 0, 7), L("'")};
constexpr GrammarItem r78[] = {L("<!NOTATION"), T(kS), T(kName), T(kS), R(79, kAlt), R(80), T(kS, kOpt), L(">")};
constexpr GrammarItem r79[] = {L("SYSTEM"), T(kS), T(kSystemLiteral)};
constexpr GrammarItem r80[] = {L("PUBLIC"), T(kS), T(kPubidLiteral), R(81, kOpt)};
constexpr GrammarItem r81[] = {T(kS, kPast), T(kSystemLiteral)};
constexpr GrammarItem r82[] = {T(kS, kOpt | kPast), L("="), T(kS, kOpt)};
// No row refers to rows 83 to 85; they are entered only by a row number given to Reset or
// OpenEntityText.
constexpr GrammarItem r83[] = {R(73, kOpt), T(kRestOfInput)};
constexpr GrammarItem r84[] = {R(28)};
constexpr GrammarItem r85[] = {R(17)};
constexpr GrammarItem r86[] = {T(kS, kOpt | kPast), L("|"), T(kS, kOpt), T(kName)};
constexpr GrammarItem r87[] = {L("?", kAlt), L("*", kAlt), L("+")};
constexpr GrammarItem r88[] = {R(33), R(87, kOpt)};

// R(n) indexes kRows by position, so rows must be listed in the order of their numbers without a
// gap.
#define ROW(r) {static_cast<int32_t>(std::size(r)), r}
constexpr GrammarRow kRows[] = {
    ROW(r0),  ROW(r1),  ROW(r2),  ROW(r3),  ROW(r4),  ROW(r5),  ROW(r6),  ROW(r7),  ROW(r8),  ROW(r9),
    ROW(r10), ROW(r11), ROW(r12), ROW(r13), ROW(r14), ROW(r15), ROW(r16), ROW(r17), ROW(r18), ROW(r19),
    ROW(r20), ROW(r21), ROW(r22), ROW(r23), ROW(r24), ROW(r25), ROW(r26), ROW(r27), ROW(r28), ROW(r29),
    ROW(r30), ROW(r31), ROW(r32), ROW(r33), ROW(r34), ROW(r35), ROW(r36), ROW(r37), ROW(r38), ROW(r39),
    ROW(r40), ROW(r41), ROW(r42), ROW(r43), ROW(r44), ROW(r45), ROW(r46), ROW(r47), ROW(r48), ROW(r49),
    ROW(r50), ROW(r51), ROW(r52), ROW(r53), ROW(r54), ROW(r55), ROW(r56), ROW(r57), ROW(r58), ROW(r59),
    ROW(r60), ROW(r61), ROW(r62), ROW(r63), ROW(r64), ROW(r65), ROW(r66), ROW(r67), ROW(r68), ROW(r69),
    ROW(r70), ROW(r71), ROW(r72), ROW(r73), ROW(r74), ROW(r75), ROW(r76), ROW(r77), ROW(r78), ROW(r79),
    ROW(r80), ROW(r81), ROW(r82), ROW(r83), ROW(r84), ROW(r85), ROW(r86), ROW(r87), ROW(r88),
};
#undef ROW

bool IsSpace(int32_t c) { return c == 0x20 || c == 0x09 || c == kCr || c == kLf; }
bool IsAsciiLetter(int32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The index of the group's last member. For an item without kAlt it is the item itself.
int32_t GroupEnd(const GrammarRow& row, int32_t first) {
  int32_t i = first;
  while (i + 1 < row.count && (row.items[i].flags & kAlt)) ++i;
  return i;
}

}  // namespace

// What continues a run of text, a value or a name: a byte table for single-byte characters
// (line breaks and bytes from 0x80 up always leave the table) and rules for the rest.
struct RunSet {
  uint8_t keeps[256] = {};
  bool namesOnly = false;  // characters from 0x80 up only when they are name characters
  bool breaks = false;     // line breaks belong to the run
  uint8_t stops[6] = {};   // the single-byte characters that end a run, for scanning in blocks
  bool Keep(int32_t c) const { return c < 0x80 ? keeps[c] != 0 : !namesOnly || XmlIsNameChar(c); }
};

namespace {

// Line breaks are cleared from the table even for text and values, so that whoever scans stops at
// them and can turn a pair into one LF.
RunSet MakeRunSet(const char* stops, bool names) {
  RunSet set;
  for (int32_t c = 0; c < 0x80; ++c)
    set.keeps[c] = (names ? XmlIsNameChar(c) : (c != kCr && c != kLf && XmlIsChar(c))) ? 1 : 0;
  for (const char* p = stops; *p != 0; ++p) set.keeps[static_cast<uint8_t>(*p)] = 0;
  set.namesOnly = names;
  set.breaks = !names;
  int32_t n = 0;
  // Room for four characters besides CR and LF. A fifth would be cleared in keeps but missed by
  // the block scan, so stops must not be longer than four.
  for (const char* p = stops; *p != 0 && n < 4; ++p) set.stops[2 + n++] = static_cast<uint8_t>(*p);
  set.stops[0] = kCr;
  set.stops[1] = kLf;
  for (int32_t k = 2 + n; k < 6; ++k) set.stops[k] = kCr;  // repeats change nothing
  return set;
}

// The characters below 0x80 that can begin what a row matches, so that a row which cannot
// match is passed over without a mark. A row that can match without reading, or whose start
// depends on rows still being worked out, has no such set (any).
struct RowStarts {
  bool any = false;
  uint8_t chars[128] = {};
};

// Must accept at least what TryTerminal accepts below 0x80. A set that is too wide costs only a
// useless mark, while one that is too narrow makes Try refuse a row that matches.
void TerminalStarts(int32_t kind, const char* literal, RowStarts& s) {
  auto add = [&s](auto accepts) {
    for (int32_t c = 0; c < 0x80; ++c) s.chars[c] |= accepts(c) ? 1 : 0;
  };
  switch (kind) {
    case kLiteral:
      s.chars[static_cast<unsigned char>(literal[0]) & 0x7F] = 1;
      return;
    case kS:
      add(IsSpace);
      return;
    case kName:
    case kRefName:
    case kPiTarget:
      add(XmlIsNameStart);
      return;
    case kNmtoken:
      add(XmlIsNameChar);
      return;
    case kCharData:
      add([](int32_t c) { return c != '<' && c != '&'; });
      return;
    case kComment:
      s.chars[int{'<'}] = 1;
      return;
    case kVersionNum:
      add(XmlIsVersionNumChar);
      return;
    case kEncName:
      add(IsAsciiLetter);
      return;
    case kCharRef:
    case kReference:
    case kEntityRef:
      s.chars[int{'&'}] = 1;
      return;
    case kPeReference:
      s.chars[int{'%'}] = 1;
      return;
    case kSystemLiteral:
    case kPubidLiteral:
    case kAttValue:
    case kEntityValue:
      s.chars[int{'"'}] = s.chars[int{'\''}] = 1;
      return;
    default:
      // The remaining kinds take whatever comes, so no character may rule them out.
      add([](int32_t) { return true; });
      return;
  }
}


// Gathers the starts of a row's items up to and including the first one that must be there. Row 24
// gives just "<"; row 6 gives the white space characters and "<", because its leading space is
// optional. In state, 0 is untouched, 1 in progress and 2 finished in memo.
RowStarts ComputeStarts(int32_t rowIndex, std::vector<int8_t>& state, std::vector<RowStarts>& memo) {
  RowStarts s;
  const GrammarRow& row = kRows[rowIndex];
  for (int32_t i = 0; i < row.count;) {
    const int32_t end = (row.items[i].flags & kAlt) ? GroupEnd(row, i) : i;
    for (int32_t j = i; j <= end; ++j) {
      const GrammarItem& item = row.items[j];
      if (item.symbol < 0) {
        TerminalStarts(item.symbol, item.literal, s);
        continue;
      }
      // Meeting a row in progress means the rows lead back to each other before reading anything;
      // any stops the recursion and makes Try test such a row in full.
      if (state[static_cast<size_t>(item.symbol)] == 1) {
        s.any = true;  // still being worked out
        return s;
      }
      if (state[static_cast<size_t>(item.symbol)] == 0) {
        state[static_cast<size_t>(item.symbol)] = 1;
        memo[static_cast<size_t>(item.symbol)] = ComputeStarts(item.symbol, state, memo);
        state[static_cast<size_t>(item.symbol)] = 2;
      }
      const RowStarts& inner = memo[static_cast<size_t>(item.symbol)];
      if (inner.any) {
        s.any = true;
        return s;
      }
      for (int32_t c = 0; c < 0x80; ++c) s.chars[c] |= inner.chars[c];
    }
    // A mandatory item or group ends the search, since nothing behind it can be the first thing
    // read.
    if (!(row.items[i].flags & kOpt)) return s;
    i = end + 1;
  }
  s.any = true;  // every item may be left out
  return s;
}

// Built once, at the first call, for all rows. After that the table is only read.
const RowStarts& StartsOf(int32_t row) {
  static const std::vector<RowStarts> table = [] {
    const size_t n = std::size(kRows);
    std::vector<RowStarts> memo(n);
    std::vector<int8_t> state(n, 0);
    for (size_t r = 0; r < n; ++r) {
      if (state[r] != 0) continue;
      state[r] = 1;
      memo[r] = ComputeStarts(static_cast<int32_t>(r), state, memo);
      state[r] = 2;
    }
    return memo;
  }();
  return table[static_cast<size_t>(row)];
}

// The index of the first byte from i on that the set does not keep, or count.
int32_t SkipKept(const RunSet& set, const uint8_t* bytes, int32_t i, int32_t count) {
#if defined(__SSE2__)
  // Name sets exclude far more characters than six comparisons can name, so they use the byte loop
  // below. It also finishes the last bytes when fewer than 16 are left.
  if (!set.namesOnly) {
    const __m128i s0 = _mm_set1_epi8(static_cast<char>(set.stops[0]));
    const __m128i s1 = _mm_set1_epi8(static_cast<char>(set.stops[1]));
    const __m128i s2 = _mm_set1_epi8(static_cast<char>(set.stops[2]));
    const __m128i s3 = _mm_set1_epi8(static_cast<char>(set.stops[3]));
    const __m128i s4 = _mm_set1_epi8(static_cast<char>(set.stops[4]));
    const __m128i s5 = _mm_set1_epi8(static_cast<char>(set.stops[5]));
    const __m128i space = _mm_set1_epi8(0x20);
    while (i + 16 <= count) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      // Signed, so that bytes from 0x80 up count as below the space, with the control characters.
      const __m128i low = _mm_cmplt_epi8(v, space);
      const __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s4), _mm_cmpeq_epi8(v, s5)), low));
      const int mask = _mm_movemask_epi8(hit);
      if (mask == 0) {
        i += 16;
        continue;
      }
      // Bit k of the mask stands for byte i + k, so the lowest set bit is the first candidate: a
      // mask ending in 0100 moves i on by 2.
      i += __builtin_ctz(static_cast<unsigned>(mask));
      if (set.keeps[bytes[i]] == 0) return i;
      ++i;  // a tab
    }
  }
#endif
  while (i < count && set.keeps[bytes[i]] != 0) ++i;
  return i;
}

// "]" and ">" are stops so that they reach Terminal one at a time through the ring. It has to
// recognise "]]>" and put all three back, which bytes taken by TakeBytes would not allow.
const RunSet& TextRun() {
  static const RunSet set = MakeRunSet("<&]>", false);
  return set;
}
// Only the quote that opened the value ends the run; the other one is ordinary content.
const RunSet& ValueRun(int32_t quote) {
  static const RunSet dq = MakeRunSet("<&\"", false);
  static const RunSet sq = MakeRunSet("<&'", false);
  return quote == '"' ? dq : sq;
}
const RunSet& NameRun() {
  static const RunSet set = MakeRunSet("", true);
  return set;
}

// Compares code points with the bytes of tail, so tail has to be ASCII. A string shorter than tail
// never matches.
bool EndsWith(const ggString32& s, const char* tail) {
  const int32_t n = static_cast<int32_t>(std::strlen(tail));
  if (s.Length() < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (s.Data()[s.Length() - n + i] != static_cast<unsigned char>(tail[i])) return false;
  }
  return true;
}


}  // namespace

// The ring starts small and doubles in Fetch. The frame stack stays empty until Reset, and Step
// fails on an empty stack.
ggXmlScanner::ggXmlScanner(ggXmlDecoder* decoder) : decoder_(decoder), ring_(64) {}

// ---- character side ----

void ggXmlScanner::Position::Advance(int32_t c) {
  if (c == kCr || c == kLf) {
    // CR LF counts one line and LF LF two. In CR LF CR the pair has cleared lastBreak, so the
    // third character counts as a new line again.
    if (lastBreak != 0 && lastBreak != c) {
      lastBreak = 0;  // the second half of CR LF or LF CR
    } else {
      ++line;
      column = 0;
      lastBreak = c;
    }
  } else {
    ++column;
    lastBreak = 0;
  }
}

// Counted only when asked for: errors are rare, characters are many.
ggXmlScanner::Position ggXmlScanner::Where() const {
  // Replays the characters from the ring's start to the reading position, which is right only
  // while ringStart_ is the position of ring_[0]. While an entity's text is being read, the answer
  // is the place in the document where reading paused.
  Position p = ringStart_;
  for (int32_t i = 0; i < read_; ++i) p.Advance(ring_[static_cast<size_t>(i)]);
  return p;
}

void ggXmlScanner::Fail(int32_t code) const {
  const Position p = Where();
  throw error(code, p.line, p.column);
}

// Adds at least one character or throws. Callers must have made sure that a decoder is set and
// that input is left.
void ggXmlScanner::Fetch() {
  if (write_ == static_cast<int32_t>(ring_.size())) {
    // The number of characters at the front that may be dropped. With read_ at 8192 and no marks
    // it is 8128, so 64 characters move to the front of the ring.
    int32_t keep = std::max(read_ - kKeptBehind, 0);
    // Nothing from the oldest mark on may go, or RestoreMark could not return there. A mark at 100
    // in a full ring of 8192 allows only 100 to be dropped, less than half, so the ring doubles
    // instead.
    if (!ringMarks_.empty()) keep = std::min(keep, *std::min_element(ringMarks_.begin(), ringMarks_.end()));
    // Below a working size the ring grows anyway, so that characters are decoded in batches.
    if (keep >= static_cast<int32_t>(ring_.size()) / 2 && ring_.size() >= kWorkingRing) {
      Position p = ringStart_;
      const int32_t* ring = ring_.data();
      for (int32_t i = 0; i < keep; ++i) {
        const int32_t c = ring[i];
        if (c == kCr || c == kLf) {
          p.Advance(c);
        } else {
          ++p.column;
          p.lastBreak = 0;
        }
      }
      // The position has to move over the dropped characters before the move overwrites them;
      // Where counts from here.
      ringStart_ = p;
      std::move(ring_.begin() + keep, ring_.begin() + write_, ring_.begin());
      write_ -= keep;
      read_ -= keep;
      // Marks are indexes into the ring and slide with its content.
      for (int32_t& m : ringMarks_) m -= keep;
    } else {
      // Doubling keeps a long lookahead (a huge attribute value) linear.
      ring_.resize(ring_.size() * 2);
    }
  }
  // Small batches: what the ring has not decoded yet, a run can take straight from the bytes.
  const int32_t room = std::min(static_cast<int32_t>(ring_.size()) - write_, kFetchBatch);
  // Answers 0 when the next character is not wholly buffered or the encoding has no batch route;
  // NextCodePoint then refills, decodes one character or throws.
  const int32_t n = decoder_->NextCodePoints(ring_.data() + write_, room);
  if (n > 0) {
    write_ += n;
  } else {
    // The right side is evaluated first, so an exception from the decoder leaves write_ as it was.
    ring_[static_cast<size_t>(write_++)] = decoder_->NextCodePoint();
  }
}

// Takes as many characters of the set as it can and may take none, so callers go on with ReadChar.
// It stops before a line break in the ring, which ReadChar has to fold.
void ggXmlScanner::TakeRun(const RunSet& set, ggString32* into) {
  // Entity texts are read character by character; the ring belongs to the document alone.
  if (!inputs_.empty()) return;
  for (;;) {
    if (read_ == write_) {
      if (decoder_ == nullptr) return;
      // Characters taken from the bytes never enter the ring, so this route is closed while a ring
      // mark is set: RestoreMark could not bring them back.
      if (ringMarks_.empty() && TakeBytes(set, into)) return;
      // Fetch needs input, so the end has to be ruled out first.
      if (decoder_->Exhausted()) return;
      Fetch();
    }
    // Locals, not members: the stores would otherwise make every step reload them.
    const int32_t* ring = ring_.data();
    const int32_t start = read_;
    const int32_t end = write_;
    int32_t i = start;
    while (i < end && set.Keep(ring[i])) ++i;
    read_ = i;
    if (into != nullptr) into->AppendCodes(ring + start, i - start);
    lastWidth_ = 1;
    // Something in the ring is not part of the run. Otherwise the ring was used up and the run may
    // go on in the next batch.
    if (read_ < write_) return;
  }
}

// Nothing taken this way can be put back, so the ring is let go only once a character is taken;
// until then the characters behind the reading position stay where PutBack expects them.
bool ggXmlScanner::TakeBytes(const RunSet& set, ggString32* into) {
  // Only in the UTF-8 modes may the buffered bytes be read as they are; false sends TakeRun back
  // to the ring.
  const int32_t mode = decoder_->CurrentMode();
  if (mode != ggXmlDecoder::kUtf8 && mode != ggXmlDecoder::kUtf8Marked) return false;
  bool released = false;
  auto release = [this, &released] {
    if (released) return;
    // Where needs the ring and the old read_, so it comes before the reset. From then on
    // ringStart_ is moved by hand for whatever is taken.
    ringStart_ = Where();
    read_ = write_ = 0;
    released = true;
  };
  for (;;) {
    int32_t count = 0;
    const uint8_t* bytes = decoder_->Buffered(&count);
    // Nothing is left to take; true makes TakeRun return, and the caller's AtEnd sees the end.
    if (bytes == nullptr) return true;
    int32_t i = 0;
    int32_t run = 0;
    auto flush = [&] {
      if (i == run) return;
      release();
      if (into != nullptr) into->AppendBytes(bytes + run, i - run);
      // The run between two stops is plain ASCII without line breaks, so bytes and columns count
      // alike.
      ringStart_.column += i - run;
      ringStart_.lastBreak = 0;
    };
    bool stopped = false;
    while (i < count) {
      i = SkipKept(set, bytes, i, count);
      if (i == count) break;
      const int32_t c = bytes[i];
      // The bytes before the stop go out first, or a line break or wide character appended below
      // would land ahead of them.
      flush();
      if (c == kCr || c == kLf) {
        // With no byte behind it in the buffer, a line break cannot be told from half a pair. It
        // is left to ReadChar, as are all line breaks for a name.
        if (!set.breaks || i + 1 >= count) {
          stopped = true;
          break;
        }
        const int32_t d = bytes[i + 1];
        // CR LF and LF CR count as one break; a lone CR or LF also becomes one LF and moves i by
        // 1.
        const bool pair = (c == kCr && d == kLf) || (c == kLf && d == kCr);
        release();
        if (into != nullptr) into->Append(kLf);
        ringStart_.Advance(c);
        if (pair) ringStart_.Advance(d);
        i += pair ? 2 : 1;
      } else if (c >= 0x80) {
        int32_t value = 0;
        const int32_t more = Utf8Lead(static_cast<uint8_t>(c), &value);
        // A bad lead byte, or a character the buffer does not hold whole, is left to the decoder.
        if (more < 0 || i + more >= count) {
          // A lead at i with more continuation bytes fills i to i + more. With count 10, i 8 and
          // more 2 the last byte would be at 10, outside the buffer.
          stopped = true;
          break;
        }
        value = Utf8Finish(value, more, bytes + i + 1);
        // A sequence or a character the decoder refuses is left to it too.
        if (!XmlIsChar(value) || !set.Keep(value)) {
          stopped = true;
          break;
        }
        release();
        if (into != nullptr) into->Append(value);
        ++ringStart_.column;
        ringStart_.lastBreak = 0;
        i += more + 1;
      } else {
        stopped = true;
        break;
      }
      run = i;
    }
    // The buffer ended inside a run: its bytes must be copied before Buffered refills the buffer.
    // At a stop the flush has been done already.
    if (!stopped) flush();
    // The decoder moves past what was taken; a stopping character stays as its next byte.
    decoder_->Skip(i);
    if (released) lastWidth_ = 1;
    if (stopped) return true;
  }
}

// Hands out characters as they are, with line breaks not yet folded. The end of an entity text is
// an error here, never a step into the text below.
int32_t ggXmlScanner::ReadRaw() {
  ++steps_;
  if (!inputs_.empty()) {
    EntityInput& e = inputs_.back();
    if (e.position >= e.length) Fail(ErrCode::kEndOfInput);
    return e.text[e.position++];
  }
  if (read_ == write_) Fetch();
  return ring_[static_cast<size_t>(read_++)];
}

// For an open entity this is the end of that text alone; the document or outer entity below may
// hold more.
bool ggXmlScanner::AtEnd() {
  if (!inputs_.empty()) return inputs_.back().position >= inputs_.back().length;
  return read_ == write_ && (decoder_ == nullptr || decoder_->Exhausted());
}

bool ggXmlScanner::InputExhausted() { return AtEnd(); }

// Gives one LF for CR, LF, CR LF or LF CR and notes in lastWidth_ how many raw characters that
// was, so PutBack can undo it exactly.
int32_t ggXmlScanner::ReadChar() {
  if (AtEnd()) Fail(ErrCode::kEndOfInput);
  const int32_t c = ReadRaw();
  lastWidth_ = 1;
  if (c != kCr && c != kLf) return c;
  if (AtEnd()) return kLf;
  const int32_t d = ReadRaw();
  if ((c == kCr && d == kLf) || (c == kLf && d == kCr)) {
    lastWidth_ = 2;
  } else {
    // The second character is not part of the break. lastWidth_ is still 1 here, so exactly that
    // one goes back.
    PutBack(1);
  }
  return kLf;
}

void ggXmlScanner::PutBack(int32_t n) {
  // A line break read as a pair goes back whole, or it would pair up differently next time.
  if (n == 1) n = lastWidth_;
  lastWidth_ = 1;
  if (!inputs_.empty()) {
    inputs_.back().position -= n;
  } else {
    read_ -= n;
  }
}

// Marks nest: each must be undone by one RestoreMark, latest first. A mark in the document goes on
// ringMarks_ as well, where Fetch can find and shift it.
void ggXmlScanner::SetMark() {
  if (!inputs_.empty()) {
    marks_.push_back({static_cast<int32_t>(inputs_.size()) - 1, inputs_.back().position});
  } else {
    marks_.push_back({-1, read_});
    ringMarks_.push_back(read_);
  }
}

void ggXmlScanner::RestoreMark() {
  const Mark m = marks_.back();
  marks_.pop_back();
  lastWidth_ = 1;
  if (m.entity >= 0) {
    // Drops the entity texts opened since the mark, so that the marked one is the innermost again.
    inputs_.resize(static_cast<size_t>(m.entity) + 1);
    inputs_.back().position = m.position;
  } else {
    // Taken from ringMarks_ and not from m.position, because Fetch may have moved the ring's
    // content since the mark was set.
    read_ = ringMarks_.back();
    ringMarks_.pop_back();
  }
}

// The sum covers everything since Reset, not a single entity, so many small references use up the
// limit as one large text does.
void ggXmlScanner::CountExpansion(int64_t n) {
  expanded_ += n;
  if (expanded_ > kMaxExpandedChars) Fail(ErrCode::kEntityExpansion);
}

// Puts the entity's text on top of the inputs. The text is pointed at and not copied, so it must
// stay in place until the input is popped.
void ggXmlScanner::OpenEntityText(int32_t row, const ggXmlEntity& entity) {
  const int32_t* text = entity.text.Data();
  for (const EntityInput& open : inputs_) {
    // A text that is already open would contain itself. Identity of the data tells this; an empty
    // text cannot recurse and is exempt.
    if (open.text == text && open.length > 0) Fail(ErrCode::kEntityExpansion);
  }
  if (static_cast<int32_t>(inputs_.size()) >= kMaxOpenEntities) Fail(ErrCode::kEntityExpansion);
  CountExpansion(entity.text.Length());
  inputs_.push_back({0, text, entity.text.Length()});
  // With a row, Step parses the text and closes it at its end. A negative row pushes no frame:
  // ReadEntityRef reads the text itself and pops it.
  if (row >= 0) stack_.push_back({row, 0, false, 0, nullptr});
}

// ---- grammar side ----

void ggXmlScanner::Reset(int32_t startRow) {
  attributeNesting_ = 0;
  expanded_ = 0;
  entities_[kPredefined].clear();
  entityIndex_[kPredefined].clear();
  // The texts are character references and not the bare characters: opening "lt" yields "&#60;",
  // which is read as data, whereas a bare "<" would start markup.
  static const char* const kPredefinedTexts[][2] = {
      {"lt", "&#60;"}, {"gt", "&#62;"}, {"amp", "&#38;"}, {"apos", "&#39;"}, {"quot", "&#34;"}};
  for (const auto& p : kPredefinedTexts) {
    ggXmlEntity e;
    e.name.AssignAnsi(p[0]);
    for (const char* s = p[1]; *s != 0; ++s) e.text.Append(*s);
    e.hasText = true;
    AddEntity(kPredefined, std::move(e));
  }
  stack_.clear();
  stack_.push_back({startRow, 0, false, 0, nullptr});
}

namespace {

std::u32string_view Key(const ggString32& s) {
  return {reinterpret_cast<const char32_t*>(s.Data()), static_cast<size_t>(s.Length())};
}

}  // namespace

// A name of length 0 is never found. The result points into the table and is null for an
// undeclared name.
const ggXmlEntity* ggXmlScanner::Find(EntityTable table, const ggString32& name) const {
  if (name.Length() == 0) return nullptr;
  const auto it = entityIndex_[table].find(Key(name));
  return it == entityIndex_[table].end() ? nullptr : &entities_[table][it->second];
}

void ggXmlScanner::AddEntity(EntityTable table, ggXmlEntity&& entity) {
  // A text grows in large steps while it is read; a table of many thousand short ones must not
  // keep those steps.
  ggString32& text = entity.text;
  // Copies the text into a block of exactly its length plus the closing zero; a text of 5 code
  // points ends up with room for 6.
  if (text.Capacity() > text.Length() + 1) {
    const size_t n = static_cast<size_t>(text.Length());
    auto* tight = static_cast<int32_t*>(std::malloc((n + 1) * sizeof(int32_t)));
    if (tight == nullptr) throw std::bad_alloc();
    if (n > 0) std::memcpy(tight, text.Data(), n * sizeof(int32_t));
    tight[n] = 0;
    text.Attach(tight, static_cast<int32_t>(n));
  }
  // Names are stored as UTF-16 but looked up as code points, so the key is converted: a surrogate
  // pair becomes one element.
  std::u32string key(static_cast<size_t>(entity.name.CharCount()), U'\0');
  Utf16ToUtf32(entity.name.Data(), reinterpret_cast<int32_t*>(key.data()), entity.name.CharCount());
  // The first declaration of a name is the one that counts.
  entityIndex_[table].emplace(std::move(key), entities_[table].size());
  // emplace ignores a name already present, so a repeated entity is stored without being
  // reachable. The index was taken before this push and therefore equals the new element's
  // position.
  entities_[table].push_back(std::move(entity));
}

// Tells whether the input may end at this frame. Row 0 at its third item may, as that one is
// optional; at its first item it may not.
bool ggXmlScanner::RestOptional(const Frame& frame) const {
  if (frame.symbol < 0) return false;
  const GrammarRow& row = kRows[frame.symbol];
  for (int32_t i = frame.item; i < row.count; ++i) {
    const int32_t end = (row.items[i].flags & kAlt) ? GroupEnd(row, i) : i;
    // A repeating item has matched once already, so it no longer has to appear even without kOpt.
    if (!(row.items[i].flags & kOpt) && !(i == frame.item && frame.repeating)) return false;
    i = end;
  }
  return true;
}

// Runs the grammar until a matched item carries an action, and returns that code; 0 means the
// input ended where it may. Frames stay on the stack between calls, so the next call goes on right
// behind the reported item.
int32_t ggXmlScanner::Step() {
  for (;;) {
    ++steps_;
    // The start row was matched to its end, yet Step came round again; content behind the root
    // element ends here.
    if (stack_.empty()) Fail(ErrCode::kAfterRoot);
    if (stack_.size() > kMaxFrames) Fail(ErrCode::kTooDeep);
    if (InputExhausted()) {
      // The frame is left in place, so further calls at the end answer 0 again.
      if (stack_.size() == 1 && inputs_.empty() && RestOptional(stack_.back())) return 0;
      const int32_t top = stack_.back().symbol;
      // An entity text is closed only when its own row is back on top. If an element opened inside
      // it is still open, its end tag is looked for in the exhausted text and reading fails.
      if (!inputs_.empty() && (top == kContentEntityRow || top == kParameterEntityRow)) {
        inputs_.pop_back();
        stack_.pop_back();
        continue;
      }
    }
    Frame& frame = stack_.back();
    if (frame.symbol < 0) {
      // A copy, because pop_back ends the life of the frame that the reference names.
      const Frame f = frame;
      stack_.pop_back();
      Terminal(f.symbol, f.literal, true);
      if (f.action != 0) return f.action;
      continue;
    }
    const GrammarRow& row = kRows[frame.symbol];
    if (frame.item >= row.count) {
      const int32_t action = frame.action;
      stack_.pop_back();
      if (action != 0) return action;
      continue;
    }
    const GrammarItem& item = row.items[frame.item];
    if (item.flags & kAlt) {
      const int32_t end = GroupEnd(row, frame.item);
      const int32_t m = TryAlternatives(frame.symbol, frame.item);
      if (m < 0) {
        // No member fits: fine for an optional group or one that has matched before, and the row
        // goes on behind the whole group.
        if (frame.repeating || (item.flags & kOpt)) {
          frame.repeating = false;
          frame.item = end + 1;
          continue;
        }
        Fail(ErrCode::kUnexpected);
      }
      // The frame is updated before the push, since push_back may move the stack and leave the
      // reference dangling.
      if (item.flags & kRep) {
        frame.repeating = true;
      } else {
        frame.item = end + 1;
      }
      const GrammarItem& member = row.items[m];
      stack_.push_back({member.symbol, 0, false, member.action, member.literal});
      continue;
    }
    // An item that must be there is not tested but pushed at once; its terminal then fails at the
    // exact place and with its own code.
    if (((item.flags & kOpt) || frame.repeating) && !Try(item.symbol, item.literal)) {
      frame.repeating = false;
      ++frame.item;
      continue;
    }
    if (!frame.repeating) {
      if (item.flags & kRep) {
        frame.repeating = true;
      } else {
        ++frame.item;
      }
    }
    stack_.push_back({item.symbol, 0, false, item.action, item.literal});
  }
}

// The index of the first member that fits, or -1. Members are tried in table order, so where two
// could match, their order in the row decides.
int32_t ggXmlScanner::TryAlternatives(int32_t rowIndex, int32_t first) {
  const GrammarRow& row = kRows[rowIndex];
  for (int32_t j = first; j < row.count; ++j) {
    if (Try(row.items[j].symbol, row.items[j].literal)) return j;
    if (!(row.items[j].flags & kAlt)) break;
  }
  return -1;
}

// Answers whether the symbol can begin here and leaves the reading position where it was.
bool ggXmlScanner::Try(int32_t symbol, const char* literal) {
  ++steps_;
  if (symbol < 0) return TryTerminal(symbol, literal);
  const RowStarts& starts = StartsOf(symbol);
  // A cheap test of one character first. It only rejects; a character that passes, or one from
  // 0x80 up, still gets the full test below.
  if (!starts.any) {
    int32_t c;
    if (inputs_.empty() && read_ < write_) {
      c = ring_[static_cast<size_t>(read_)];  // a line break reads as LF, and LF passes wherever CR does
      lastWidth_ = 1;
    } else {
      // A row with a start set has to read something, so it cannot match at the end of the input.
      if (AtEnd()) return false;
      c = ReadChar();
      PutBack(1);
    }
    if (c < 0x80 && starts.chars[c] == 0) return false;
  }
  SetMark();
  bool result;
  try {
    result = TryRow(symbol);
  } catch (...) {
    // TryTerminal catches errors from trial reads and goes on, so a mark left behind here would
    // pair with the wrong RestoreMark and keep Fetch from dropping characters.
    RestoreMark();
    throw;
  }
  RestoreMark();
  return result;
}

// Judges a row by its beginning: the first matching item without kPast settles it. Items with
// kPast are read by Match, and the mark set in Try undoes that. "<?xml-a" is refused by row 6,
// because row 7 wants a space and "version" behind "<?xml".
bool ggXmlScanner::TryRow(int32_t rowIndex) {
  const GrammarRow& row = kRows[rowIndex];
  for (int32_t i = 0; i < row.count;) {
    const GrammarItem& item = row.items[i];
    if (item.flags & kAlt) {
      const int32_t end = GroupEnd(row, i);
      int32_t m = TryAlternatives(rowIndex, i);
      if (m < 0) {
        if (item.flags & kOpt) {
          i = end + 1;
          continue;
        }
        return false;
      }
      if (!(item.flags & kPast)) return true;
      do {
        Match(row.items[m].symbol, row.items[m].literal);
      } while ((item.flags & kRep) && (m = TryAlternatives(rowIndex, i)) >= 0);
      i = end + 1;
      continue;
    }
    if (Try(item.symbol, item.literal)) {
      if (!(item.flags & kPast)) return true;
      do {
        Match(item.symbol, item.literal);
      } while ((item.flags & kRep) && Try(item.symbol, item.literal));
    } else if (!(item.flags & kOpt)) {
      return false;
    }
    ++i;
  }
  return true;
}

// Reads a symbol during lookahead and drops its action codes. In the table kPast stands only on kS
// and literals, so name_ and value_ survive; on a name or kUntil it would make lookahead overwrite
// them.
void ggXmlScanner::Match(int32_t symbol, const char* literal) {
  if (symbol < 0) {
    Terminal(symbol, literal, false);
    return;
  }
  const GrammarRow& row = kRows[symbol];
  for (int32_t i = 0; i < row.count;) {
    const GrammarItem& item = row.items[i];
    if (item.flags & kAlt) {
      const int32_t end = GroupEnd(row, i);
      int32_t m = TryAlternatives(symbol, i);
      // Unlike TryRow, which answers false, a missing mandatory group is an error here.
      if (m < 0) {
        if (!(item.flags & kOpt)) Fail(ErrCode::kUnexpected);
      } else {
        do {
          Match(row.items[m].symbol, row.items[m].literal);
        } while ((item.flags & kRep) && (m = TryAlternatives(symbol, i)) >= 0);
      }
      i = end + 1;
      continue;
    }
    if (!(item.flags & kOpt) || Try(item.symbol, item.literal)) {
      do {
        Match(item.symbol, item.literal);
      } while ((item.flags & kRep) && Try(item.symbol, item.literal));
    }
    ++i;
  }
}

bool ggXmlScanner::TryTerminal(int32_t kind, const char* literal) {
  // At the end no terminal matches, not even those that accept any character.
  if (AtEnd()) return false;
  // Straight from the ring when it holds enough: a line break there reads as one LF, and no
  // literal holds a line break.
  auto peek = [this]() {
    lastWidth_ = 1;
    if (inputs_.empty() && read_ < write_) {
      const int32_t c = ring_[static_cast<size_t>(read_)];
      return c == kCr ? kLf : c;
    }
    const int32_t c = ReadChar();
    PutBack(1);
    return c;
  };
  auto starts = [this](const char* text) {
    const size_t n = std::strlen(text);
    // With enough characters in the ring they are compared in place; near its end, or inside an
    // entity, the literal is read under a mark so that Fetch can supply the rest.
    if (inputs_.empty() && static_cast<size_t>(write_ - read_) >= n) {
      lastWidth_ = 1;
      const int32_t* at = ring_.data() + read_;
      for (size_t k = 0; k < n; ++k) {
        if (at[k] != static_cast<unsigned char>(text[k])) return false;
      }
      return true;
    }
    SetMark();
    bool ok = true;
    for (const char* p = text; *p != 0 && ok; ++p) ok = !AtEnd() && ReadChar() == static_cast<unsigned char>(*p);
    RestoreMark();
    return ok;
  };
  switch (kind) {
    case kLiteral:
      return starts(literal);
    case kS:
      return IsSpace(peek());
    case kName:
    case kRefName:
    case kPiTarget:
      return XmlIsNameStart(peek());
    case kNmtoken:
      return XmlIsNameChar(peek());
    case kCharData: {
      const int32_t c = peek();
      return c != '<' && c != '&';
    }
    case kComment:
      return starts("<!--");
    case kVersionNum:
      return XmlIsVersionNumChar(peek());
    case kEncName:
      return IsAsciiLetter(peek());
    case kCharRef:
      return starts("&#");
    case kReference:
    case kEntityRef:
      return peek() == '&';
    case kPeReference:
      return peek() == '%';
    case kSystemLiteral:
    case kPubidLiteral: {
      const int32_t c = peek();
      return c == '"' || c == '\'';
    }
    case kAttValue:
    case kEntityValue: {
      // The whole value is read on trial, so it counts as a match only if it is well formed; Step
      // then reads it again to keep it. The mark makes the ring grow to hold a long value.
      SetMark();
      bool ok = true;
      try {
        Terminal(kind, nullptr, false);
      } catch (const error& e) {
        // A "<" in an attribute value is wrong wherever it is seen.
        if (e.Code() == ErrCode::kLessThanInValue) {
          RestoreMark();
          throw;
        }
        ok = false;
      }
      RestoreMark();
      return ok;
    }
    default:
      return true;
  }
}

void ggXmlScanner::ReadLiteral(const char* literal, int32_t code) {
  for (const char* p = literal; *p != 0; ++p) {
    if (ReadChar() != static_cast<unsigned char>(*p)) Fail(code);
  }
}

// A name token may begin with any name character, the other kinds only with a name start.
void ggXmlScanner::ReadName(int32_t kind, ggString32& into) {
  into.Clear();
  const int32_t first = ReadChar();
  if (kind == kNmtoken ? !XmlIsNameChar(first) : !XmlIsNameStart(first)) Fail(ErrCode::kBadName);
  into.Append(first);
  for (;;) {
    // Takes the bulk of the name. The reads below serve entity texts and the character that
    // stopped the run.
    TakeRun(NameRun(), &into);
    if (AtEnd()) break;
    const int32_t c = ReadChar();
    if (!XmlIsNameChar(c)) {
      PutBack(1);
      break;
    }
    into.Append(c);
  }
}

// Has a buffer of its own, because an entity named inside an attribute value must not overwrite
// the attribute's name in name_.
void ggXmlScanner::ReadRefName() { ReadName(kRefName, refName_); }

// Leaves the character in charRef_. "&#x41;" gives 4 * 16 + 1 = 65, the same as "&#65;"; only a
// small "x" introduces hexadecimal digits.
void ggXmlScanner::ReadCharRef() {
  if (ReadChar() != '&' || ReadChar() != '#') Fail(ErrCode::kBadReference);
  int32_t c = ReadChar();
  int32_t value = 0;
  if (c == 'x') {
    for (;;) {
      c = ReadChar();
      int32_t digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        break;
      }
      value = value * 16 + digit;
      // Checked after every digit: the value is at most 0x10FFFF before the next one is added, so
      // the multiplication cannot overflow.
      if (value > 0x10FFFF) Fail(ErrCode::kBadHexCharRef);
    }
    // Catches a reference without digits too: the value is then 0, which is no XML character.
    if (c != ';' || !XmlIsChar(value)) Fail(ErrCode::kBadHexCharRef);
  } else {
    while (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 0x10FFFF) Fail(ErrCode::kBadDecimalCharRef);
      c = ReadChar();
    }
    if (c != ';' || !XmlIsChar(value)) Fail(ErrCode::kBadDecimalCharRef);
  }
  charRef_ = value;
}

// Expands a general entity inside an attribute value. With e declared as "x", the value "a&e;b"
// becomes "axb", as the nested ReadAttValue appends to the same value_.
void ggXmlScanner::ReadEntityRef(bool capture) {
  if (ReadChar() != '&') Fail(ErrCode::kBadReference);
  ReadRefName();
  if (ReadChar() != ';') Fail(ErrCode::kBadReference);
  // Lookahead checks the form alone; whether the entity is declared comes out at the real read.
  if (!capture) return;
  const ggXmlEntity* entity = Find(kGeneral, refName_);
  if (entity == nullptr) entity = Find(kPredefined, refName_);
  if (entity == nullptr) Fail(ErrCode::kUndeclaredEntity);
  if (!entity->hasText) Fail(ErrCode::kExternalEntity);
  OpenEntityText(-1, *entity);
  // Tells the nested ReadAttValue that its text has no quotes and ends with the input.
  ++attributeNesting_;
  ReadAttValue(true);
  --attributeNesting_;
  // The ";" was read before the text was opened, so reading continues right behind the reference.
  inputs_.pop_back();
}

// Peeks at the character behind "&" and puts both back, since the chosen reader starts at the "&"
// itself. The later character goes back first, as only its width is known.
void ggXmlScanner::ReadReference(bool capture) {
  if (ReadChar() != '&') Fail(ErrCode::kBadAttributeReference);
  bool numeric = false;
  if (!AtEnd()) {
    numeric = ReadChar() == '#';
    PutBack(1);
  }
  PutBack(1);
  if (numeric) {
    ReadCharRef();
    if (capture) value_.Append(charRef_);
  } else {
    ReadEntityRef(capture);
  }
}

void ggXmlScanner::ReadPeReference(bool capture) {
  if (ReadChar() != '%') Fail(ErrCode::kBadReference);
  ReadRefName();
  if (ReadChar() != ';') Fail(ErrCode::kBadReference);
  if (!capture) return;
  const ggXmlEntity* entity = Find(kParameter, refName_);
  if (entity == nullptr) Fail(ErrCode::kUndeclaredEntity);
  if (!entity->hasText) Fail(ErrCode::kExternalEntity);
  // Copies multiply like nested expansion does, so they count against the same budget.
  CountExpansion(entity->text.Length());
  // Appended as it stands and not opened as an input, so a quote inside it cannot end the value
  // being read.
  value_.AppendString(entity->text);
}

// The outermost call reads from quote to quote and clears value_; a nested one reads an entity's
// text to its end and only appends.
void ggXmlScanner::ReadAttValue(bool capture) {
  int32_t quote = 0;
  if (attributeNesting_ == 0) {
    quote = ReadChar();
    if (quote != '"' && quote != '\'') Fail(ErrCode::kQuoteExpected);
    if (capture) value_.Clear();
  }
  for (;;) {
    if (attributeNesting_ == 0) {
      TakeRun(ValueRun(quote), capture ? &value_ : nullptr);
    }
    // The end of the text closes a nested value. At the outer level the end comes before the
    // closing quote, and ReadChar fails.
    if (attributeNesting_ > 0 && AtEnd()) return;
    const int32_t c = ReadChar();
    // Inside an entity's text a quote is an ordinary character.
    if (attributeNesting_ == 0 && c == quote) return;
    // Holds for entity texts as well, so an entity whose text contains "<" cannot be used in an
    // attribute.
    if (c == '<') Fail(ErrCode::kLessThanInValue);
    if (c == '&') {
      PutBack(1);
      ReadReference(capture);
    } else if (capture) {
      value_.Append(c);
    }
  }
}

// Parameter references and character references are resolved now: "&#38;lt;" is stored as "&lt;",
// which is looked up only when the entity is used.
void ggXmlScanner::ReadEntityValue(bool capture) {
  const int32_t quote = ReadChar();
  if (quote != '"' && quote != '\'') Fail(ErrCode::kQuoteExpected);
  if (capture) value_.Clear();
  for (;;) {
    const int32_t c = ReadChar();
    if (c == quote) return;
    if (c == '%') {
      PutBack(1);
      ReadPeReference(capture);
      continue;
    }
    if (c == '&' && !AtEnd()) {
      const bool numeric = ReadChar() == '#';
      // The peeked character goes back first and the "&" only for a character reference, which
      // ReadCharRef reads from its start.
      PutBack(1);
      if (numeric) {
        PutBack(1);
        ReadCharRef();
        if (capture) value_.Append(charRef_);
        continue;
      }
    }
    // General entity references stay as they are in an entity's text.
    if (capture) value_.Append(c);
  }
}

// References are not recognised here: "&" and "%" are plain characters of the identifier.
void ggXmlScanner::ReadQuoted(int32_t kind, bool capture) {
  const int32_t quote = ReadChar();
  if (quote != '"' && quote != '\'') Fail(ErrCode::kBadLiteral);
  if (capture) value_.Clear();
  for (;;) {
    const int32_t c = ReadChar();
    if (c == quote) return;
    if (kind == kPubidLiteral && !XmlIsPubidChar(c)) Fail(ErrCode::kBadPubidChar);
    if (capture) value_.Append(c);
  }
}

// Reads one terminal for good or fails. With capture false, quoted values are checked but not
// kept; names, character data and kUntil write their buffers in either case.
void ggXmlScanner::Terminal(int32_t kind, const char* literal, bool capture) {
  switch (kind) {
    case kLiteral:
      ReadLiteral(literal, ErrCode::kUnexpected);
      return;
    case kUntil:
      value_.Clear();
      while (!EndsWith(value_, literal)) value_.Append(ReadChar());
      // The closing mark was collected with the text and is cut off here: "ab]]>" leaves "ab".
      value_.Truncate(value_.Length() - static_cast<int32_t>(std::strlen(literal)));
      return;
    case kS:
      // The first character must be white space; after that the run may also end with the current
      // input.
      if (!IsSpace(ReadChar())) Fail(ErrCode::kSpaceExpected);
      while (!AtEnd()) {
        if (!IsSpace(ReadChar())) {
          PutBack(1);
          break;
        }
      }
      return;
    case kName:
    case kNmtoken:
      ReadName(kind, name_);
      return;
    case kRefName:
      ReadRefName();
      return;
    case kPiTarget:
      ReadName(kName, name_);
      // Setting bit 0x20 folds "X" to "x", so the name is refused in any mix of case. Longer names
      // that merely begin with it pass.
      if (name_.Length() == 3 && (name_.Data()[0] | 0x20) == 'x' && (name_.Data()[1] | 0x20) == 'm' &&
          (name_.Data()[2] | 0x20) == 'l') {
        Fail(ErrCode::kReservedPiTarget);
      }
      return;
    case kEntityValue:
      ReadEntityValue(capture);
      return;
    case kAttValue:
      ReadAttValue(capture);
      return;
    case kSystemLiteral:
    case kPubidLiteral:
      ReadQuoted(kind, capture);
      return;
    case kCharData:
      value_.Clear();
      for (;;) {
        // Takes the plain stretches at once; "]", ">" and the characters of entity texts arrive
        // one by one below.
        TakeRun(TextRun(), &value_);
        if (AtEnd()) break;
        const int32_t c = ReadChar();
        if (c == '<' || c == '&') {
          PutBack(1);
          break;
        }
        value_.Append(c);
        if (c == '>' && EndsWith(value_, "]]>")) {
          // Plain text may not contain "]]>". After "a]]>" the value is "a" and the three
          // characters wait as input, where the content rows find no match for them.
          PutBack(3);
          value_.Truncate(value_.Length() - 3);
          break;
        }
      }
      return;
    case kComment: {
      ReadLiteral("<!--", ErrCode::kBadComment);
      for (;;) {
        if (ReadChar() != '-') continue;
        // Within a comment "--" is allowed only as part of the closing "-->". Nothing is stored,
        // so value_ keeps what it had.
        if (ReadChar() != '-') {
          PutBack(1);
          continue;
        }
        if (ReadChar() != '>') Fail(ErrCode::kBadReference);
        return;
      }
    }
    case kVersionNum:
    case kEncName: {
      value_.Clear();
      const int32_t first = ReadChar();
      // The two kinds differ in what may come first: a version takes the same characters
      // throughout, an encoding name has to begin with a letter.
      if (kind == kVersionNum ? !XmlIsVersionNumChar(first) : !IsAsciiLetter(first)) {
        Fail(kind == kVersionNum ? ErrCode::kBadVersionNum : ErrCode::kBadEncName);
      }
      value_.Append(first);
      while (!AtEnd()) {
        const int32_t c = ReadChar();
        if (kind == kVersionNum ? !XmlIsVersionNumChar(c) : !XmlIsEncNameChar(c)) {
          PutBack(1);
          break;
        }
        value_.Append(c);
      }
      return;
    }
    // Stops in front of "]]>" or "<![" so that rows 58 and 59 can handle the nesting; a and b hold
    // the two characters before c.
    case kIgnore: {
      int32_t a = 0;
      int32_t b = 0;
      for (;;) {
        const int32_t c = ReadChar();
        if ((a == ']' && b == ']' && c == '>') || (a == '<' && b == '!' && c == '[')) {
          // Three literal characters without a line break, so three raw characters are exactly
          // what was read.
          PutBack(3);
          return;
        }
        a = b;
        b = c;
      }
    }
    case kCharRef:
      ReadCharRef();
      return;
    case kPeReference:
      ReadPeReference(capture);
      return;
    case kEntityRef:
      ReadEntityRef(capture);
      return;
    case kReference:
      ReadReference(capture);
      return;
    case kRestOfInput:
      // Read through ReadChar, so line breaks arrive folded to LF here as well.
      value_.Clear();
      while (!AtEnd()) value_.Append(ReadChar());
      return;
    default:
      return;
  }
}

}  // namespace gg
