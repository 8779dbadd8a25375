/*
 * Turns a keyed record stream into an outline font, or walks it for a single answer such as a name
 * or a glyph count. ReadHeader seeks to the first record; from there ReadKey takes a head and its
 * payload must be read or skipped in full, or the next head is read from the wrong place. Block
 * readers for glyphs, encodings and kerning consume records up to their own closing key, then hand
 * control back to the loop in ReadFont. They share the file position, payload_, the coded_ view of
 * it, and error, which once set makes later reads fail.
 */
#include "fontfiles/kgx/kgx_reader.h"

#include "engine/core/coded_counts.h"
#include "engine/outline/contour.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "foundation/errors.h"
#include "foundation/ttf_file.h"
#include "fontfiles/kgx/kgx_format.h"
#include "fontfiles/kgx/kgx_old_form.h"
#include "outlinefont/tables/encoding.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/font_prefs.h"
#include "outlinefont/records/mm_design.h"
#include "platform/core/file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

using namespace kgx;

namespace {

// Starting capacity in bytes for payload_, not a limit: a longer record makes the vector grow.
constexpr int32_t kInitialBuffer = 30000;


// The casts restore the sign that the little-endian read drops: bytes FE FF give 65534, which
// becomes -2.
int16_t Int16At(const uint8_t* p) { return static_cast<int16_t>(GetLE(p, 2)); }
int32_t Int32At(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(GetLE(p, 4))); }

// Node kinds a stored node buffer may hold.
bool KnownNodeKind(uint8_t kind) {
  return kind == NODE_MOVE || kind == NODE_LINE || kind == NODE_CURVE || kind == NODE_OFFCURVE ||
         kind == NODE_OFFCURVE_START;
}


// A staged glyph keeps the one master it was made with: its metrics, hints and guides are
// sized for one, and the records after the nodes are read with that count.
bool LoadOneMasterNodes(GLYPH* g, CODEDBUFFER& b) { return g->LoadNodes(b) && g->Masters() == 1; }

}  // namespace

// Here the reader owns the file through owned_, while file_ is the plain pointer that the other
// methods use, so they need not know who owns it.
KGX_READER::KGX_READER(const std::string& path) : path_(path) {
  owned_ = std::make_unique<TTF_FILE_BUFFERED>(path, plat::RtOpen::kReadOnly | plat::RtOpen::kBinary);
  file_ = owned_.get();
  fileLength_ = file_->Length();
  payload_.reserve(kInitialBuffer);
}

// A null file is accepted: the length is then 0, Ok() is false and ReadHeader refuses. owned_
// stays empty, so destroying the reader leaves the caller's object alone.
KGX_READER::KGX_READER(TTF_FILE* file) : file_(file) {
  fileLength_ = file_ ? file_->Length() : 0;
  payload_.reserve(kInitialBuffer);
}

// coded_ may still refer to memory that payload_ owns, so it lets go before the two members are
// destroyed.
KGX_READER::~KGX_READER() { coded_.Reset(); }

bool KGX_READER::Ok() const { return file_ && file_->Ok() && error == 0; }

// The result speaks for the whole session: it is false if an earlier step set error, even when
// closing itself succeeds.
bool KGX_READER::Close() {
  if (file_) file_->Close();
  return Ok();
}

// Keeps the first error, so a kReadError set by ReadRaw survives when a caller refuses the record
// afterwards. Returning false lets callers write "return Refuse()" or "x || Refuse()".
bool KGX_READER::Refuse() {
  if (error == 0) error = ErrCode::kBadFormat;
  return false;
}

bool KGX_READER::ReadHeader() { return ReadHeaderOf(false); }

bool KGX_READER::ReadHeaderOf(bool older) {
  if (!file_) return Refuse();
  // The length is taken again because the bounds checks in ReadRaw, ReadKey and Skip all rest on
  // it.
  fileLength_ = file_->Length();
  file_->Seek(0, TTF_FILE::kSeekSet);
  uint8_t header[kHeaderSize];
  if (!ReadRaw(header, kHeaderSize)) return false;
  if (older) {
    // The older header differs in its magic and in bytes 4 and 5, which must be 10 and 13, and it
    // admits two values in byte 6, 0 and 1, where the newer one demands exactly kVersion.
    if (GetLE(header, 4) != kOldMagic || header[4] != 10 || header[5] != 13 || header[6] >= 2) return Refuse();
    oldHeaderValue = static_cast<uint32_t>(GetLE(header + 12, 4));
  } else if (GetLE(header, 4) != kMagic || header[4] != '1' || header[5] != '0' || header[6] != kVersion) {
    return Refuse();
  }
  // The records need not follow the header directly: bytes 8 to 11 give the offset of the first
  // one, which may be at most the file length.
  const uint32_t first = static_cast<uint32_t>(GetLE(header + 8, 4));
  if (first > fileLength_) return Refuse();
  file_->Seek(static_cast<int32_t>(first), TTF_FILE::kSeekSet);
  return Ok();
}

