// The editor's older font file: its own header, records grouped into numbered blocks,
// outlines as 5-byte points with shared contour fragments, hints by reference into two
// font-wide lists, and glyphs known by their encoding code.

#include "engine/outline/contour.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "foundation/numbers.h"
#include "foundation/ttf_file.h"
#include "fontfiles/kgx/kgx_format.h"
#include "fontfiles/kgx/kgx_old_form.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace kgx;

namespace {

// The four closing keys from 514 on are their opening keys plus 256: 259 opens the glyphs and 515
// ends them. The information block is ended by the key ReadFontInfo looks for.
enum : uint16_t {
  kOldInfo = 257,
  kOldPrivate = 258,
  kOldGlyphs = 259,
  kOldHints = 260,
  kOldFragments = 261,
  kOldEncoding = 262,
  kOldPrivateClose = 514,
  kOldGlyphsClose = 515,
  kOldHintsClose = 516,
  kOldFragmentsClose = 517,
  kOldKerning = 1400,
  kOldHintListA = 1282,
  kOldHintListB = 1283,
  kOldFragmentBlock = 1305,
  kOldFragmentIndex = 1300,
  kOldFragmentEnd = 1306,
  kOldGlyph = 1230,
  kOldGlyphEnd = 1231,
  kOldCode = 1200,
  kOldOutline = 1201,
  kOldInstanceOutline = 1202,
  kOldHGuides = 1203,
  kOldVGuides = 1204,
  kOldHStems = 1205,
  kOldVStems = 1206,
  kOldHStemRefs = 1208,
  kOldVStemRefs = 1209,
  kOldVStemOffset = 1211,
  kOldHStemOffset = 1212,
  kOldAdvanceOffset = 1216,
  kOldAdvance = 1217,
  kOldPicture = 1223,
  kOldComponents = 1224,
  kOldName = 1232,
  kOldUnicodeText = 1250,
  kOldReplacements = 1290,
};

// Two 16-bit coordinates and a byte of flags.
constexpr int32_t kPointBytes = 5;
// Two doubles, two floats and a 16-bit glyph code: 16 + 8 + 2 bytes.
constexpr int32_t kComponentBytes = 26;

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(GetLE(p, 2)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(GetLE(p, 2)); }

// A stored float offset as a 16-bit coordinate; what does not fit is none.
int16_t CoordinateFromFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  // The cast cuts towards zero, so -32768.9 still fits as -32768. A value that is not a number
  // fails both comparisons and gives 0.
  return f > -32769.0f && f < 32768.0f ? static_cast<int16_t>(f) : 0;
}

// Ends the main loop of ReadOldFont normally; inside an inner block the same keys mean the block
// was not closed, and the file is refused.
bool IsBlockEnd(uint16_t key) { return key == kFileClose || key == kFontClose; }

}  // namespace

// Limits the points a file may unfold into. A fragment can be drawn by many records, so the file's
// length alone sets no bound. A file of 1000 bytes may use 65536 + 16000 = 81536 points; a
// negative length counts as 0.
int64_t KGX_READER::OldPointAllowance(int64_t fileBytes) { return 65536 + 16 * std::max<int64_t>(fileBytes, 0); }

