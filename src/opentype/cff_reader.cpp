// The CFF font reader: header, names, Top DICT, Font and Private DICTs, subroutines,
// FDSelect, charset, encoding, the glyph loop and the accent components.
#include "opentype/cff_reader.h"

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

// Operands an operator of the Top DICT or a Font DICT takes exactly.
int32_t Exactly(int32_t depth, int32_t n) {
  // Too many operands count as a full stack and too few as an empty one, so a caller can return
  // the result as it stands; 0 means the count matches.
  if (depth > n) return kCffStackFull;
  if (depth < n) return kCffStackEmpty;
  return 0;
}

}  // namespace

// ResolveComponents later looks up the names of accent codes in this encoding.
CFF_READER::CFF_READER() { GetEncodingList().GetById(standardEncoding, 2, true); }

// The strings are heap copies that ItemString made in ReadCFF and the reader owns them, so a
// copied reader would free them twice.
CFF_READER::~CFF_READER() {
  for (char*& s : strings) FreeString(&s);
}

// The cases below are positions in kCffDictOperators, not operator codes: 12 7 arrives as 1007,
// which stands at position 12, the font matrix. An operator without a case changes nothing and is
// no failure.
int32_t CFF_READER::TopOperator(int32_t op) {
  const int32_t position = CffDictOperatorIndex(op);
  FONTINFO& info = font->info;
  auto string = [&](char** target) -> int32_t {
    if (const int32_t r = Exactly(depth, 1)) return r;
    AssignString(target, StringForSID(stack[0].i));
    return 0;
  };
  // Unlike Exactly, this takes the topmost operand and tolerates others below it; only an empty
  // stack fails. Callers pass null for the form they do not want.
  auto last = [&](int32_t* value, double* real) -> int32_t {
    if (depth == 0) return kCffStackEmpty;
    if (value) *value = stack[depth - 1].i;
    if (real) *real = stack[depth - 1].r;
    return 0;
  };
  switch (position) {
    case 0: return string(&info.version);
    case 1: return string(&info.notice);
    case 2: return string(&info.copyright);
    case 3: return string(&info.fullName);
    case 4: return string(&info.familyName);
    case 5: return string(&info.weightName);
    case 6: return last(&info.isFixedPitch, nullptr);
    case 7: return last(nullptr, &info.italicAngle);
    case 8:
    case 9: {
      int32_t v = 0;
      if (const int32_t r = last(&v, nullptr)) return r;
      (position == 8 ? info.underlinePosition : info.underlineThickness) = Wrap16(v);
      return 0;
    }
    case 12:
      if (const int32_t r = Exactly(depth, 6)) return r;
      // Every row, so that the matrix holds whatever master count MultipleMaster sets.
      for (MASTERINFO& row : font->masterInfo)
        for (int32_t k = 0; k < 6; ++k) row.fontMatrix[k] = stack[k].r;
      return 0;
    case 13: return last(&info.uniqueId, nullptr);
    case 14:
      if (const int32_t r = Exactly(depth, 4)) return r;
      // One box per master, from the per-master values of the four operands. masters is 1 until a
      // multiple-master operator raises it, so an ordinary font fills only the first row.
      for (int32_t m = 0; m < masters; ++m) {
        BOUNDS& box = font->masterInfo[m].bbox;
        box.xMin = Wrap16(stack[0].perMaster[m]);
        box.yMin = Wrap16(stack[1].perMaster[m]);
        box.xMax = Wrap16(stack[2].perMaster[m]);
        box.yMax = Wrap16(stack[3].perMaster[m]);
      }
      return 0;
    case 16: {
      int32_t values[20] = {};
      // The block holds 20 numbers: of 25 operands the first 20 are kept, and after 3 operands the
      // other 17 stay zero. infoWord tells how many count.
      const int32_t n = std::min(depth, 20);
      for (int32_t k = 0; k < n; ++k) values[k] = stack[k].i;
      std::memcpy(info.reservedBlock, values, sizeof values);
      info.infoWord = static_cast<int16_t>(n);
      return 0;
    }
    case 17: case 18: case 19: case 33: case 34: {
      if (const int32_t r = Exactly(depth, 1)) return r;
      // Offsets are only noted here, counted from the start of the table. What they point at is
      // read after the whole DICT, because operators come in any order and the per-glyph tables
      // need the glyph count first.
      int64_t* slot = position == 17 ? &charsetOffset_ : position == 18 ? &encodingOffset_
                      : position == 19 ? &charStringsOffset_ : position == 33 ? &fdArrayOffset_ : &fdSelectOffset_;
      *slot = stack[0].i;
      return 0;
    }
    case 20:
      if (const int32_t r = Exactly(depth, 2)) return r;
      // The operands are the size, then the offset. assign keeps a single pair even when the
      // operator is repeated; ReadPrivates drops this pair when the font has an FDArray.
      privateSizes.assign(1, stack[0].i);
      privateOffsets.assign(1, stack[1].i);
      return 0;
    case 22:
      // The operand count is checked, but the value is not kept.
      return Exactly(depth, 1);
    case 25:
      return MultipleMaster();
    case 26:
      BlendAxisTypes();
      return 0;
    case 27:
      // Makes ReadGlyphs name glyphs by CID instead of looking their ids up as strings.
      cidKeyed = 1;
      return 0;
    default:
      return 0;
  }
}