// Checks the remaining bytes before reading, so a request past the end is a format error while a
// short read inside the file is a read error. A length of zero or less succeeds without touching
// destination, but only while Ok() holds.
bool KGX_READER::ReadRaw(void* destination, int32_t n) {
  if (!Ok()) return false;
  if (n <= 0) return true;
  if (n > fileLength_ - file_->Tell()) return Refuse();
  if (file_->Read(destination, n) != n) {
    error = ErrCode::kReadError;
    return false;
  }
  return true;
}

// A head is two bytes of key and two of length. When the key carries kLongHead, two more bytes
// hold the upper half of the length: low 0x0010 with high 0x0001 gives 0x10010, or 65552. The
// outputs are written only on success.
bool KGX_READER::ReadKey(uint16_t* key, int32_t* length) {
  // A file that ends before its closing records is cut short, not finished.
  uint8_t head[4];
  if (!ReadRaw(head, 4)) return false;
  uint16_t k = static_cast<uint16_t>(GetLE(head, 2));
  uint32_t n = static_cast<uint32_t>(GetLE(head + 2, 2));
  if (k & kLongHead) {
    uint8_t high[2];
    if (!ReadRaw(high, 2)) return false;
    // The top bit is dropped so that callers compare the plain key, whichever form of head was
    // stored.
    k &= 0x7FFF;
    n |= static_cast<uint32_t>(GetLE(high, 2)) << 16;
  }
  // Callers size buffers by this length straight away, so it is held to what the file has left
  // before it leaves this method.
  if (n > static_cast<uint64_t>(fileLength_ - file_->Tell())) return Refuse();
  *key = k;
  *length = static_cast<int32_t>(n);
  return true;
}

// The range is checked first because a seek beyond the end could otherwise go unnoticed until the
// next read.
bool KGX_READER::Skip(int32_t length) {
  if (!Ok()) return false;
  if (length < 0 || length > fileLength_ - file_->Tell()) return Refuse();
  file_->Seek(file_->Tell() + length, TTF_FILE::kSeekSet);
  return Ok();
}

// The old text is released before anything is read, so a failed read does not leave the previous
// one in place. The new text ends at its first zero byte, since it is copied through c_str().
bool KGX_READER::ReadString(char** out, int32_t n) {
  FreeString(out);
  if (n <= 0) return Ok();
  std::string text(static_cast<size_t>(n), '\0');
  if (!ReadRaw(text.data(), n)) return false;
  *out = DupString(text.c_str());
  return true;
}

// The payload of the matching record is skipped too, so the next ReadKey sees the record after it.
// Closing keys do not stop the search; it ends without a match when ReadKey fails at the end of
// the file.
bool KGX_READER::FindKey(uint16_t key, int32_t* length) {
  for (;;) {
    uint16_t k;
    int32_t n;
    if (!ReadKey(&k, &n) || !Skip(n)) return false;
    if (k == key) {
      *length = n;
      return true;
    }
  }
}

// The returned buffer reads directly from payload_, so it is good only until payload_ is next
// resized or refilled. On failure it is attached with length 0 and ok is false; callers must look
// at ok before they trust what they decode.
CODEDBUFFER& KGX_READER::ReadCoded(int32_t length, bool* ok) {
  payload_.resize(static_cast<size_t>(std::max(length, 0)));
  *ok = ReadRaw(payload_.data(), length);
  coded_.Reset();  // Attach would free the block it reads
  coded_.Attach(payload_.data(), *ok ? length : 0);
  return coded_;
}

// A staged glyph is counted at its opening record, and the records inside it are then walked like
// others. Second-font glyphs and empty slots are not counted. On failure count holds the number
// found so far.
bool KGX_READER::CountGlyphs(int32_t* count) {
  *count = 0;
  if (!ReadHeader()) return false;
  for (;;) {
    uint16_t k;
    int32_t n;
    if (!ReadKey(&k, &n)) return false;
    if (k == kFileClose || k == kFontClose) return true;
    if (k == kStagedGlyph || k == kGlyphRecord) ++*count;
    if (!Skip(n)) return false;
  }
}

bool KGX_READER::GetFontName(char* buffer, int32_t size) {
  if (!ReadHeader()) return false;
  std::string name;
  for (;;) {
    uint16_t k;
    int32_t n;
    if (!ReadKey(&k, &n)) return false;
    if (k == kFileClose || k == kFontClose || k == kInfoClose) break;
    // A later record of this key replaces the name from an earlier one. At most 1023 bytes are
    // kept and the rest is skipped: with n = 1500, 1023 are read and 477 passed over.
    if (k == 1026) {
      const int32_t kept = std::min(n, 1023);
      name.assign(static_cast<size_t>(kept), '\0');
      if (!ReadRaw(name.data(), kept) || !Skip(n - kept)) return false;
      name.resize(strnlen(name.c_str(), name.size()));
    } else if (!Skip(n)) {
      return false;
    }
  }
  // Finding no name gives false without setting error, and the buffer is left untouched.
  if (name.empty() || !buffer || size <= 0) return false;
  // Clearing the whole buffer and copying at most size - 1 bytes guarantees the terminator: size 8
  // leaves room for 7 characters.
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::memcpy(buffer, name.data(), std::min(name.size(), static_cast<size_t>(size - 1)));
  return true;
}