// Reads the header, then the blocks in file order into the tables of old_, and completes the font
// at the end. A font passed in is added to, otherwise one is made. After a false return fontOut
// can hold a partly read font.
bool KGX_READER::ReadOldFont(std::unique_ptr<FONT>& fontOut) {
  old_ = std::make_unique<OLDTABLES>();
  const int64_t allowance = OldPointAllowance(fileLength_);
  old_->pointsLeft = allowance;
  oldPoints = 0;
  // Its destructor runs on every return from here on, refusals included: it notes the points used
  // and then frees the tables, in that order because the count lives in them. CompleteOldFont
  // still needs the tables and so is called inside this scope.
  struct Done {
    KGX_READER& reader;
    int64_t allowance;
    ~Done() {
      reader.oldPoints = allowance - reader.old_->pointsLeft;
      reader.old_.reset();
    }
  } done{*this, allowance};

  if (!fontOut) fontOut = std::make_unique<FONT>(1);
  FONT* font = fontOut.get();
  // Glyphs from here on belong to this file; earlier ones were in the font already, and their
  // components are not rewritten.
  const int32_t firstGlyph = font->glyphs->Count();
  int32_t n;
  if (!ReadHeaderOf(true)) return false;
  if (!FindKey(kFileOpen, &n) || n != 0) return Refuse();
  if (!FindKey(kFontOpen, &n) || n != 0) return Refuse();

  // Reads a block's records up to its end, each through the handler.
  auto block = [&](uint16_t end, auto&& handle) {
    for (;;) {
      uint16_t key;
      int32_t length;
      if (!ReadKey(&key, &length)) return false;
      if (key == end) return true;
      if (IsBlockEnd(key)) return Refuse();
      if (!handle(key, length)) return false;
    }
  };
  // Adds to the list, so a second record goes on with the numbering of the first. One to three
  // bytes left over at the end are ignored.
  auto hintList = [&](std::vector<int32_t>& list, int32_t length) {
    payload_.resize(static_cast<size_t>(length));
    if (!ReadRaw(payload_.data(), length)) return false;
    for (int32_t i = 0; i + 4 <= length; i += 4)
      list.push_back(static_cast<int32_t>(static_cast<uint32_t>(GetLE(payload_.data() + i, 4))));
    return true;
  };

  // A block can use only what came before it: glyphs look up hints and fragments while they are
  // read, and kerning looks up glyphs. Names and component references wait for CompleteOldFont.
  for (;;) {
    uint16_t key;
    if (!ReadKey(&key, &n)) return false;
    if (IsBlockEnd(key)) break;
    bool ok = true;
    switch (key) {
      case kOldInfo:
        ok = ReadFontInfo(font);
        // The older form keeps the two notices the other way round.
        if (ok) std::swap(font->info.notice, font->info.copyright);
        break;
      case kOldPrivate:
        ok = ReadOldPrivate(font);
        break;
      case kOldGlyphs:
        // The kOldGlyph record just opens a glyph: its own bytes are skipped, and ReadOldGlyph
        // then takes the records up to kOldGlyphEnd.
        ok = block(kOldGlyphsClose, [&](uint16_t k, int32_t length) {
          if (k != kOldGlyph) return Skip(length);
          std::unique_ptr<GLYPH> g;
          if (!Skip(length) || !ReadOldGlyph(g)) return false;
          g->UpdateHintFlags();
          // ReadOldGlyph has just added this entry; -1 means the glyph had no code.
          const int32_t code = old_->glyphCodes.back();
          // Taken before the glyph is appended, so the count is the index it will get. If two
          // glyphs share a code, the later one is found by it.
          if (code >= 0) old_->glyphIndex[static_cast<size_t>(code)] = font->glyphs->Count();
          GLYPH* raw = g.release();
          font->glyphs->Append(&raw, 1);
          return true;
        });
        break;
      case kOldHints:
        ok = block(kOldHintsClose, [&](uint16_t k, int32_t length) {
          if (k == kOldHintListA) return hintList(old_->hintsA, length);
          if (k == kOldHintListB) return hintList(old_->hintsB, length);
          return Skip(length);
        });
        break;
      case kOldFragments:
        ok = block(kOldFragmentsClose, [&](uint16_t k, int32_t length) {
          return Skip(length) && (k != kOldFragmentBlock || ReadFragments());
        });
        break;
      case kOldEncoding:
        ok = ReadEncoding(font);
        break;
      case kOldKerning: {
        uint8_t b[6];
        if (n != 6) return Refuse();
        if (!ReadRaw(b, 6)) return false;
        const int32_t left = U16(b), right = U16(b + 2);
        // The codes index a table of kOldCodes entries, so they are checked before use.
        if (left >= kOldCodes || right >= kOldCodes) return Refuse();
        const int32_t leftIndex = old_->glyphIndex[static_cast<size_t>(left)];
        const int32_t rightIndex = old_->glyphIndex[static_cast<size_t>(right)];
        // A pair naming a code without a glyph is dropped, and reading goes on.
        if (leftIndex < 0 || rightIndex < 0) break;
        // The stored sign is the opposite of the font's: 50 becomes -50. Widening to 32 bits first
        // lets -32768 become 32768.
        if (GLYPH* g = font->GetGlyph(leftIndex)) g->SetKerning(rightIndex, -int32_t{I16(b + 4)}, 0, false, nullptr);
        break;
      }
      default:
        ok = Skip(n);
        break;
    }
    if (!ok) return false;
  }
  CompleteOldFont(font, firstGlyph);
  return Ok();
}