// Fills one Font DICT number per glyph. fdSelect must already hold n zeros, as ReadCFF leaves it,
// so glyphs that no range reaches, or a format other than 0 and 3, stay with Font DICT 0.
int32_t CFF_READER::ReadFDSelect(int64_t offset, int32_t n) {
  uint32_t format = 0;
  if (!cursor.Seek(tableOffset + offset) || !cursor.U8(format)) return kCffBadData;
  if (format == 0) {
    if (!cursor.Read(fdSelect.data(), n)) return kCffBadData;
  } else if (format == 3) {
    uint32_t ranges = 0, first = 0, fd = 0, next = 0;
    // Only the first range states its start; each range then gives its Font DICT and the glyph
    // after its end, which starts the next one. With first 0, then (2, 5) and (1, 9), glyphs 0 to
    // 4 get 2 and glyphs 5 to 8 get 1.
    if (!cursor.U16(ranges) || !cursor.U16(first)) return kCffBadData;
    for (uint32_t i = 0; i < ranges; ++i) {
      if (!cursor.U8(fd) || !cursor.U16(next)) return kCffBadData;
      // next comes from the font and may exceed the glyph count, so the second test keeps the
      // writes inside fdSelect.
      for (uint32_t g = first; g < next && g < static_cast<uint32_t>(n); ++g) fdSelect[g] = static_cast<uint8_t>(fd);
      first = next;
    }
  }
  return 0;
}

// Gives each glyph its string id, or its CID in a CID-keyed font. *covered falls below n only when
// a predefined list is shorter than the font; glyphs from there on keep id 0, and ReadGlyphs needs
// the count to tell them from the real glyph 0.
int32_t CFF_READER::ReadCharset(int64_t offset, int32_t n, int32_t* covered) {
  charset.assign(static_cast<size_t>(n), 0);
  *covered = n;
  if (offset < 3) {
    const uint16_t* list = offset == 1 ? kCffExpertCharset : offset == 2 ? kCffExpertSubsetCharset : nullptr;
    // Offsets 0 to 2 name predefined charsets rather than places in the table. The one for offset
    // 0 has 229 glyphs whose ids equal their indices, so it needs no list.
    const int32_t size = offset == 1 ? 166 : offset == 2 ? 87 : 229;
    *covered = std::min(n, size);
    for (int32_t g = 0; g < *covered; ++g) charset[g] = list ? list[g] : static_cast<uint16_t>(g);
    return 0;
  }
  uint32_t format = 0, v = 0, count = 0;
  if (!cursor.Seek(tableOffset + offset) || !cursor.U8(format)) return kCffBadData;
  if (format == 0) {
    // Glyph 0 is always .notdef and is not stored, so the data starts with glyph 1.
    for (int32_t g = 1; g < n; ++g) {
      if (!cursor.U16(v)) return kCffBadData;
      charset[g] = static_cast<uint16_t>(v);
    }
  } else if (format == 1 || format == 2) {
    for (int32_t g = 1; g < n;) {
      // The format number is also the width of the count field: one byte in format 1, two in
      // format 2.
      if (!cursor.U16(v) || !cursor.Bytes(static_cast<int32_t>(format), count)) return kCffBadData;
      // count leaves out the first glyph, hence <=: first id 34 with count 3 gives four glyphs the
      // ids 34 to 37. The test of g cuts off a last range that runs past the font.
      for (uint32_t k = 0; k <= count && g < n; ++k, ++g) charset[g] = static_cast<uint16_t>(v + k);
    }
  }
  return 0;
}