// A file without the zone record still gives true, with the font's zones left as they were. The
// scan ends at the close of the info block, so glyph records are not walked.
bool KGX_READER::ReadTrueTypeZones(FONT* font) {
  if (!font || !ReadHeader()) return false;
  for (;;) {
    uint16_t k;
    int32_t n;
    if (!ReadKey(&k, &n)) return false;
    if (k == kInfoClose || k == kFileClose || k == kFontClose) return true;
    if (k == 1255) {
      bool ok;
      CODEDBUFFER& b = ReadCoded(n, &ok);
      if (!ok || !font->ttInfo.LoadZones(b)) return Refuse();
    } else if (!Skip(n)) {
      return false;
    }
  }
}

bool KGX_READER::ReadTrueTypeHints(FONT* font) {
  if (!font || !ReadHeader()) return false;
  TTFONTINFO& tt = font->ttInfo;
  // Stem widths below are set with the value known at that moment, so a 1135 record affects only
  // the stem records that come after it. Until one is seen, 1000 is used.
  int32_t upm = 1000;
  for (;;) {
    uint16_t k;
    int32_t n;
    if (!ReadKey(&k, &n)) return false;
    if (k == kInfoClose || k == kFileClose || k == kFontClose) return true;
    if (k == 1135 && n == 2) {
      uint8_t b[2];
      if (!ReadRaw(b, 2)) return false;
      upm = static_cast<uint16_t>(GetLE(b, 2));
    } else if (k == 1109 || k == 1110) {
      GROWARRAY<FONTSTEM>& list = k == 1109 ? tt.hStems : tt.vStems;
      payload_.resize(static_cast<size_t>(n));
      if (!ReadRaw(payload_.data(), n)) return false;
      // Four bytes make one width, and up to three left-over bytes are ignored: n = 10 gives two
      // widths.
      for (int32_t i = 0; i < n / 4; ++i) {
        const int32_t width = WidthFromFloatBits(static_cast<uint32_t>(GetLE(payload_.data() + 4 * i, 4)));
        // The list grows only as far as the index needs, so stems already there keep their other
        // fields and just have their width replaced.
        while (list.Count() <= i) {
          FONTSTEM empty;
          list.Append(&empty, 1);
        }
        FONTSTEM& stem = list.Data()[i];
        stem.SetWidth(width, upm);
        // A stem that already has a name keeps it; a nameless one is named after its axis and
        // width, such as "Y: 80".
        if (!stem.name[0]) std::snprintf(stem.name, sizeof stem.name, k == 1109 ? "Y: %d" : "X: %d", width);
      }
    } else if (k == 1266 || k == 1268 || k == 1269 || k == 1524) {
      bool ok;
      CODEDBUFFER& b = ReadCoded(n, &ok);
      if (!ok) return false;
      // Three of these loaders belong to the TrueType info, but key 1268 goes through the font
      // itself.
      const bool loaded = k == 1266   ? tt.LoadStemThresholds2(b)
                          : k == 1268 ? font->LoadStemThresholds(b)
                          : k == 1269 ? tt.LoadStemNames(b)
                                      : tt.LoadStemValues(b);
      if (!loaded) return Refuse();
    } else if (!Skip(n)) {
      return false;
    }
  }
}