// Completes the glyphs read from this file. Components are turned from codes into glyph indices
// before DropUnusableComponents, which works on indices, and after the last glyph is read, since a
// component may name a later glyph.
void KGX_READER::CompleteOldFont(FONT* font, int32_t firstGlyph) {
  GROWARRAY<GLYPH*>& glyphs = *font->glyphs;
  glyphs.Compact(1);
  AssignString(&font->filePath, path_.empty() ? nullptr : path_.c_str());
  TTFONTINFO& tt = font->ttInfo;
  tt.unitsPerEm = font->info.unitsPerEm;
  const MASTERINFO& m = font->masterInfo[0];
  tt.typoAscender = m.ascender;
  tt.typoDescender = m.descender;
  // 7.5 percent of the height from descender to ascender: 750 and -250 give 75.
  tt.typoLineGap = static_cast<int32_t>(NearestHalfDown((static_cast<double>(m.ascender) - m.descender) * 0.075));
  font->info.UpdateStyleFlags();

  if (font->encoding) {
    const std::vector<int32_t>& codes = old_->glyphCodes;
    for (size_t i = 0; i < codes.size(); ++i) {
      // glyphCodes has one entry for each glyph of this file in the order they were appended, so
      // entry i belongs to glyph firstGlyph + i.
      GLYPH* g = font->GetGlyph(firstGlyph + static_cast<int32_t>(i));
      const int32_t code = codes[i];
      if (!g || code < 0) continue;
      // Codes below kSlots are named by the encoding; those from kSlots on take their names from
      // extraNames, counted from its start.
      const char* name = code >= ENCODING::kSlots ? old_->extraNames[static_cast<size_t>(code - ENCODING::kSlots)].c_str()
                                                  : font->encoding->NameAt(code);
      // A code without a name keeps the glyph's own.
      if (name && *name) g->SetName(name, false);
      for (int32_t c = 0; c < g->ComponentCount(); ++c) {
        int32_t& index = g->Component(c)->glyphIndex;
        // A code that no glyph has gives -1, and DropUnusableComponents then removes the
        // component.
        index = index >= 0 && index < kOldCodes ? old_->glyphIndex[static_cast<size_t>(index)] : -1;
      }
    }
  }
  tt.unitsPerEm = 1000;
  // Starts at firstGlyph, so components of glyphs that were in the font before are left as they
  // are.
  DropUnusableComponents(glyphs, firstGlyph);
  font->LinkClassesToGlyphs();
}