// Needs the charset already read, since a code's name is found through its glyph's string id.
int32_t CFF_READER::ReadEncoding(int64_t offset, int32_t n) {
  if (offset < 2) {
    font->SetEncodingMode(1);
    return 0;
  }
  uint32_t format = 0, count = 0, v = 0, left = 0;
  if (!cursor.Seek(tableOffset + offset) || !cursor.U8(format) || !cursor.U8(count)) return kCffBadData;
  std::memset(codes, 0, sizeof codes);
  int32_t stored = 0;
  // The low bit chooses between a plain list of codes and ranges; the top bit, tested further
  // down, announces supplements and can go with either.
  if ((format & 1) == 0) {
    // count is a single byte, so at most 255 codes land in the 256 entries.
    if (!cursor.Read(codes, count)) return kCffBadData;
    stored = static_cast<int32_t>(count);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      if (!cursor.U8(v) || !cursor.U8(left)) return kCffBadData;
      // Ranges can add up to far more than 256 codes, so stored is checked before every write.
      for (uint32_t k = 0; k <= left && stored < 256; ++k) codes[stored++] = static_cast<uint8_t>(v + k);
    }
  }
  int32_t glyphByCode[256];
  std::fill(std::begin(glyphByCode), std::end(glyphByCode), -1);
  // Entry k belongs to glyph k + 1, because glyph 0 has no entry. Codes 65, 66 thus map to glyphs
  // 1 and 2; a code listed twice goes to the later glyph.
  for (int32_t k = 0; k < stored; ++k) glyphByCode[codes[k]] = k + 1;
  if (!font->encoding) font->encoding = std::make_unique<ENCODING>();
  ENCODING& encoding = *font->encoding;
  encoding.Clear();
  for (int32_t code = 0; code < 256; ++code) {
    const int32_t g = glyphByCode[code];
    if (g >= 0 && g < n) encoding.SetName(code, StringForSID(charset[static_cast<size_t>(g)]));
  }
  // Supplements give further codes to glyphs by string id. They come after the main codes, so they
  // are applied on top of them; id 0 is passed over.
  if (format & 0x80) {
    uint32_t supplements = 0;
    if (!cursor.U8(supplements)) return kCffBadData;
    for (uint32_t i = 0; i < supplements; ++i) {
      if (!cursor.U8(v) || !cursor.U16(left)) return kCffBadData;
      if (left) encoding.SetName(static_cast<int32_t>(v), StringForSID(static_cast<int32_t>(left)));
    }
  }
  encoding.FillMissingNames();
  font->encodingMode = 0;
  return 0;
}