bool KGX_READER::ReadFont(std::unique_ptr<FONT>& fontOut, std::unique_ptr<FONT>* secondOut, int32_t flags) {
  // A font passed in is filled further, not replaced: glyphs are appended to those it already
  // holds.
  if (!fontOut) fontOut = std::make_unique<FONT>(1);
  FONT* font = fontOut.get();
  std::unique_ptr<FONT> unwanted;
  // Without a secondOut the second font is still read and checked, then discarded with unwanted on
  // return. The lambda below creates it at first use, so files with no second font leave secondOut
  // as it was.
  std::unique_ptr<FONT>& secondRef = secondOut ? *secondOut : unwanted;
  auto second = [&]() {
    if (!secondRef) secondRef = std::make_unique<FONT>(1);
    return secondRef.get();
  };

  int32_t n;
  if (!ReadHeader()) return false;
  // The file and the font must open in this order, and both opening records must be empty.
  if (!FindKey(kFileOpen, &n) || n != 0) return Refuse();
  if (!FindKey(kFontOpen, &n) || n != 0) return Refuse();
  font->glyphs->ReserveTotal(4096);

  GLYPH* current = nullptr;
  for (;;) {
    uint16_t key;
    if (!ReadKey(&key, &n)) return false;
    if (key == kFileClose || key == kFontClose) break;
    bool ok = true;
    switch (key) {
      case kFileValues: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        // The payload is a run of tag and number pairs ended by tag 0 or by its end. Numbers of
        // other tags are still decoded, since the next tag starts only after them.
        while (ok && b.Remaining() > 0) {
          const uint8_t tag = b.GetByte();
          if (tag == 0) break;
          const int32_t value = b.GetNumber();
          // Glyph pictures consult this mode as they are loaded, so it affects only those that
          // come later in the file.
          if (tag == 1) pictureMode = value;
        }
        break;
      }
      case kInfoOpen:
        ok = n == 0 && ReadFontInfo(font);
        break;
      case kEncodingOpen:
        ok = n == 0 && ReadEncoding(font);
        break;
      case kSecondEncodingOpen:
        ok = n == 0 && ReadEncoding(second());
        break;
      case kDesignOpen:
        ok = n == 0 && !(flags & kNoDesign) && ReadDesign(font);
        break;
      case kKerningOpen:
        ok = n == 0 && ReadKerning(font);
        break;
      case kReferenceGlyphName:
        ok = ReadString(&font->referenceGlyphName, n);
        break;
      case kStagedGlyph:
      case kSecondStagedGlyph: {
        std::unique_ptr<GLYPH> g;
        ok = n == 0 && ReadStagedGlyph(g);
        if (!ok) break;
        FONT* target = key == kStagedGlyph ? font : second();
        // The array stores plain pointers, so the glyph is released from its unique_ptr and handed
        // over here.
        GLYPH* raw = g.release();
        target->glyphs->Append(&raw, 1);
        // After a glyph of the second font there is no current glyph, so a glyph record that
        // follows directly is refused instead of landing on an earlier glyph of the first font.
        current = key == kStagedGlyph ? raw : nullptr;
        break;
      }
      case kGlyphRecord: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        auto g = std::make_unique<GLYPH>(1);
        if (g->Load(b) != 1) return Refuse();
        g->flags = 0;  // the flags record follows unless they are 0
        GLYPH* raw = g.release();
        font->glyphs->Append(&raw, 1);
        current = raw;
        break;
      }
      case kEmptySlot: {
        if (n != 0) return Refuse();
        // The null entry holds the place, because kerning pairs and components name glyphs by
        // index and later glyphs would otherwise move down by one.
        GLYPH* none = nullptr;
        font->glyphs->Append(&none, 1);
        current = nullptr;
        break;
      }
      case kFontGuides: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        // The guides are sized by the design's master count at the time this record is met.
        if (!font->guides) font->guides = std::make_unique<GLYPHGUIDES>(font->design->MasterCount());
        ok = font->guides->LoadPositions(b) || Refuse();
        break;
      }
      case kFontGuideNames: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        // Names attach to guides that exist, so a names record that comes before the guide
        // positions is refused.
        ok = ok && (font->guides && font->guides->LoadNames(b) ? true : Refuse());
        break;
      }
      case kFontContour: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        const int32_t masters = font->design->MasterCount();
        if (!font->fontContour) font->fontContour = std::make_unique<CONTOUR>(masters);
        if (!font->fontContour->LoadNodes(b)) return Refuse();
        // The stored contour brings its own master count. If that differs from the font's, a
        // contour of the right size takes over its first master and then replaces it.
        if (font->fontContour->Masters() != masters) {
          CONTOUR converted(masters);
          converted.CopyMaster(*font->fontContour, 0);
          font->fontContour->Adopt(&converted);
        }
        break;
      }
      case kEncodingStamp: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        ENCODINGSTAMP stamp;
        stamp.Load(b);
        // Codes written under other code pages or encodings would point at other glyphs.
        if (stamp.MatchesTables()) {
          fontState = stamp.writerValue;
          // The kind is 1 without a custom mapping, otherwise 2 plus the answer of IsValueTable. A
          // negative writer value leaves codeKind as it was.
          if (fontState >= 0) font->codeKind = stamp.IsCustomMapping() ? 2 + stamp.IsValueTable() : 1;
        }
        break;
      }
      case kParamRecord: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        // Loading into a fresh object means that a failed load leaves the font's earlier record
        // untouched.
        auto prefs = std::make_unique<FONTPREFS>();
        if (!prefs->Load(b)) return Refuse();
        font->paramRecord = std::move(prefs);
        break;
      }
      case kParamWord: {
        uint8_t b[2];
        ok = n == 2 ? ReadRaw(b, 2) : Refuse();
        if (ok) font->paramWord = static_cast<uint16_t>(GetLE(b, 2));
        break;
      }
      default:
        // The range is wider than the set of keys ReadGlyphRecord handles; it skips those it does
        // not know.
        if ((key >= 2007 && key <= 2034 && key != kEmptySlot) || key == kGlyphUnicodes16 || key == kGlyphUnicodes32)
          ok = ReadGlyphRecord(key, n, current);
        else
          ok = Skip(n);
        break;
    }
    if (!ok) return false;
  }
  // Reached only after a closing record, when the glyphs are all in place. A read that fails
  // earlier returns a font on which this step has not run.
  CompleteFont(font);
  // The second font's glyphs are staged as the first's are.
  if (secondRef) DropUnusableComponents(*secondRef->glyphs, 0);
  return Ok();
}

