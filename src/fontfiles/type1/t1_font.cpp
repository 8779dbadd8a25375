// The dictionary level of the Type 1 reader: the keywords of the font, FontInfo, Private and
// Blend dictionaries, the encoding vector, the subroutines, and the completion of the FONT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/type1/t1_reader.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/tables/weight_names.h"
#include "platform/core/text.h"

namespace {

// Reads a Type 1 font token by token and fills a FONT from it. ReadFont is the loop: LookupKeyword
// turns a token into an id, and the case for it stores values in the font or in reader fields that
// later steps need, such as masters_, lenIV_ and the standard stem widths. result_ carries errors
// as well as kT1Done, which ReadCharStrings sets and without which the font is refused. After the
// loop FinishFont adds defaults and orders the hint arrays, and ComposeSeacGlyphs joins the
// composites. ReadFontName is a separate, short scan for the name alone.
constexpr uint16_t kCharstringKey = 4330;

// Compared with what LookupKeyword returns, where 0 stands for no keyword. Names without a value
// count on from the one before, so inserting one in the middle shifts those behind it.
enum Keyword : int32_t {
  kPrivate = 1, kFontInfo, kCharStrings, kFontMatrix, kEncoding, kBlueValues, kOtherBlues, kFamilyBlues,
  kFamilyOtherBlues, kBlueScale, kBlueShift, kBlueFuzz, kStdHW, kStdVW, kStemSnapH, kStemSnapV, kForceBold,
  kLanguageGroup, kRndStemUp, kLenIV, kMinFeature, kPassword, kExpansionFactor, kUniqueID, kOtherSubrs, kSubrs,
  kErode, kRD, kND, kNP, kRDAlt, kNDAlt, kNPAlt, kFontBBox, kVersion, kItalicAngle, kNotice, kFullName,
  kFamilyName, kWeight, kIsFixedPitch, kUnderlinePosition, kUnderlineThickness, kPaintType, kFontName, kEnd,
  kEexec, kDef, kBlendDesignPositions, kBlendDesignMap, kBlendAxisTypes, kWeightVector, kBlend,
  kForceBoldThreshold, kXUID = 69, kCopyright = 80, kPut = 81, kClosefile = 87, kParaTypeSeac = 88, kFSType = 89,
};

// Room for every master's values of the largest private array.
constexpr int32_t kArrayRoom = 16 * kMasterCapacity;

// A negative count sorts nothing.
void SortAscending(int32_t* values, int32_t count) { std::sort(values, values + std::max(count, 0)); }

// A real of the file where a whole number is kept: truncated, held within the 32-bit range.
int32_t WholeNumber(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

}  // namespace

// Reads one of the blue or stem snap arrays. With blend set the values may be nested, one inner
// array per entry with a number for each master; a flat array fills the first master only. The
// count is stored once for all masters. An unreadable array is skipped up to its def.
bool T1READER::ReadMasterArray(FONT& font, int32_t id, bool blend) {
  int32_t values[kArrayRoom];
  uint16_t counts[16];
  const int32_t k = blend ? masters_ : 1;
  struct Target {
    int32_t MASTERINFO::*array;
    int32_t size;
    int32_t FONTINFO::*count;
  };
  auto target = [&](int32_t which) -> Target {
    switch (which) {
      case kBlueValues: return {nullptr, 14, &FONTINFO::blueValuesCount};
      case kOtherBlues: return {nullptr, 10, &FONTINFO::otherBluesCount};
      case kFamilyBlues: return {nullptr, 14, &FONTINFO::familyBluesCount};
      case kFamilyOtherBlues: return {nullptr, 10, &FONTINFO::familyOtherBluesCount};
      case kStemSnapH: return {nullptr, 12, &FONTINFO::stemSnapHCount};
      default: return {nullptr, 12, &FONTINFO::stemSnapVCount};
    }
  };
  auto arrayOf = [&](MASTERINFO& mi, int32_t which) -> int32_t* {
    switch (which) {
      case kBlueValues: return mi.blueValues;
      case kOtherBlues: return mi.otherBlues;
      case kFamilyBlues: return mi.familyBlues;
      case kFamilyOtherBlues: return mi.familyOtherBlues;
      case kStemSnapH: return mi.stemSnapH;
      default: return mi.stemSnapV;
    }
  };
  if (!ReadIntArray(values, kArrayRoom, counts)) return SkipToDef();
  // counts[0] is the outer length and counts[1] the inner one, 0 for a flat array. Any inner
  // length but the master count would put values into the wrong master.
  if (blend && counts[1] != 0 && counts[1] != k) {
    result_ = kT1MasterArray;
    return false;
  }
  const bool perMaster = blend && counts[1] != 0;
  const Target t = target(id);
  // Entries beyond the field's room are dropped: a BlueValues array of 16 keeps 14.
  const int32_t n = std::min<int32_t>(counts[0], t.size);
  font.info.*t.count = n;
  for (int32_t m = 0; m < (perMaster ? k : 1) && m < kMasterCapacity; ++m) {
    int32_t* out = arrayOf(font.masterInfo[m], id);
    for (int32_t i = 0; i < n; ++i) {
      // For [[-15 -12] [0 0]] and two masters, entry 0 of master 1 is at 0 * 2 + 1, which is -12.
      const int32_t at = perMaster ? i * k + m : i;
      out[i] = at < kArrayRoom ? values[at] : 0;
    }
  }
  return SkipToDef();
}

// Starts behind the array keyword, which ReadFont has consumed, and takes "dup code /name" entries
// until "def". Tokens between them, such as the loop that presets .notdef and the closing put, are
// passed over.
bool T1READER::ReadEncoding(FONT& font) {
  if (!font.encoding) font.encoding = std::make_unique<ENCODING>();
  ENCODING& enc = *font.encoding;
  enc.Clear();
  char* t = token_.get();
  for (;;) {
    while (NextToken(t) && !plat::EqualNoCase(t, "dup") && std::strcmp(t, "def") != 0) {
    }
    if (atEnd_ || std::strcmp(t, "def") == 0) break;
    const int32_t code = ReadInt();
    if (!NextToken(t)) break;
    const char* name = t[0] == '/' ? t + 1 : t;
    // A code past 255 fails the font, while a negative one is ignored. A name seen before keeps
    // its first code.
    if (code >= 256) {
      result_ = kT1EncodingCode;
      break;
    }
    if (code >= 0 && !enc.ContainsName(name)) enc.SetName(code, name);
  }
  if (!result_) {
    if (!font.savedEncoding) font.savedEncoding = std::make_unique<ENCODING>();
    font.encodingMode = 0;
  }
  // Gaps are filled and the Unicodes rebuilt before the copy, so savedEncoding holds the finished
  // table.
  enc.FillMissingNames();
  enc.RebuildUnicodes();
  if (!result_) font.savedEncoding->CopyFrom(&enc);
  return !atEnd_ && !result_;
}

// Reads entries of the form dup, number, length, token, bytes, token. lenIV_ must be known by now,
// as the data is decrypted here and not when a charstring calls it. A false return makes ReadFont
// fail.
bool T1READER::ReadSubrs() {
  // The array's size is a claim of the file: the entries end where the array is closed, and
  // their room grows as they are read.
  ReadInt();
  if (!SkipTo("array")) return false;
  // The first array wins: a later one is still parsed, to get past its binary data, but not
  // stored.
  const bool keep = !subrsRead_;
  subrsRead_ = true;
  char* t = token_.get();
  while (!result_) {
    if (!NextToken(t)) return false;
    if (std::strcmp(t, "dup") == 0) {
      const int32_t number = ReadInt();
      const int32_t length = ReadInt();
      if (length < 0 || length > BytesLeft()) return false;
      if (!NextToken(t)) return false;
      std::vector<uint8_t> data(static_cast<size_t>(length));
      if (!ReadBytes(data.data(), length)) return false;
      if (lenIV_ >= 0) {
        // The key starts afresh for each subroutine, because each is encrypted on its own.
        uint16_t key = kCharstringKey;
        Decrypt(data.data(), length, key);
      }
      // The token behind the data, such as NP or noaccess; a put after noaccess comes round as the
      // loop's next token.
      if (!NextToken(t)) return false;
      if (keep) AddSubr(number, std::move(data));
      continue;
    }
    if (t[0] == '%') continue;
    if (plat::EqualNoCase(t, "ND") || plat::EqualNoCase(t, "|-")) break;
    // "noaccess def", "readonly def", or the next keyword when nothing closes the array.
    const int32_t id = LookupKeyword(t);
    // A put belongs to the entry before. Another keyword is meant for ReadFont, so it goes back to
    // be read again there.
    if (id != 0 && id != kPut) {
      UngetToken(t);
      break;
    }
  }
  return true;
}

// Runs once the file is read. SetDefaults writes ttInfo, so the box and the embedding type that
// ReadFont kept aside go in after it.
void T1READER::FinishFont(FONT& font) {
  const int32_t upm = font.info.unitsPerEm ? font.info.unitsPerEm : 1000;
  font.ttInfo.FreeData();
  font.ttInfo.SetDefaults(upm);
  // What the font dictionary said outlives the defaults.
  if (bboxGiven_) {
    font.ttInfo.ascenderCopy = ascender_;
    font.ttInfo.descenderCopy = descender_;
  }
  if (fsType_ >= 0) font.ttInfo.embeddingType = fsType_;
  font.info.UpdateStyleFlags();
  TrueTypeNow(font.ttInfo.creationTime);
  const int32_t k = std::min(masters_, kMasterCapacity);
  for (int32_t m = 0; m < k; ++m) {
    MASTERINFO& mi = font.masterInfo[m];
    SortAscending(mi.blueValues, font.info.BlueValuesCount());
    SortAscending(mi.otherBlues, font.info.OtherBluesCount());
    SortAscending(mi.familyBlues, font.info.FamilyBluesCount());
    SortAscending(mi.familyOtherBlues, font.info.FamilyOtherBluesCount());
  }
  // Merges a standard width into its snap list so that it stands first and is not repeated: snaps
  // 30 50 80 with a standard of 50 become 50 30 80, and with 60 they become 60 30 50 80.
  auto stems = [&](int32_t MASTERINFO::*std, int32_t(MASTERINFO::*snap)[12], int32_t FONTINFO::*count,
                   bool given, const int32_t* stdValues, GROWARRAY<FONTSTEM>& out, const char* format) {
    int32_t n = std::clamp(font.info.*count, 0, FONTINFO::kMaxStemSnaps);
    for (int32_t m = 0; m < k; ++m) SortAscending(font.masterInfo[m].*snap, n);
    if (given) {
      for (int32_t m = 0; m < k; ++m) font.masterInfo[m].*std = stdValues[m];
      int32_t found = -1;
      for (int32_t i = 0; i < n && found < 0; ++i) {
        bool all = true;
        // The standard width counts as listed only if one index holds it in every master. The
        // count is shared, so an entry has to leave all the lists or none.
        for (int32_t m = 0; m < k; ++m) all = all && (font.masterInfo[m].*snap)[i] == stdValues[m];
        if (all) found = i;
      }
      for (int32_t m = 0; m < k; ++m) {
        int32_t* list = font.masterInfo[m].*snap;
        int32_t count = n;
        if (found >= 0) {
          std::memmove(list + found, list + found + 1, sizeof(int32_t) * static_cast<size_t>(count - found - 1));
          --count;
        }
        // The standard width goes first; a full list loses its last entry.
        count = std::min(count, FONTINFO::kMaxStemSnaps - 1);
        std::memmove(list + 1, list, sizeof(int32_t) * static_cast<size_t>(count));
        list[0] = stdValues[m];
      }
      // The length the lists above now have: three snaps without a match give 3 + 1 = 4, with a
      // match 2 + 1 = 3, and a full list stays full.
      n = std::min(n - (found >= 0 ? 1 : 0), FONTINFO::kMaxStemSnaps - 1) + 1;
      font.info.*count = n;
    }
    // These stems come from the first master, whose width also goes into the name, as in "Y: 50".
    for (int32_t i = 0; i < n; ++i) {
      const int32_t width = (font.masterInfo[0].*snap)[i];
      FONTSTEM stem(width, upm);
      std::snprintf(stem.name, sizeof stem.name, format, width);
      out.Append(&stem, 1);
    }
  };
  stems(&MASTERINFO::stemWidthH, &MASTERINFO::stemSnapH, &FONTINFO::stemSnapHCount, stdHWGiven_, stdHW_,
        font.ttInfo.hStems, "Y: %d");
  stems(&MASTERINFO::stemWidthV, &MASTERINFO::stemSnapV, &FONTINFO::stemSnapVCount, stdVWGiven_, stdVW_,
        font.ttInfo.vStems, "X: %d");
}

// Anything but a lone bracket, the end of the file included, sets an error that ends ReadFont's
// loop.
bool T1READER::OpenBracket() {
  char* t = token_.get();
  if (NextToken(t) && t[0] == '[' && !t[1]) return true;
  result_ = kT1BracketExpected;
  return false;
}

// Returns 1 for a font read whole, otherwise 0. A font made here is deleted again on failure and
// the slot set back to null; one passed in stays with the caller, holding what was read so far.
int32_t T1READER::ReadFont(FONT** fontSlot, T1PROGRESS progress, int32_t flags) {
  if (!fontSlot) return 0;
  const bool created = *fontSlot == nullptr;
  if (created) *fontSlot = new FONT(1);
  FONT& font = **fontSlot;
  auto fail = [&]() {
    if (created) {
      delete *fontSlot;
      *fontSlot = nullptr;
    }
    return 0;
  };
  if (atEnd_) return fail();
  if (progress) {
    int32_t record[2] = {0, static_cast<int32_t>(length_)};
    progress(2, record);
  }
  progress_ = progress;
  font.info.classification[0] = 2;
  bool inPrivate = false, blend = false;
  char* t = token_.get();
  double weightVector[kMasterCapacity] = {};
  int32_t weightCount = 0;
  for (;;) {
    if (!NextToken(t)) {
      if (result_ == kT1Done) break;
      return fail();
    }
    // Procedure bodies are stepped over, since a name inside braces is code and not an entry. A
    // stray closing brace is ignored, so the depth cannot go below 0.
    if (t[0] == '{' && !t[1]) {
      ++braceDepth_;
      continue;
    }
    if (t[0] == '}' && !t[1]) {
      if (braceDepth_) --braceDepth_;
      continue;
    }
    if (braceDepth_ != 0) continue;
    if (plat::EqualNoCase(t, "cleartomark")) break;
    const int32_t id = LookupKeyword(t);
    // Comments are dropped unless their token is itself a keyword.
    if (t[0] == '%' && id == 0) continue;
    // The caller can refuse multiple master fonts by flag; the first of these keywords then ends
    // the read.
    const bool multipleMaster =
        id == kBlendDesignPositions || id == kBlendDesignMap || id == kBlendAxisTypes || id == kBlend;
    if (multipleMaster && (flags & kT1RefuseMultipleMaster)) {
      result_ = kT1MultipleMasterRefused;
      break;
    }
    switch (id) {
      // Counts only in the decrypted part. The same word in the clear text must not set inPrivate,
      // which decides how a Blend dictionary is read.
      case kPrivate:
        if (decrypting_) {
          inPrivate = true;
          SkipTo("begin");
        }
        break;
      // Ends both states, so that arrays after it are read as those of a single master again.
      case kFontInfo:
        blend = inPrivate = false;
        SkipTo("begin");
        break;
      case kCharStrings:
        if (!ReadCharStrings(font)) return fail();
        break;
      case kFontMatrix: {
        double v[6] = {};
        uint16_t counts[16];
        if (ReadRealArray(v, 6, counts)) {
          std::copy(v, v + 6, font.masterInfo[0].fontMatrix);
          // v[3] is the vertical scale: 0.001 gives 1 / 0.001 = 1000 units. A zero cannot be
          // divided by and an em outside 1 to 65535 does not fit the field, so both leave the
          // units unchanged.
          if (v[3] != 0) {
            const double em = 1.0 / v[3];
            const double whole = std::nearbyint(em);
            // 0.000488281 is 1/2048 as written, not a 2049-unit em.
            const double units = std::fabs(em - whole) <= 0.01 ? whole : std::ceil(em);
            if (units >= 1 && units <= 65535) font.info.unitsPerEm = static_cast<uint16_t>(units);
          }
          // Degrees rounded up to hundredths: v[2] = 0.000212 gives atan(0.212) = 0.20891 radians
          // or 1196.95 hundredths, so 11.97.
          font.info.slantValue = v[2] == 0 ? 0 : std::ceil(std::atan(1000 * v[2]) * 5729.5779513082325) * 0.01;
        }
        SkipTo("def");
        break;
      }
      case kEncoding: {
        std::string first;
        if (!NextToken(t)) break;
        // The second token tells the two forms apart: "StandardEncoding def" names a known
        // encoding, "256 array" opens a list. The first is copied because the second overwrites
        // the buffer.
        first = t;
        if (!NextToken(t)) break;
        if (std::strcmp(t, "def") == 0) {
          font.SetEncodingByName(first[0] == '/' ? first.c_str() + 1 : first.c_str());
        } else {
          ReadEncoding(font);
        }
        break;
      }
      case kBlueValues: case kOtherBlues: case kFamilyBlues: case kFamilyOtherBlues:
      case kStemSnapH: case kStemSnapV:
        ReadMasterArray(font, id, blend);
        break;
      // Single values, so the blended form is one flat array with a number per master. A nested
      // array or another length is an error; an empty one changes nothing.
      case kBlueScale: case kBlueShift: case kBlueFuzz: {
        if (blend) {
          double v[kMasterCapacity] = {};
          uint16_t counts[16];
          if (ReadRealArray(v, kMasterCapacity, counts)) {
            if ((counts[0] != 0 && counts[0] != masters_) || counts[1] != 0) {
              result_ = kT1MasterArray;
              break;
            }
            for (int32_t m = 0; m < std::min<int32_t>(counts[0], kMasterCapacity); ++m) {
              MASTERINFO& mi = font.masterInfo[m];
              if (id == kBlueScale) mi.blueScale = v[m];
              else if (id == kBlueShift)
                mi.blueShift = WholeNumber(v[m]);
              else
                mi.blueFuzz = WholeNumber(v[m]);
            }
          }
        } else {
          MASTERINFO& mi = font.masterInfo[0];
          if (id == kBlueScale) mi.blueScale = ReadReal();
          else if (id == kBlueShift) mi.blueShift = ReadInt();
          else mi.blueFuzz = ReadInt();
        }
        SkipToDef();
        break;
      }
      case kStdHW: case kStdVW: {
        int32_t v[kMasterCapacity * 2] = {};
        uint16_t counts[16];
        if (ReadIntArray(v, kMasterCapacity * 2, counts)) {
          // Held in the reader until FinishFont, because the snap array it is merged with may come
          // later. With blend set, [[60 90]] gives 60 to master 0 and 90 to master 1; [68] gives
          // 68 to every master.
          int32_t* out = id == kStdHW ? stdHW_ : stdVW_;
          const bool perMaster = blend && counts[1] != 0;
          for (int32_t m = 0; m < kMasterCapacity; ++m) out[m] = perMaster && m < counts[1] ? v[m] : v[0];
          (id == kStdHW ? stdHWGiven_ : stdVWGiven_) = true;
        }
        SkipToDef();
        break;
      }
      case kForceBold:
        if (blend) {
          // One boolean is read per master, so the tokens stay in step, but stored only where
          // masterInfo has room.
          if (NextToken(t) && t[0] == '[')
            for (int32_t m = 0; m < masters_ && !result_; ++m) {
              const int32_t v = ReadBool();
              if (m < kMasterCapacity) font.masterInfo[m].forceBold = v;
            }
        } else {
          font.masterInfo[0].forceBold = ReadBool();
        }
        SkipToDef();
        break;
      case kLenIV:
        // ReadSubrs and ReadCharStrings decrypt with this as they read, so it has to come before
        // them in the file. -1 means their data is not encrypted.
        lenIV_ = ReadInt();
        if (lenIV_ < -1 || lenIV_ > kMaxLenIV) {
          result_ = kT1LenIVRange;
          break;
        }
        SkipToDef();
        break;
      // These values are not kept; skipping to the definition's end stops their tokens from being
      // taken for keywords.
      case kLanguageGroup: case kRndStemUp: case kMinFeature: case kPassword: case kExpansionFactor: case kErode:
        SkipToDef();
        break;
      case kUniqueID:
        font.info.uniqueId = ReadInt();
        SkipTo("def");
        break;
      // The PostScript procedures are not run: CallOtherSubr does the work of those it knows by
      // number.
      case kOtherSubrs:
        SkipArray();
        break;
      case kSubrs:
        if (!ReadSubrs()) return fail();
        break;
      case kRD: case kRDAlt:
        rdStyle_ = id == kRDAlt;
        SkipTo("def");
        break;
      // Notes which spelling the font defines. ReadSubrs accepts both as the end of its array,
      // whatever is set here.
      case kND: case kNDAlt:
        ndStyle_ = id == kNDAlt;
        ndName_ = ndStyle_ ? "|-" : "ND";
        SkipTo("def");
        break;
      case kNP: case kNPAlt:
        npStyle_ = id == kNPAlt;
        SkipTo("def");
        break;
      case kFontBBox: {
        int32_t v[4] = {};
        uint16_t counts[16];
        if (ReadIntArray(v, 4, counts)) {
          // The box is left, bottom, right, top. The descender is kept as a depth: a bottom of
          // -218 gives 218, one above the baseline 0. Negating in 64 bits holds even for the
          // lowest 32-bit value.
          ascender_ = static_cast<int16_t>(v[3]);
          descender_ = static_cast<int16_t>(v[1] > 0 ? 0 : -int64_t{v[1]});
          bboxGiven_ = true;
        }
        SkipToDef();
        break;
      }
      case kVersion: {
        const std::string s = ReadString();
        AssignString(&font.info.version, s.c_str());
        // Text before the first digit is passed over. "001.005" gives major 1 and minor 5; without
        // a dot the minor is 0, and without a digit both fields stay as they were.
        const char* digit = std::strpbrk(s.c_str(), "0123456789");
        unsigned short major = 0, minor = 0;
        if (digit && std::sscanf(digit, "%hu.%hu", &major, &minor) >= 1) {
          font.info.versionMajor = major;
          font.info.versionMinor = minor;
        }
        SkipTo("def");
        break;
      }
      case kItalicAngle:
        font.info.italicAngle = ReadReal();
        SkipTo("def");
        break;
      case kNotice:
        AssignString(&font.info.copyright, ReadString().c_str());
        font.info.ParseCopyright();
        SkipTo("def");
        break;
      case kFullName:
        AssignString(&font.info.fullName, ReadString().c_str());
        SkipTo("def");
        break;
      case kFamilyName: {
        const std::string s = ReadString();
        AssignString(&font.info.familyName, s.c_str());
        SkipTo("def");
        break;
      }
      case kWeight: {
        const std::string s = ReadString();
        AssignString(&font.info.weightName, s.c_str());
        font.info.weightClass = WeightValueFromName(s.c_str());
        SkipTo("def");
        break;
      }
      case kIsFixedPitch:
        font.info.isFixedPitch = ReadBool();
        if (font.info.isFixedPitch) font.info.classification[3] = 9;
        SkipTo("def");
        break;
      case kUnderlinePosition:
        font.info.underlinePosition = static_cast<int16_t>(ReadInt());
        SkipTo("def");
        break;
      case kUnderlineThickness:
        font.info.underlineThickness = static_cast<int16_t>(ReadInt());
        SkipTo("def");
        break;
      case kPaintType:
        SkipTo("def");
        break;
      case kFontName:
        // A token without the slash is no literal name, and the font then keeps the name it had.
        if (NextToken(t) && t[0] == '/') AssignString(&font.info.fontName, t + 1);
        SkipTo("def");
        break;
      case kEexec:
        StartEexec();
        break;
      case kBlendDesignPositions: {
        double v[kMasterCapacity * MMDESIGN::kMaxAxes] = {};
        uint16_t counts[16];
        int32_t numbers = 0;
        if (!ReadRealArray(v, kMasterCapacity * MMDESIGN::kMaxAxes, counts, &numbers)) break;
        // The rows are read as packed: they must be rows of one length, no longer than the axes kept.
        if (counts[1] > MMDESIGN::kMaxAxes || counts[2] != 0 || numbers != counts[0] * counts[1]) {
          result_ = kT1DesignPosition;
          return fail();
        }
        // Rows are masters and columns are axes: [[0 0] [1 0] [0 1] [1 1]] means 4 masters on 2
        // axes, and coordinate j of master i is v[i * 2 + j].
        const int32_t masters = std::clamp<int32_t>(counts[0], 1, kMasterCapacity);
        const int32_t axes = counts[1];
        // Master positions must be whole numbers; a 0.5 refuses the font.
        for (int32_t i = 0; i < masters * axes; ++i)
          if (v[i] != std::floor(v[i])) {
            result_ = kT1DesignPosition;
            return fail();
          }
        MMDESIGN& d = *font.design;
        d.masterCount = masters;
        // Axes that BlendAxisTypes has already named are kept; missing ones start with an empty
        // name.
        for (int32_t a = d.axisCount; a < axes; ++a)
          if (!d.axes[a]) d.axes[a] = std::make_unique<MMAXIS>("");
        d.axisCount = axes;
        // Per-master arrays are measured against this number from here on, so the positions have
        // to come before them in the file.
        masters_ = masters;
        for (int32_t i = 0; i < masters; ++i)
          for (int32_t j = 0; j < axes; ++j) d.masters[i].coordinates[j] = v[i * axes + j];
        SkipTo("def");
        break;
      }
      case kBlendDesignMap: {
        if (!OpenBracket()) break;
        MMDESIGN& d = *font.design;
        // The map holds one array of pairs per axis, so an earlier keyword must have given the
        // number of axes.
        if (d.axisCount == 0) {
          result_ = kT1DesignMapWithoutAxes;
          break;
        }
        for (int32_t a = 0; a < d.axisCount && !result_; ++a) {
          double v[MMDESIGN::kMaxDesignPoints * 2] = {};
          uint16_t counts[16];
          if (!ReadRealArray(v, MMDESIGN::kMaxDesignPoints * 2, counts)) break;
          // An axis is a list of pairs: [[100 0] [900 1]] gives counts of 2 and 2 and the points
          // (100, 0) and (900, 1). Points past the room for them are dropped.
          if (counts[1] != 2) {
            result_ = kT1DesignMapPairs;
            break;
          }
          DESIGNPOINT points[MMDESIGN::kMaxDesignPoints];
          const int32_t n = std::min<int32_t>(counts[0], MMDESIGN::kMaxDesignPoints);
          for (int32_t i = 0; i < n; ++i) points[i] = {v[2 * i], v[2 * i + 1]};
          d.SetDesignMap(a, points, n);
        }
        if (!result_) SkipTo("def");
        break;
      }
      case kBlendAxisTypes: {
        if (!OpenBracket()) break;
        MMDESIGN& d = *font.design;
        int32_t axis = 0;
        while (NextToken(t) && t[0] != ']') {
          // Names past the last possible axis are read and dropped, so the loop still reaches the
          // closing bracket.
          if (t[0] != '/' || axis >= MMDESIGN::kMaxAxes) continue;
          if (!d.axes[axis]) d.axes[axis] = std::make_unique<MMAXIS>(t + 1);
          else std::snprintf(d.axes[axis]->name, sizeof d.axes[axis]->name, "%s", t + 1);
          if (plat::EqualNoCase(t + 1, "width")) AssignString(&font.info.widthName, WidthNameFromIndex(0));
          if (plat::EqualNoCase(t + 1, "weight")) AssignString(&font.info.weightName, WeightNameFromValue(0));
          ++axis;
        }
        // Raised but not lowered, since the design positions may have given more axes than are
        // named here.
        if (axis > d.axisCount) d.axisCount = axis;
        SkipTo("def");
        break;
      }
      // Kept aside in a local until the loop is over, when masters_ is final and the font's
      // weights can be sized.
      case kWeightVector: {
        uint16_t counts[16];
        if (ReadRealArray(weightVector, kMasterCapacity, counts)) weightCount = std::min<int32_t>(counts[0], kMasterCapacity);
        SkipTo("def");
        break;
      }
      // Inside Private this dictionary holds per-master arrays, so the loop goes on through its
      // entries with blend set. Elsewhere its contents are skipped up to its end and def.
      case kBlend:
        if (inPrivate) {
          blend = true;
          SkipTo("begin");
        } else {
          SkipTo("begin");
          if (!atEnd_ && !result_) {
            SkipTo("end");
            SkipTo("def");
          }
        }
        break;
      case kForceBoldThreshold:
        font.forceBoldThreshold = ReadReal();
        SkipToDef();
        break;
      // Read just to get past the array; the numbers are not kept.
      case kXUID: {
        int32_t v[16];
        uint16_t counts[16];
        ReadIntArray(v, 16, counts);
        SkipTo("def");
        break;
      }
      case kCopyright:
        AssignString(&font.info.notice, ReadString().c_str());
        SkipTo("def");
        break;
      case kClosefile:
        if (plain_) decrypting_ = hex_ = false;
        break;
      case kParaTypeSeac:
        // Makes ComposeSeacGlyphs take seac codes as glyph indices and place the parts by another
        // rule.
        paraTypeSeac_ = ReadBool() != 0;
        SkipTo("def");
        break;
      case kFSType: {
        // Of the bits 8, 4 and 2 the highest one set is kept alone: 12 becomes 8 and 6 becomes 4.
        // Values without them pass unchanged. FinishFont takes a negative fsType_ as not given.
        int32_t v = ReadInt();
        if (v & 8) v = 8;
        else if (v & 4) v = 4;
        else if (v & 2) v = 2;
        fsType_ = v;
        SkipTo("def");
        break;
      }
      default:
        break;
    }
    // Leaves the loop on errors and on kT1Done alike, so entries behind a complete CharStrings
    // dictionary are not read; the test after the loop tells the two apart.
    if (result_) break;
    if (atEnd_) break;
  }
  // Without its charstrings read whole there is no font, however the file ended.
  if (result_ != kT1Done) return fail();

  MMDESIGN& d = *font.design;
  // Master numbers count from 1, while the array counts from 0.
  if (masters_ <= 1) {
    d.masterCount = 1;
  } else {
    for (int32_t i = 0; i < masters_; ++i) {
      d.MakeMasterName(i);
      d.masters[i].number = i + 1;
    }
  }
  FinishFont(font);
  if (weightCount > 0) {
    // Sized for the larger of the two, so a vector shorter than the master count still leaves an
    // entry for each master.
    font.info.weights.Init(std::max(weightCount, masters_));
    for (int32_t m = 0; m < weightCount; ++m) font.info.weights.x[m] = weightVector[m];
    font.CopyInstanceWeights();
  }
  ComposeSeacGlyphs(font);
  AssignString(&font.filePath, path_.empty() ? nullptr : path_.c_str());
  return 1;
}

// Finds the font's name without building a font; 1 means found. The first token must begin with
// the PostScript header, in any case of letters. A name of size bytes or more fills out to its end
// with no closing zero, so callers must not count on one.
int32_t T1READER::ReadFontName(char* out, int32_t size) {
  char* t = token_.get();
  if (!NextToken(t) || !plat::EqualNoCase(std::string_view(t, std::min<size_t>(std::strlen(t), 10)), "%!PS-Adobe"))
    return 0;
  std::string name;
  int32_t depth = 0;
  while (!result_ && NextToken(t)) {
    if (t[0] == '{' && !t[1]) ++depth;
    else if (t[0] == '}' && !t[1]) --depth;
    if (depth != 0 || t[0] == '%') continue;
    if (!std::strcmp(t, "/FontInfo")) {
      SkipTo("begin");
    } else if (!std::strcmp(t, "/FontName") || !std::strcmp(t, "/CIDFontName")) {
      // Drops the first character, the slash of the literal name.
      if (NextToken(t) && t[0]) name = t + 1;
      SkipTo("def");
      break;
    } else if (!std::strcmp(t, "/Private") || !std::strcmp(t, "/CharStrings") || !std::strcmp(t, "/OtherSubrs") ||
               !std::strcmp(t, "/FDArray")) {
      // Reaching one of these dictionaries ends the search, which keeps the scan from running on
      // into the font's bulk data.
      break;
    }
  }
  if (name.empty() || size <= 0) return 0;
  const size_t n = std::min(name.size(), static_cast<size_t>(size));
  std::memcpy(out, name.data(), n);
  if (n < static_cast<size_t>(size)) out[n] = 0;
  return 1;
}