int32_t CFF_READER::ReadGlyphs(const CFF_INDEX& charStrings, int32_t covered, CFF_PROGRESS progress) {
  const int32_t n = charStrings.count;
  font->glyphs->Reserve(n);
  for (int32_t g = 0; g < n; ++g) {
    // Empty charstrings still go through the loop: each appends a null glyph, so that font indices
    // stay equal to charstring indices, which fdSelect and charset use.
    const int32_t length = charStrings.ItemLength(g);
    if (length) {
      // The buffer only grows and is reused; its size may therefore exceed this charstring, and
      // length is what counts.
      if (static_cast<size_t>(length) > charstringBuffer.size()) charstringBuffer.resize(static_cast<size_t>(length));
      if (!cursor.Seek(charStrings.dataPosition + charStrings.offsets[static_cast<size_t>(g)]) ||
          !cursor.Read(charstringBuffer.data(), length))
        return kCffBadData;
    }
    // Operands left over from the previous glyph must not reach this one.
    depth = 0;
    auto glyph = std::make_unique<GLYPH>(masters);
    // Room for the outline a charstring of this length usually draws: a fixed 4 KB per glyph
    // costs more in the allocator than the growth it saves.
    glyph->Reserve(static_cast<uint32_t>(std::min<int64_t>(4096, 64 + int64_t{length} * 4 * masters)));
    char name[32];
    const char* text = name;
    std::string made;
    const uint16_t id = charset[static_cast<size_t>(g)];
    // Glyphs beyond the charset all have id 0 and would share the name cid0, so they are named by
    // index: glyph 300 becomes __300.
    if (cidKeyed) {
      if (g == 0) text = ".notdef";
      else if (g >= covered) std::snprintf(name, sizeof name, "__%d", g);
      else std::snprintf(name, sizeof name, "cid%d", id);
    } else {
      text = StringForSID(id);
      if (!text) {
        // made is declared outside this block because text points into it until SetName has run.
        font->MakeUniqueDefaultName(font->GlyphCount(), made, false);
        text = made.c_str();
      }
    }
    glyph->SetName(text, true);
    if (length) {
      if (!glyph->hints) glyph->hints = std::make_unique<GLYPHHINTS>(masters);
      currentFD = fdSelect[static_cast<size_t>(g)];
      const int32_t r = RunGlyphCharstring(glyph.get(), charstringBuffer.data(), length);
      // The unfinished glyph is freed with its unique_ptr, while those appended before it stay in
      // the font.
      if (r < 0) return r;
      // The hints were made ahead of the run so that the charstring had somewhere to put them;
      // they go again if nothing came of it, before the flags are recomputed.
      if (!glyph->HasData(2) && !glyph->HasData(4)) glyph->hints.reset();
      glyph->RecomputeFlags(nullptr);
      glyph->UpdateHintFlags();
      glyph->Shrink(1);
      font->AppendGlyph(glyph.release());
    } else {
      font->AppendGlyph(nullptr);
    }
    // The argument carries the index itself in the pointer's bits and must not be dereferenced.
    // Stopping here returns 0, so ReadCFF goes on to finish the glyphs it has.
    if (progress && g % 20 == 0 && progress(1, reinterpret_cast<void*>(static_cast<intptr_t>(g)))) break;
  }
  return 0;
}

// Rewrites each component's glyphIndex from a standard encoding code to a glyph index, in place.
// It must run once only, after the glyphs are loaded: a second pass would take the indices for
// codes.
void CFF_READER::ResolveComponents() {
  const char* names[256];
  for (int32_t c = 0; c < 256; ++c) names[c] = standardEncoding.NameAt(c);
  for (int32_t g = 0; g < font->GlyphCount(); ++g) {
    GLYPH* glyph = font->GetGlyph(g);
    if (!glyph || !glyph->HasData(0x20)) continue;
    COMPONENTARRAY& list = *glyph->components;
    for (int32_t k = 0; k < list.Count();) {
      const int32_t code = list.Data()[k].glyphIndex;
      const int32_t index = code >= 0 && code < 256 ? font->FindGlyphForCode(code, names) : -1;
      if (index < 0) {
        // Removal brings the next component to position k, so k advances only when a component is
        // kept.
        list.Remove(k, 1, 1);
        continue;
      }
      list.Data()[k++].glyphIndex = index;
    }
  }
}