// The first switch settles whether a glyph is needed: known keys without one are refused, while
// unknown keys are skipped with or without one. The second switch then does the loading, with g
// known to be non-null.
bool KGX_READER::ReadGlyphRecord(uint16_t key, int32_t n, GLYPH* g) {
  // Glyph records name no glyph of their own: they belong to the one read last.
  switch (key) {
    case kGlyphPicture: case kGlyphLinks: case kGlyphLayer: case kGlyphFlags: case kGlyphLayerAdvance:
    case kGlyphTag: case kGlyphPieces: case kGlyphBlock: case kGlyphText1: case kGlyphNamedPoints:
    case kGlyphTripleList: case kGlyphNamedPointFlags: case kGlyphVertical: case kGlyphReferencePoint:
    case kGlyphLayerAdvances: case kGlyphNamedPointPositions: case kGlyphGuideNames: case kGlyphText2:
    case kGlyphUnicodes16: case kGlyphUnicodes32:
      if (!g) return Refuse();
      break;
    default:
      return Skip(n);
  }
  const int32_t masters = g->Masters();
  // A need of -1 accepts any length; otherwise the record must match exactly. The pointer looks
  // into payload_ and holds until the next read that uses it.
  auto raw = [&](int32_t need) -> const uint8_t* {
    if (need >= 0 && n != need) return nullptr;
    payload_.resize(static_cast<size_t>(n));
    return ReadRaw(payload_.data(), n) ? payload_.data() : nullptr;
  };
  auto coded = [&]() -> CODEDBUFFER* {
    bool ok;
    CODEDBUFFER& b = ReadCoded(n, &ok);
    return ok ? &b : nullptr;
  };
  switch (key) {
    case kGlyphPicture: {
      CODEDBUFFER* b = coded();
      if (!b || g->LoadImage(*b) != 1) return Refuse();
      if (pictureMode == 1) g->image.Invert();
      return true;
    }
    case kGlyphLinks: {
      CODEDBUFFER* b = coded();
      if (!b || !g->EnsureHints()->LoadLinks(*b)) return Refuse();
      // Links to nodes the glyph does not have would be followed into other memory.
      const int32_t nodes = g->NodeCount();
      for (int32_t type : {kHorizontal, kVertical}) {
        LINKARRAY* links = g->hints->Links(type);
        if (!links) continue;
        // Walking backwards keeps the indexes still to be visited unchanged when an entry is
        // removed.
        for (int32_t i = links->Count() - 1; i >= 0; --i) {
          const NODEPAIR& p = links->Data()[i];
          // Negative ends are let through and only ends past the last node count against a link:
          // with 10 nodes, (3, 10) is removed and (-1, 9) stays.
          if ((p.first >= 0 && p.first >= nodes) || (p.second >= 0 && p.second >= nodes)) links->RemoveRange(i, 1, 0);
        }
      }
      return true;
    }
    case kGlyphLayer: {
      CODEDBUFFER* b = coded();
      // Weights and nodes lie one after the other in the same buffer, so the weights must be taken
      // first.
      if (!b || !g->layerWeights.Load(*b)) return Refuse();
      if (!g->layer) g->layer = std::make_unique<CONTOUR>(1);
      if (!g->layer->LoadNodes(*b)) return Refuse();
      // The layer starts with the glyph's own metrics; a layer advance record that comes later
      // overwrites them.
      for (int32_t m = 0; m < masters; ++m) g->layerMetrics[m] = g->metrics[m];
      return true;
    }
    case kGlyphFlags: {
      const uint8_t* p = raw(4);
      if (!p) return Refuse();
      g->flags = static_cast<uint32_t>(GetLE(p, 4));
      return true;
    }
    case kGlyphLayerAdvance: {
      const uint8_t* p = raw(4);
      if (!p) return Refuse();
      // One stored pair serves all masters.
      for (int32_t m = 0; m < masters; ++m) g->layerMetrics[m] = {Int16At(p), Int16At(p + 2)};
      return true;
    }
    case kGlyphTag: {
      const uint8_t* p = raw(2);
      if (!p) return Refuse();
      g->tag = static_cast<uint16_t>(GetLE(p, 2));
      return true;
    }
    case kGlyphPieces: {
      CODEDBUFFER* b = coded();
      return (b && g->imagePieces.Load(*b)) || Refuse();
    }
    case kGlyphBlock:
    case kGlyphTripleList: {
      if (!raw(-1)) return false;
      if (key == kGlyphBlock) ReplaceBlock(g->block1, g->block1Length, payload_);
      else ReplaceBlock(g->tripleList, g->tripleListLength, payload_);
      return true;
    }
    case kGlyphText1:
      return ReadString(&g->text1, n);
    case kGlyphText2:
      return ReadString(&g->text2, n);
    case kGlyphNamedPoints: {
      CODEDBUFFER* b = coded();
      return (b && g->EnsureNamedPoints()->LoadEntries(*b)) || Refuse();
    }
    case kGlyphNamedPointFlags: {
      CODEDBUFFER* b = coded();
      // The flags, like the positions below, belong to entries that exist already, so either
      // record is refused before the named points record has created them.
      return (b && g->namedPoints && g->namedPoints->LoadFlags(*b)) || Refuse();
    }
    case kGlyphNamedPointPositions: {
      CODEDBUFFER* b = coded();
      return (b && g->namedPoints && g->namedPoints->LoadPositions(*b)) || Refuse();
    }
    case kGlyphGuideNames: {
      CODEDBUFFER* b = coded();
      return (b && g->guides && g->guides->LoadNames(*b)) || Refuse();
    }
    case kGlyphVertical: {
      CODEDBUFFER* b = coded();
      if (!b) return false;
      for (int32_t m = 0; m < masters; ++m) g->vertical[m] = static_cast<int16_t>(b->GetNumber());
      return true;
    }
    case kGlyphReferencePoint: {
      const uint8_t* p = raw(4);
      if (!p) return Refuse();
      g->referencePoint = {Int16At(p), Int16At(p + 2)};
      return true;
    }
    case kGlyphLayerAdvances: {
      CODEDBUFFER* b = coded();
      if (!b) return false;
      // Starts at 1: the first master keeps the value it has, and for a glyph of one master the
      // record changes nothing.
      for (int32_t m = 1; m < masters; ++m) {
        const int32_t x = b->GetNumber(), y = b->GetNumber();
        g->layerMetrics[m] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      }
      return true;
    }
    case kGlyphUnicodes16:
    case kGlyphUnicodes32: {
      // A glyph holds at most 64 values.
      const int32_t width = key == kGlyphUnicodes16 ? 2 : 4;
      // The 16-bit limit allows one odd byte: at n = 129 the loop takes 64 values, at offsets 0 to
      // 126, and leaves the last byte alone.
      if (n > (key == kGlyphUnicodes16 ? 129 : kMaxUnicodes * 4)) return Refuse();
      const uint8_t* p = raw(-1);
      if (!p) return false;
      for (int32_t i = 0; i + width <= n; i += width) g->AddUnicode(static_cast<uint32_t>(GetLE(p + i, width)));
      return true;
    }
    default:
      return Skip(n);
  }
}