// Reads one glyph's records up to kOldGlyphEnd and adds its code to glyphCodes on success. The
// order of records matters: an offset applies to stem references and advances that come after it.
bool KGX_READER::ReadOldGlyph(std::unique_ptr<GLYPH>& glyph) {
  glyph = std::make_unique<GLYPH>(1);
  GLYPH* g = glyph.get();
  int32_t code = -1;
  int16_t hOffset = 0, vOffset = 0, advanceOffset = 0;
  std::vector<int32_t> pointNodes;
  int32_t mappedNodes = 0;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kOldGlyphEnd) break;
    if (IsBlockEnd(key) || key == kOldGlyphsClose) return Refuse();
    // The whole record is read before the switch, so an unknown key needs no skip. p is valid
    // until the next record is read.
    payload_.resize(static_cast<size_t>(n));
    if (!ReadRaw(payload_.data(), n)) return false;
    const uint8_t* p = payload_.data();
    switch (key) {
      case kOldCode:
        if (n != 2) return Refuse();
        code = U16(p);
        if (code >= kOldCodes) return Refuse();
        break;
      case kOldOutline:
        // Nodes are appended, so a second outline record continues the first one.
        if (!ReadOldPoints(g, p, n / kPointBytes, 0, 0, false)) return Refuse();
        break;
      case kOldInstanceOutline: {
        g->layer = std::make_unique<CONTOUR>(1);
        g->layerWeights.Init(1);
        g->layerWeights.SelectMaster(0);
        // Takes the metrics as they stand at this record; an advance read earlier is included.
        g->layerMetrics[0] = g->metrics[0];
        if (!ReadOldPoints(g->layer.get(), p, n / kPointBytes, 0, 0, false)) return Refuse();
        break;
      }
      case kOldHGuides:
      case kOldVGuides: {
        GLYPHGUIDES* guides = g->EnsureGuides();
        for (int32_t i = 0; i + 2 <= n; i += 2) {
          // A guide record is a row of 16-bit positions, and the second value of the guide is set
          // to 0.
          const GUIDE guide = {I16(p + i), 0};
          guides->AddGuide(key == kOldHGuides ? 1 : 2, &guide);
        }
        break;
      }
      case kOldHStems:
      case kOldVStems: {
        GLYPHHINTS* hints = g->EnsureHints();
        hints->Stems(key == kOldHStems ? kHorizontal : kVertical).Reserve(n / 4);
        for (int32_t i = 0; i + 4 <= n; i += 4) {
          const STEM stem = {I16(p + i), I16(p + i + 2)};
          hints->AddStem(key == kOldHStems ? kHorizontal : kVertical, &stem);
        }
        break;
      }
      case kOldHStemRefs:
      case kOldVStemRefs: {
        const bool horizontal = key == kOldHStemRefs;
        // List A serves horizontal stems and list B vertical ones, each with its own offset.
        const std::vector<int32_t>& list = horizontal ? old_->hintsA : old_->hintsB;
        const int16_t offset = horizontal ? hOffset : vOffset;
        GLYPHHINTS* hints = g->EnsureHints();
        hints->Stems(horizontal ? kHorizontal : kVertical).Reserve(n / 2);
        for (int32_t i = 0; i + 2 <= n; i += 2) {
          // References count from 1.
          const uint16_t k = U16(p + i);
          // Zero is no reference, and a list of three entries accepts 1 to 3.
          if (k == 0 || k > list.size()) return Refuse();
          const uint32_t pair = static_cast<uint32_t>(list[k - 1]);
          // The low half is the position, moved by the offset; the high half is taken unchanged. A
          // pair of 0x00500064 with an offset of 20 gives 120 and 80.
          const STEM stem = {static_cast<int16_t>(static_cast<int16_t>(pair) + offset), static_cast<int16_t>(pair >> 16)};
          hints->AddStem(horizontal ? kHorizontal : kVertical, &stem);
        }
        break;
      }
      case kOldVStemOffset:
      case kOldHStemOffset:
      case kOldAdvanceOffset:
        if (n != 2) return Refuse();
        (key == kOldVStemOffset ? vOffset : key == kOldHStemOffset ? hOffset : advanceOffset) = I16(p);
        break;
      case kOldAdvance:
        if (n != 2) return Refuse();
        // A stored 600 after an offset of -20 gives 580.
        g->metrics[0].x = static_cast<int16_t>(U16(p) + advanceOffset);
        break;
      case kOldPicture: {
        if (n < 2) return Refuse();
        // A picture whose first word is not 0 is passed over without an error.
        if (U16(p) != 0) break;
        if (n < 16) return Refuse();
        const int32_t w = I16(p + 2), h = I16(p + 4);
        // Negative sizes are refused before SetSize computes with them.
        if (w < 0 || h < 0) return Refuse();
        IMAGE picture;
        picture.SetSize(w, h);
        // The pixels start at byte 16; the size that follows from width and height must fit into
        // what the record has left.
        if (picture.size > n - 16) return Refuse();
        std::memcpy(picture.Allocate(w, h), p + 16, static_cast<size_t>(picture.size));
        picture.MoveInto(&g->image);
        // The corner is stored in 32 bits but kept in 16. The opposite corner is derived from the
        // cut value, so width and height stay in step with it.
        const int32_t x = static_cast<int32_t>(GetLE(p + 6, 4)), y = static_cast<int32_t>(GetLE(p + 10, 4));
        g->imageBounds.xMin = static_cast<int16_t>(x);
        g->imageBounds.yMin = static_cast<int16_t>(y);
        g->imageBounds.xMax = static_cast<int16_t>(g->imageBounds.xMin + w);
        g->imageBounds.yMax = static_cast<int16_t>(g->imageBounds.yMin + h);
        break;
      }
      case kOldComponents: {
        COMPONENTARRAY* list = g->EnsureComponents();
        list->Reserve(n / kComponentBytes);
        for (int32_t i = 0; i + kComponentBytes <= n; i += kComponentBytes) {
          const uint8_t* c = p + i;
          COMPONENT k;
          k.perMaster[0] = {CoordinateFromFloatBits(static_cast<uint32_t>(GetLE(c + 16, 4))),
                            CoordinateFromFloatBits(static_cast<uint32_t>(GetLE(c + 20, 4))),
                            DoubleFromBits(GetLE(c, 8)), DoubleFromBits(GetLE(c + 8, 8))};
          // This is a code for now; CompleteOldFont replaces it by an index. The check below keeps
          // it inside the lookup table.
          k.glyphIndex = U16(c + 24);
          if (k.glyphIndex >= kOldCodes) return Refuse();
          list->Append(&k, 1);
        }
        break;
      }
      case kOldName: {
        // The record has no closing zero, so it is copied into a string first. The name ends at
        // the first zero byte, if the record has one.
        const std::string name(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        char* text = DupString(name.c_str());
        g->SetName(text, false);
        FreeString(&text);
        break;
      }
      case kOldUnicodeText: {
        // A copy of its own, because strtok writes zeros into the text it splits.
        std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        for (char* token = std::strtok(text.data(), " ,\t\n"); token; token = std::strtok(nullptr, " ,\t\n")) {
          char* end;
          const long v = std::strtol(token, &end, 10);
          // A token that does not start with a number is skipped: "65,66 abc" adds 65 and 66. The
          // clamp matters where long has 64 bits.
          if (end != token) g->AddUnicode(static_cast<uint32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
        }
        break;
      }
      case kOldReplacements: {
        // Replacement entries name points; a curve node holds three. Outlines only grow, so the
        // map is extended, never made again, however many of these records a glyph has.
        for (int32_t i = mappedNodes; i < g->NodeCount(); ++i)
          pointNodes.insert(pointNodes.end(), NODE::Kind(g->GetNode(i)) == NODE_CURVE ? 3 : 1, i);
        mappedNodes = std::max(mappedNodes, g->NodeCount());
        // One entry for each point, giving its node: a move, a line, a curve and a line give 0, 1,
        // 2, 2, 2, 3.
        const std::vector<int32_t>& map = pointNodes;
        GLYPHHINTS* hints = g->EnsureHints();
        // A later record replaces the entries of an earlier one.
        hints->ClearReplacements();
        hints->replacement.Reserve(n / 4);
        for (int32_t i = 0; i + 4 <= n; i += 4) {
          const uint16_t kind = U16(p + i);
          const int32_t value = I16(p + i + 2);
          if (kind == 0) {
            if (value == -4096) continue;
            // Points count from 1 and the sign is carried over to the node: with the map 0, 1, 2,
            // 2, 2, 3 a value of 4 gives node 2 and -6 gives -3.
            const int32_t at = std::abs(value) - 1;
            if (at < 0 || at >= static_cast<int32_t>(map.size())) return Refuse();
            const int32_t node = map[static_cast<size_t>(at)];
            hints->AddReplacement(255, value < 0 ? -node : node);
          } else if (kind == 0x1000 || kind == 0x1100) {
            // These values count from 1 as well and are stored from 0. Entries of other kinds are
            // ignored.
            hints->AddReplacement(kind == 0x1000 ? 1 : 2, value - 1);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  // Added even when the code is -1, so that the list stays in step with the glyphs.
  old_->glyphCodes.push_back(code);
  return true;
}

// Turns 5-byte points into nodes of the contour, each moved by dx and dy. False means bad data or
// a used-up allowance; nodes appended before that stay, and the caller refuses the file.
bool KGX_READER::ReadOldPoints(CONTOUR* contour, const uint8_t* data, int32_t count, int16_t dx, int16_t dy,
                               bool inFragment) {
  if (count > old_->pointsLeft) return false;
  // Charged before the points are read, and again each time a fragment is drawn.
  old_->pointsLeft -= count;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = data + kPointBytes * i;
    const uint8_t flags = r[4];
    // The high four bits give the kind of point, bits 2 and 3 the node's flag, and the low two
    // bits the place within a curve.
    const uint8_t kind = flags & 0xF0;
    const uint16_t nodeFlag = (flags & 0x0C) == 4 ? 0x1000 : (flags & 0x0C) == 8 ? 0x3000 : 0;
    auto at = [&](const uint8_t* q) {
      return PACKEDPOINT{static_cast<int16_t>(I16(q) + dx), static_cast<int16_t>(I16(q + 2) + dy)};
    };
    NODE node;
    if (kind == 0x00) {
      const PACKEDPOINT pt = at(r);
      node.Set(1, NODE_LINE | nodeFlag, &pt);
    } else if (kind == 0x10) {
      const PACKEDPOINT pt = at(r);
      node.Set(1, NODE_MOVE, &pt);
      // Remembered as the origin for fragments that follow.
      old_->startX = pt.x;
      old_->startY = pt.y;
    } else if (kind == 0x40) {
      // A curve is three records numbered 1, 2 and 3 in their low bits. At least three must be
      // left, or the reads below would run past the data.
      if ((flags & 3) != 1 || count - i < 3) return false;
      const uint8_t* second = r + kPointBytes;
      const uint8_t* third = second + kPointBytes;
      if ((second[4] & 0xF3) != 0x42 || (third[4] & 0xF3) != 0x43) return false;
      // Stored in drawing order; a cubic node keeps its end point first.
      const PACKEDPOINT pts[3] = {at(third), at(r), at(second)};
      // The flag of a curve comes from its end point, the third record.
      const uint8_t endFlags = third[4] & 0x0C;
      node.Set(1, NODE_CURVE | (endFlags == 4 ? 0x1000 : endFlags == 8 ? 0x3000 : 0), pts);
      // With the loop's own step this passes all three records.
      i += 2;
    } else if (kind == 0x50) {
      // A fragment may not draw another one, so the recursion goes one level deep.
      if (inFragment) return false;
      // For this kind the first coordinate holds a fragment number. One beyond the highest number
      // read is an error; one in range without stored points draws nothing.
      const int32_t index = I16(r);
      if (index < 0 || index >= old_->fragmentSlots) return false;
      // The fragment's points are relative to the last move. The start is passed by value, so a
      // move inside the fragment sets a new start for later records without shifting the rest of
      // this one.
      const auto fragment = old_->fragments.find(index);
      if (fragment != old_->fragments.end() &&
          !ReadOldPoints(contour, fragment->second.data(),
                         static_cast<int32_t>(fragment->second.size()) / kPointBytes, old_->startX,
                         old_->startY, true))
        return false;
      continue;
    } else {
      return false;
    }
    contour->AppendNode(node.Data());
  }
  return true;
}

// Stores fragments as raw bytes, which ReadOldPoints decodes each time one is drawn. An index
// record sets the number for the outline that follows; an outline before it is refused.
bool KGX_READER::ReadFragments() {
  int32_t index = -1;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kOldFragmentEnd) return true;
    if (IsBlockEnd(key) || key == kOldFragmentsClose) return Refuse();
    if (key == kOldFragmentIndex) {
      uint8_t b[2];
      if (n != 2) return Refuse();
      if (!ReadRaw(b, 2)) return false;
      index = U16(b);
    } else if (key == kOldOutline) {
      if (index < 0) return Refuse();
      std::vector<uint8_t> points(static_cast<size_t>(n));
      if (!ReadRaw(points.data(), n)) return false;
      old_->fragmentSlots = std::max(old_->fragmentSlots, index + 1);
      // An outline with a number already used replaces the earlier one.
      old_->fragments[index] = std::move(points);
    } else if (!Skip(n)) {
      return false;
    }
  }
}

bool KGX_READER::ReadOldPrivate(FONT* font) {
  MASTERINFO& m = font->masterInfo[0];
  FONTINFO& info = font->info;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kOldPrivateClose) return true;
    if (IsBlockEnd(key)) return Refuse();
    // Only keys 1100 to 1111 are taken up; others are skipped unread.
    if (key < 1100 || key > 1111) {
      if (!Skip(n)) return false;
      continue;
    }
    payload_.resize(static_cast<size_t>(n));
    if (!ReadRaw(payload_.data(), n)) return false;
    const uint8_t* p = payload_.data();
    // Checks the length only, as the record is already in payload_.
    auto exactly = [&](int32_t size) { return n == size || Refuse(); };
    switch (key) {
      case 1100:
      case 1101:
      case 1102:
      case 1103: {
        // Three tables in the same order, indexed by key - 1100: key 1102 is entry 2, the family
        // blues.
        int32_t* slots[] = {m.blueValues, m.otherBlues, m.familyBlues, m.familyOtherBlues};
        int32_t* counts[] = {&info.blueValuesCount, &info.otherBluesCount, &info.familyBluesCount,
                             &info.familyOtherBluesCount};
        const int32_t room[] = {FONTINFO::kMaxBlueValues, FONTINFO::kMaxOtherBlues, FONTINFO::kMaxFamilyBlues,
                                FONTINFO::kMaxFamilyOtherBlues};
        const int32_t which = key - 1100;
        const int32_t count = n / 2;
        // Checked before the count is stored and the array written. An odd byte at the end is
        // ignored by the division above.
        if (count > room[which]) return Refuse();
        *counts[which] = count;
        for (int32_t i = 0; i < count; ++i) slots[which][i] = I16(p + 2 * i);
        break;
      }
      case 1104: {
        if (!exactly(4)) return false;
        float f;
        // Stored as a 32-bit float; copying the bytes avoids reading p as a misaligned float.
        std::memcpy(&f, p, 4);
        m.blueScale = f;
        break;
      }
      case 1105:
      case 1106:
      case 1111:
        if (!exactly(2)) return false;
        (key == 1105 ? m.blueShift : key == 1106 ? m.blueFuzz : m.forceBold) = I16(p);
        break;
      case 1107:
      case 1108:
        if (!exactly(4)) return false;
        (key == 1107 ? m.stemWidthH : m.stemWidthV) = WidthFromFloatBits(static_cast<uint32_t>(GetLE(p, 4)));
        break;
      case 1109:
      case 1110: {
        const bool horizontal = key == 1109;
        // Four bytes for each width, stored as float bits.
        const int32_t count = n / 4;
        if (count > FONTINFO::kMaxStemSnaps) return Refuse();
        (horizontal ? info.stemSnapHCount : info.stemSnapVCount) = count;
        GROWARRAY<FONTSTEM>& stems = horizontal ? font->ttInfo.hStems : font->ttInfo.vStems;
        for (int32_t i = 0; i < count; ++i) {
          const int32_t width = WidthFromFloatBits(static_cast<uint32_t>(GetLE(p + 4 * i, 4)));
          (horizontal ? m.stemSnapH : m.stemSnapV)[i] = width;
          // Each snap also becomes a named stem. Its scale comes from unitsPerEm, so the
          // information block has to be read before this one for the file's own value to count.
          FONTSTEM stem(width, info.unitsPerEm);
          std::snprintf(stem.name, sizeof stem.name, horizontal ? "Y: %d" : "X: %d", width);
          stems.Append(&stem, 1);
        }
        break;
      }
      default:
        break;
    }
  }
}