// The Private DICTs the Top DICT or the Font DICTs name, and their subroutines. A Private DICT
// at an offset already read, and a Subrs INDEX at one, are read once and shared by every Font
// DICT that names them.
int32_t CFF_READER::ReadPrivates() {
  int32_t r = 0;
  if (fdArrayOffset_) {
    CFF_INDEX fdArray;
    if (!cursor.Seek(tableOffset + fdArrayOffset_)) return kCffBadData;
    if ((r = fdArray.Read(cursor, true)) < 0) return r;
    // The Font DICTs replace whatever pair the Top DICT gave.
    privateSizes.clear();
    privateOffsets.clear();
    for (int32_t i = 0; i < fdArray.count; ++i) {
      SetStream(fdArray.Item(i), 0, fdArray.ItemLength(i));
      bool named = false;
      while ((r = NextDictOperator()) >= 0) {
        if (r != 18) continue;
        if (const int32_t failure = Exactly(depth, 2)) return failure;
        // Given twice, the last one stands.
        if (!named) {
          privateSizes.emplace_back();
          privateOffsets.emplace_back();
          named = true;
        }
        privateSizes.back() = stack[0].i;
        privateOffsets.back() = stack[1].i;
      }
    }
  }

  subrsOffsets.clear();
  std::map<std::pair<int32_t, int32_t>, size_t> privateRead;  // (offset, size): the first to name it
  // Copies the entry of an already read Private DICT to a later one, padding the gap: {120} shared
  // from 0 to 2 becomes {120, 0, 120}. If the first DICT left no entry, none is made up for the
  // second.
  auto share = [](auto& list, size_t from, size_t to, auto none) {
    if (from >= list.size()) return;
    if (list.size() <= to) list.resize(to + 1, none);
    list[to] = list[from];
  };
  for (size_t p = 0; p < privateSizes.size(); ++p) {
    const int32_t size = privateSizes[p];
    // emplace leaves an existing key alone and returns it, so first->second is the Private DICT
    // that was read for this offset and size.
    const auto [first, fresh] = privateRead.emplace(std::pair{privateOffsets[p], size}, p);
    if (!fresh) {
      share(subrsOffsets, first->second, p, 0);
      share(defaultWidths, first->second, p, std::vector<int32_t>{});
      share(nominalWidths, first->second, p, std::vector<int32_t>{});
      continue;
    }
    // The order matters: the size is checked against the table before it is charged to the
    // allowance, and both come before the allocation below.
    if (size < 0 || !cursor.Seek(tableOffset + privateOffsets[p]) || size > cursor.Remaining() ||
        (bytesLeft -= size) < 0)
      return kCffBadData;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!cursor.Read(bytes.data(), size)) return kCffBadData;
    // The stream points into bytes, which must live until the operator loop ends.
    SetStream(bytes.data(), 0, size);
    const FONTINFO& info = font->info;
    const int32_t counts[6] = {info.blueValuesCount, info.otherBluesCount, info.familyBluesCount,
                               info.familyOtherBluesCount, info.stemSnapHCount, info.stemSnapVCount};
    std::copy(std::begin(counts), std::end(counts), listStarts_);
    while ((r = NextDictOperator()) >= 0)
      if (const int32_t failure = PrivateOperator(r, static_cast<int32_t>(p))) return failure;
    // Running out of data is how a DICT ends; any other negative code is a real failure.
    if (r != kCffEnded) return r;
  }

  std::map<int32_t, std::shared_ptr<const CFF_INDEX>> subrsRead;
  for (const int32_t subrs : subrsOffsets) {
    // A new offset yields a null entry, filled through this reference so that later Private DICTs
    // find it. Offset 0 means no subroutines and stays null. The offsets here count from the start
    // of the table.
    std::shared_ptr<const CFF_INDEX>& index = subrsRead[subrs];
    if (subrs && !index) {
      auto read = std::make_shared<CFF_INDEX>();
      if (!cursor.Seek(tableOffset + subrs)) return kCffBadData;
      if ((r = read->Read(cursor, true)) < 0) return r;
      if ((bytesLeft -= static_cast<int64_t>(read->offsets.size() * sizeof(int32_t) + read->data.size())) < 0)
        return kCffBadData;
      index = std::move(read);
    }
    // Both lists get an entry even without subroutines, so their positions match subrsOffsets.
    localBias.push_back(index ? CffSubrBias(index->count) : 0);
    localSubrs.push_back(index);
  }
  return 0;
}