// The first record must be a master count, a node count or the nodes themselves, and it is what
// creates the glyph. Further records may then come in any order until the closing one. On failure
// the partly filled glyph stays with the caller's unique_ptr.
bool KGX_READER::ReadStagedGlyph(std::unique_ptr<GLYPH>& glyph) {
  uint16_t key;
  int32_t n;
  if (!ReadKey(&key, &n)) return false;
  if (key == kStagedMasters) {
    uint8_t b[2];
    if (n != 2 || !ReadRaw(b, 2)) return Refuse();
    if (GetLE(b, 2) != 1) return Refuse();
    glyph = std::make_unique<GLYPH>(1);
  } else if (key == kStagedNodeCount) {
    glyph = std::make_unique<GLYPH>(1);
    if (!Skip(n)) return false;  // the node buffer tells the count
  } else if (key == kGlyphNodes) {
    glyph = std::make_unique<GLYPH>(1);
    bool ok;
    CODEDBUFFER& b = ReadCoded(n, &ok);
    if (!ok || !LoadOneMasterNodes(glyph.get(), b)) return Refuse();
  } else {
    return Refuse();
  }
  GLYPH* g = glyph.get();
  const int32_t masters = g->Masters();
  for (;;) {
    if (!ReadKey(&key, &n)) return false;
    if (key == kStagedGlyphClose) return true;
    if (key == kFileClose || key == kFontClose) return Refuse();
    // Resized once ahead of the switch so that p stays valid in the cases below; taking p before
    // the resize could leave it dangling.
    payload_.resize(static_cast<size_t>(n));
    const uint8_t* p = payload_.data();
    bool ok = true;
    switch (key) {
      case kStagedName: {
        if (n > 40) return Refuse();
        // One byte more than the longest accepted name, and zero-filled, so a 40-byte name is
        // still terminated.
        char name[41] = {};
        ok = ReadRaw(name, n);
        if (ok) g->SetName(name, false);
        break;
      }
      case kStagedAdvance:
        // Two bytes per master, and only x is set. A shorter record is accepted and leaves the
        // remaining masters as they were.
        if (n > 2 * masters) return Refuse();
        ok = ReadRaw(payload_.data(), n);
        for (int32_t m = 0; ok && m < n / 2; ++m) g->metrics[m].x = Int16At(p + 2 * m);
        break;
      case kStagedAdvances:
        if (n > 4 * masters) return Refuse();
        ok = ReadRaw(payload_.data(), n);
        for (int32_t m = 0; ok && m < n / 4; ++m) g->metrics[m] = {Int16At(p + 4 * m), Int16At(p + 4 * m + 2)};
        break;
      case kStagedNodeBuffer: {
        if (!ReadRaw(payload_.data(), n)) return false;
        // Every node must be whole and of a known kind before any is taken.
        int32_t at = 0;
        while (at < n) {
          // At least two bytes must remain before the size is worked out, so that a node cut off
          // at the end of the record is refused first.
          if (n - at < 2 || !KnownNodeKind(p[at])) return Refuse();
          const int32_t size = NODE::Size(p + at, masters);
          if (size > n - at) return Refuse();
          at += size;
        }
        // The nodes replace those from an earlier record. The qualified call clears the contour
        // part alone, even if GLYPH has a Clear of its own.
        g->CONTOUR::Clear();
        for (at = 0; at < n; at += NODE::Size(p + at, masters)) g->AppendNode(p + at);
        break;
      }
      case kStagedHStems:
      case kStagedVStems: {
        if (!ReadRaw(payload_.data(), n)) return false;
        // A stem is a position and a width of 16 bits for each master, with the masters of one
        // stem side by side. For one master, 12 bytes make three stems and the third starts at
        // byte 8.
        const int32_t count = n / (masters * 4);
        // Leaving here keeps a glyph without stems from getting an empty hints object.
        if (count == 0) break;
        GLYPHHINTS* h = g->EnsureHints();
        std::vector<STEM> stem(static_cast<size_t>(masters));
        for (int32_t i = 0; i < count; ++i) {
          for (int32_t m = 0; m < masters; ++m) {
            const uint8_t* s = p + 4 * (i * masters + m);
            stem[static_cast<size_t>(m)] = {Int16At(s), Int16At(s + 2)};
          }
          h->AddStem(key == kStagedHStems ? kHorizontal : kVertical, stem.data());
        }
        break;
      }
      case kStagedHGuides:
      case kStagedVGuides: {
        if (!ReadRaw(payload_.data(), n)) return false;
        const int32_t count = n / (masters * 2);
        if (count == 0) break;
        GLYPHGUIDES* gd = g->EnsureGuides();
        std::vector<GUIDE> guide(static_cast<size_t>(masters));
        for (int32_t i = 0; i < count; ++i) {
          // Only the position is stored, two bytes per master; the other field of the guide is set
          // to 0.
          for (int32_t m = 0; m < masters; ++m) guide[static_cast<size_t>(m)] = {Int16At(p + 2 * (i * masters + m)), 0};
          gd->AddGuide(key == kStagedHGuides ? 1 : 2, guide.data());
        }
        break;
      }
      case kStagedComponents: {
        if (!ReadRaw(payload_.data(), n)) return false;
        COMPONENTARRAY* list = g->EnsureComponents();
        // An entry is 24 bytes: two 16-bit values, two doubles at 4 and 12, and the glyph index at
        // 20.
        for (int32_t i = 0; i < n / 24; ++i) {
          const uint8_t* c = p + 24 * i;
          COMPONENT k;
          k.perMaster[0] = {Int16At(c), Int16At(c + 2), DoubleFromBits(GetLE(c + 4, 8)),
                            DoubleFromBits(GetLE(c + 12, 8))};
          // The index is not checked here, since it may name a glyph that comes later in the file.
          k.glyphIndex = Int32At(c + 20);
          list->Append(&k, 1);
        }
        break;
      }
      case kStagedReplacements: {
        if (!ReadRaw(payload_.data(), n)) return false;
        GLYPHHINTS* h = g->EnsureHints();
        // A second record replaces the list instead of adding to it. Entries are six bytes, a
        // 16-bit value followed by a 32-bit one.
        h->ClearReplacements();
        for (int32_t i = 0; i < n / 6; ++i)
          h->AddReplacement(static_cast<uint16_t>(GetLE(p + 6 * i, 2)), Int32At(p + 6 * i + 2));
        break;
      }
      case kGlyphNodes: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (ok && !LoadOneMasterNodes(g, b)) return Refuse();
        break;
      }
      case kGlyphStems: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (!ok) break;
        GLYPHHINTS* h = g->EnsureHints();
        std::vector<STEM> stem(static_cast<size_t>(masters));
        // Horizontal stems come first, then vertical ones, each group led by its own count; both
        // groups must be decoded in this order from the one buffer.
        for (int32_t type : {kHorizontal, kVertical}) {
          const int32_t count = ReadCount(b, 2 * masters);
          if (count < 0) return Refuse();
          for (int32_t i = 0; i < count; ++i) {
            for (STEM& s : stem) {
              // Declarators are evaluated from left to right, so position takes the first number
              // and width the second.
              const int32_t position = b.GetNumber(), width = b.GetNumber();
              s = {static_cast<int16_t>(position), static_cast<int16_t>(width)};
            }
            h->AddStem(type, stem.data());
          }
        }
        break;
      }
      case kGlyphGuides: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        if (ok && !g->EnsureGuides()->LoadPositions(b)) return Refuse();
        break;
      }
      case kGlyphAdvances: {
        CODEDBUFFER& b = ReadCoded(n, &ok);
        for (int32_t m = 0; ok && m < masters; ++m) {
          const int32_t x = b.GetNumber(), y = b.GetNumber();
          g->metrics[m] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        }
        break;
      }
      default:
        ok = Skip(n);
        break;
    }
    if (!ok) return false;
  }
}

// Also serves the older form, when old_ is set. Names for the current and the saved encoding may
// be mixed within the block, which runs to its closing key.
bool KGX_READER::ReadEncoding(FONT* font) {
  // The block names every named slot: what a new font put there beforehand goes.
  if (!font->encoding) font->encoding = std::make_unique<ENCODING>();
  font->encoding->Clear();
  bool savedCleared = false;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kEncodingClose) break;
    if (key == kFileClose || key == kFontClose) return Refuse();
    if (key == kEncodingName || key == kSavedEncodingName) {
      if (n < 2) return Refuse();
      std::string name(static_cast<size_t>(n), '\0');
      if (!ReadRaw(name.data(), n)) return false;
      const int32_t slot = static_cast<int32_t>(GetLE(reinterpret_cast<const uint8_t*>(name.data()), 2));
      // The saved encoding is created and emptied only when its first name appears, so a block
      // without such names leaves an existing one alone.
      if (key == kSavedEncodingName && !savedCleared) {
        if (!font->savedEncoding) font->savedEncoding = std::make_unique<ENCODING>();
        font->savedEncoding->Clear();
        savedCleared = true;
      }
      // The older form names codes past the encoding's slots in a list of its own.
      if (old_ && key == kEncodingName && slot >= ENCODING::kSlots) {
        if (slot < kOldCodes) old_->extraNames[static_cast<size_t>(slot - ENCODING::kSlots)] = name.c_str() + 2;
        continue;
      }
      ENCODING* target = key == kEncodingName ? font->encoding.get() : font->savedEncoding.get();
      // The name follows the two slot bytes. With n = 2 the pointer lands on the string's
      // terminator and the name is empty.
      target->SetName(slot, name.c_str() + 2);
    } else if (key == kEncodingMode) {
      uint8_t b[2];
      if (n != 2) return Refuse();
      if (!ReadRaw(b, 2)) return false;
      font->encodingMode = Int16At(b);
    } else if (!Skip(n)) {
      return false;
    }
  }
  // Runs once, after the last name, because the Unicode values are derived from the finished set
  // of names.
  font->encoding->RebuildUnicodes();
  return true;
}