// The order follows the dependencies: strings before the Top DICT that refers to them, Private
// DICTs and subroutines before the charstrings that use them, the glyph count before FDSelect and
// charset, and the charset before the encoding. A failure returns at once, leaving in the font
// what was set so far.
int32_t CFF_READER::ReadCFF(TTF_FILE* file, int32_t offset, FONT* target, CFF_PROGRESS progress, void*,
                            int32_t tableLength) {
  if (!target) return kCffNoFont;
  if (!file) return kCffBadData;
  font = target;
  tableOffset = offset;
  cidKeyed = 0;
  // A design that is already there, as when ReadFvar ran first, is kept.
  if (!font->design) font->design = std::make_unique<MMDESIGN>();
  const int64_t fileLength = file->Length();
  const int64_t end = tableLength < 0 ? fileLength : std::min<int64_t>(fileLength, int64_t{offset} + tableLength);
  cursor = CFF_CURSOR(file, offset, end);
  // The table's share; each charstring adds its own once they are counted.
  stepsAllowed = budget = std::max<int64_t>(int64_t{1} << 20, kStepsPerTableByte * (end - offset));
  // The floor serves small tables: 10000 bytes would earn only 640000 steps and get 1048576
  // instead, while their 5120000 bytes to build exceed the floor and stand.
  bytesAllowed = bytesLeft = std::max<int64_t>(int64_t{1} << 20, kBytesPerTableByte * (end - offset));

  uint8_t header[4];
  // The third header byte is the header's own size, so a longer header is skipped correctly.
  if (!cursor.Seek(tableOffset) || !cursor.Read(header, 4) || !cursor.Seek(tableOffset + header[2]))
    return kCffBadData;
  CFF_INDEX names, topDicts, stringIndex;
  // The four INDEXes lie back to back, and each Read starts where the one before ended, so their
  // order cannot change. Only the first name and first Top DICT are used.
  int32_t r = names.Read(cursor, true);
  if (r < 0) return r;
  if (r == 0) return kCffNoNames;
  names.ItemString(0, &font->info.fontName);
  if ((r = topDicts.Read(cursor, true)) < 0) return r;
  if (r == 0 || topDicts.ItemLength(0) == 0) return kCffNoTopDict;
  if ((r = stringIndex.Read(cursor, true)) < 0) return r;
  if ((r = globalSubrs.Read(cursor, true)) < 0) return r;
  globalBias = CffSubrBias(globalSubrs.count);
  strings.assign(stringIndex.count, nullptr);
  for (int32_t i = 0; i < stringIndex.count; ++i) stringIndex.ItemString(i, &strings[static_cast<size_t>(i)]);

  masters = 1;
  // Zero means absent for the FDArray and FDSelect, but for charset and encoding it selects the
  // predefined default.
  charsetOffset_ = encodingOffset_ = charStringsOffset_ = fdArrayOffset_ = fdSelectOffset_ = 0;
  stdHWGiven = stdVWGiven = false;
  SetStream(topDicts.Item(0), 0, topDicts.ItemLength(0));
  while ((r = NextDictOperator()) >= 0)
    if (const int32_t failure = TopOperator(r)) return failure;
  if (r != kCffEnded) return r;
  NameMasters();

  if ((r = ReadPrivates()) < 0) return r;

  CFF_INDEX charStrings;
  if (!cursor.Seek(tableOffset + charStringsOffset_)) return kCffBadData;
  // Only the offsets are loaded; ReadGlyphs fetches each charstring from the file when its turn
  // comes.
  if ((r = charStrings.Read(cursor, false)) < 0) return r;
  const int32_t n = charStrings.count;
  for (int32_t g = 0; g < n; ++g)
    if (charStrings.ItemLength(g) > 0) {
      // Both numbers rise together, so StepsSpent still reports only steps really run. A hundred
      // charstrings with bytes add 204800.
      stepsAllowed += kStepsPerCharstring;
      budget += kStepsPerCharstring;
    }
  fdSelect.assign(static_cast<size_t>(n), 0);
  if (fdSelectOffset_ && (r = ReadFDSelect(fdSelectOffset_, n)) < 0) return r;
  if (progress) {
    int32_t range[2] = {0, n};
    progress(2, range);
  }
  int32_t covered = 0;
  if ((r = ReadCharset(charsetOffset_, n, &covered)) < 0) return r;
  if ((r = ReadEncoding(encodingOffset_, n)) < 0) return r;
  // Accents point at glyphs, not at codes, even when a later charstring failed.
  r = ReadGlyphs(charStrings, covered, progress);
  ResolveComponents();
  if (r < 0) return r;
  CleanUpHints();
  return 0;
}