// Pairs look up their left glyph by index, so the glyphs must have been read before this block.
bool KGX_READER::ReadKerning(FONT* font) {
  const int32_t masters = font->design->MasterCount();
  // Two 32-bit glyph indexes and one 16-bit value per master: 10 bytes for a font of one master.
  const int32_t need = 8 + 2 * masters;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kKerningClose) return true;
    if (key == kFileClose || key == kFontClose) return Refuse();
    // A pair record of another length is passed over whole, so that the next head is read
    // where it lies.
    if (key != kKerningPair || n < need) {
      if (!Skip(n)) return false;
      continue;
    }
    // A record longer than needed is read whole, and the bytes after the last master's value are
    // ignored.
    payload_.resize(static_cast<size_t>(n));
    if (!ReadRaw(payload_.data(), n)) return false;
    const uint8_t* p = payload_.data();
    GLYPH* g = font->GetGlyph(Int32At(p));
    // A pair whose left glyph cannot be found is dropped and the block goes on.
    if (!g) continue;
    const int32_t right = Int32At(p + 4);
    const int32_t gm = g->Masters();
    // The row has the glyph's own master count, which may differ from the font's: surplus masters
    // keep 0 and surplus stored values are left out.
    std::vector<int16_t> row(static_cast<size_t>(gm), 0);
    for (int32_t m = 0; m < std::min(gm, masters); ++m) row[static_cast<size_t>(m)] = Int16At(p + 8 + 2 * m);
    // One pair per right glyph: a second one for the same glyph would not survive the next
    // save, so it takes the first one's place.
    if (const int32_t at = g->FindKerning(right); at >= 0) {
      std::copy(row.begin(), row.end(), g->KerningRow(at));
      continue;
    }
    if (!g->kernValues) g->kernValues = std::make_unique<GROWARRAY16>(gm, 1);
    // Keys and value rows are parallel lists, so both must be appended together: the index
    // FindKerning gives for a key is also the number of its row.
    g->kernKeys.Append(&right, 1);
    g->kernValues->Append(row.data(), 1);
  }
}
