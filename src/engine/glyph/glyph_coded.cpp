// The glyph record in the number-coded byte form, with the forms of its components, its
// TrueType source data and its source bitmap.
//
// Every count read is checked against the bytes that remain before anything is allocated: a
// record that claims more than it holds fails, and a glyph that failed to load is left empty.

#include "engine/core/coded_buffer.h"
#include "engine/core/coded_counts.h"
#include "engine/glyph/glyph.h"
#include "engine/image/packed_image.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Section codes of the glyph record.
constexpr int32_t kSectionName = 1;
constexpr int32_t kSectionMetrics = 2;
constexpr int32_t kSectionHints = 3;
constexpr int32_t kSectionGuides = 4;
constexpr int32_t kSectionComponents = 5;
constexpr int32_t kSectionKerning = 6;
constexpr int32_t kSectionNodes = 8;
constexpr int32_t kSectionTrueType = 9;
constexpr int32_t kSectionHintCommands = 10;
constexpr int32_t kSectionEnd = 15;

// Save writes these bytes first. Load compares them before it calls Clear, so a record with
// another header fails while the glyph still has its old contents.
constexpr uint8_t kHeader[4] = {1, 9, 7, 1};

// Stored differences add up in 16 bits, whatever the stream holds.
int16_t AddWrapped(int16_t a, int32_t d) {
  // The sum is made unsigned because signed overflow is undefined: 32767 plus 1 wraps to -32768.
  return Wrap16(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d)));
}

// Shifts put the low byte first whatever the machine's byte order: 1.0 is stored as six zero
// bytes, then F0 and 3F.
void PutDouble(CODEDBUFFER& b, double v) {
  auto bits = std::bit_cast<uint64_t>(v);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  b.PutRaw(bytes, 8);
}

double GetDouble(CODEDBUFFER& b) {
  uint8_t bytes[8];
  b.GetRaw(bytes, 8);
  uint64_t bits = 0;
  // Each byte is widened before the shift, which goes up to 56 bits and would not fit an int.
  for (int i = 0; i < 8; ++i) bits |= uint64_t{bytes[i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

// What a section tells the record loader.
constexpr int32_t kFail = 0;
// kFail makes Load empty the glyph and return 0; kStop ends the record successfully and keeps what
// was read.
constexpr int32_t kGoOn = 1;
constexpr int32_t kStop = 2;

}  // namespace

// Index -1 names no glyph, and the bounds code skips it. Zero offsets and scales of 1 leave a
// component where its glyph was drawn.
COMPONENT::COMPONENT() : glyphIndex(-1) {
  for (COMPONENTMASTER& m : perMaster) m = {0, 0, 1.0, 1.0};
}

void COMPONENT::Save(int32_t masters, CODEDBUFFER& buffer) const {
  buffer.PutNumber(glyphIndex);
  for (int32_t m = 0; m < masters; ++m) {
    // Masters beyond the capacity repeat the last entry, so the stream still holds one entry for
    // each master.
    const COMPONENTMASTER& c = perMaster[std::min(m, kMasterCapacity - 1)];
    buffer.PutNumber(c.dx);
    buffer.PutNumber(c.dy);
    PutDouble(buffer, c.xScale);
    PutDouble(buffer, c.yScale);
  }
}

void COMPONENT::Load(int32_t masters, CODEDBUFFER& buffer) {
  glyphIndex = buffer.GetNumber();
  for (int32_t m = 0; m < masters; ++m) {
    COMPONENTMASTER c;
    c.dx = static_cast<int16_t>(buffer.GetNumber());
    c.dy = static_cast<int16_t>(buffer.GetNumber());
    c.xScale = GetDouble(buffer);
    c.yScale = GetDouble(buffer);
    // Entries beyond the capacity are read but dropped, which keeps the stream in step for
    // whatever follows.
    if (m < kMasterCapacity) perMaster[m] = c;
  }
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void TTSOURCE::ClearLists() {
  std::vector<uint16_t>().swap(endPoints);
  std::vector<TTSOURCEPOINT>().swap(points);
  std::vector<uint8_t>().swap(instructions);
}

void TTSOURCE::FreeArrays() {
  ClearLists();
  std::vector<uint8_t>().swap(extra);
}

void TTSOURCE::Save(CODEDBUFFER& b) const {
  b.PutByte(41);
  for (int32_t v :
       {int32_t{advance}, int32_t{sideBearing}, int32_t{vAdvance}, int32_t{vSideBearing}, int32_t{flag},
        int32_t{box.xMin}, int32_t{box.yMin}, int32_t{box.xMax}, int32_t{box.yMax}})
    b.PutNumber(v);
  b.PutByte(42);
  b.PutNumber(contourCount());
  for (uint16_t e : endPoints) b.PutNumber(e);
  b.PutNumber(pointCount());
  int16_t x = 0, y = 0;
  // Points are stored as differences from the point before, starting at 0: x values 100, 130, 120
  // are written as 100, 30, -10.
  for (const TTSOURCEPOINT& p : points) {
    b.PutNumber(int32_t{p.x} - x);
    b.PutNumber(int32_t{p.y} - y);
    b.PutByte(p.onCurve);
    x = p.x;
    y = p.y;
  }
  b.PutByte(43);
  b.PutNumber(instructionLength());
  b.PutRaw(instructions.data(), instructionLength());
  b.PutByte(44);
  b.PutNumber(extraLength());
  b.PutRaw(extra.data(), extraLength());
  // Load has no case for 40, so it reaches the default there and ends the data.
  b.PutByte(40);
}

bool TTSOURCE::Load(CODEDBUFFER& b) {
  FreeArrays();
  advance = 0;
  sideBearing = 0;
  vAdvance = 0;
  vSideBearing = 0;
  flag = 1;
  // Parts may come in any order or be absent, and data that runs out between two parts is accepted
  // without the closing 40.
  while (b.Remaining() > 0) {
    switch (b.GetByte()) {
      case 41: {
        int32_t v[9];
        for (int32_t& n : v) n = b.GetNumber();
        // The advances are unsigned and the bearings signed, so an advance of 40000 survives the
        // cast.
        advance = static_cast<uint16_t>(v[0]);
        sideBearing = static_cast<int16_t>(v[1]);
        vAdvance = static_cast<uint16_t>(v[2]);
        vSideBearing = static_cast<int16_t>(v[3]);
        flag = static_cast<uint8_t>(v[4]);
        box = {static_cast<int16_t>(v[5]), static_cast<int16_t>(v[6]), static_cast<int16_t>(v[7]),
               static_cast<int16_t>(v[8])};
        break;
      }
      case 42: {
        int32_t n = ReadCount(b, 1);
        if (n < 0 || n > 32767) return false;
        endPoints.resize(static_cast<size_t>(n));
        for (uint16_t& e : endPoints) e = static_cast<uint16_t>(b.GetNumber());
        // A point takes at least three bytes: two differences and the on-curve byte. A count that
        // needs more than what remains is refused before the resize.
        n = ReadCount(b, 3);
        if (n < 0 || n > 32767) return false;
        points.resize(static_cast<size_t>(n));
        int16_t x = 0, y = 0;
        for (TTSOURCEPOINT& p : points) {
          x = AddWrapped(x, b.GetNumber());
          y = AddWrapped(y, b.GetNumber());
          p = {b.GetByte(), x, y};
        }
        break;
      }
      case 43: {
        int32_t n = ReadCount(b, 1);
        if (n < 0 || n > 32767) return false;
        instructions.resize(static_cast<size_t>(n));
        b.GetRaw(instructions.data(), n);
        break;
      }
      case 44: {
        int32_t n = b.GetNumber() & 0xFF;
        if (n == 0) break;
        if (n > b.Remaining()) return false;
        extra.resize(static_cast<size_t>(n));
        b.GetRaw(extra.data(), n);
        break;
      }
      default:
        return !b.ReadPastEnd();
    }
    // A part cut short in the middle fails here, before the next code is read.
    if (b.ReadPastEnd()) return false;
  }
  return !b.ReadPastEnd();
}

void GLYPH::SaveMetrics(CODEDBUFFER& out) const {
  for (int32_t m = 0; m < masters; ++m) {
    // Masters without stored metrics are written as zeros. The section carries no count of its
    // own, so LoadMetrics relies on exactly one pair for each master.
    PACKEDPOINT a = m < metricsCount ? metrics[m] : PACKEDPOINT{0, 0};
    out.PutNumber(a.x);
    out.PutNumber(a.y);
  }
}

void GLYPH::LoadMetrics(CODEDBUFFER& in) {
  for (int32_t m = 0; m < masters; ++m) {
    auto x = static_cast<int16_t>(in.GetNumber());
    auto y = static_cast<int16_t>(in.GetNumber());
    if (m < metricsCount) metrics[m] = {x, y};
  }
}

int32_t GLYPH::Save(CODEDBUFFER& out) const {
  for (uint8_t b : kHeader) out.PutByte(b);
  out.PutByte(kSectionName);
  out.PutString(name);
  // The nodes go ahead of every per-master section because loading them sets the master count that
  // the later sections are read with.
  out.PutByte(kSectionNodes);
  SaveNodes(out);
  out.PutByte(kSectionMetrics);
  SaveMetrics(out);
  if (hints) {
    out.PutByte(kSectionHints);
    hints->Save(out);
  }
  if (guides) {
    out.PutByte(kSectionGuides);
    guides->SavePositions(out);
  }
  if (ComponentCount() > 0) {
    out.PutByte(kSectionComponents);
    out.PutNumber(ComponentCount());
    for (int32_t i = 0; i < ComponentCount(); ++i) components->Data()[i].Save(masters, out);
  }
  if (KerningCount() > 0) {
    out.PutByte(kSectionKerning);
    out.PutNumber(KerningCount());
    for (int32_t i = 0; i < KerningCount(); ++i) {
      out.PutNumber(kernKeys.Data()[i]);
      const int16_t* row = KerningRow(i);
      for (int32_t m = 0; m < masters; ++m) out.PutNumber(row[m]);
    }
  }
  if (ttSource) {
    out.PutByte(kSectionTrueType);
    ttSource->Save(out);
  }
  if (hintCommands && hintCommandsLength > 0) {
    out.PutByte(kSectionHintCommands);
    out.PutNumber(hintCommandsLength);
    out.PutRaw(hintCommands, hintCommandsLength);
  }
  out.PutByte(kSectionEnd);
  // The overflow is looked at once, at the end; on 0 the buffer does not hold a usable record.
  return out.Overflowed() ? 0 : 1;
}

int32_t GLYPH::Load(CODEDBUFFER& in) {
  uint8_t header[4];
  for (uint8_t& b : header) b = in.GetByte();
  if (std::memcmp(header, kHeader, sizeof header) != 0) return 0;
  Clear();
  bool nodesRead = false;
  try {
    for (;;) {
      int32_t code = in.GetByte();
      // Data that stops right after a whole section is a record without its end mark.
      if (in.ReadPastEnd()) return 1;
      // An unknown code above 10 ends the record just as the end mark does, and the sections read
      // so far are kept.
      if (code == kSectionEnd || code == 7 || code == 0 || code > kSectionHintCommands) return 1;
      int32_t step = LoadSection(code, in, &nodesRead);
      // Running out of bytes inside a section counts as failure even if the section itself
      // reported success.
      if (step == kFail || in.ReadPastEnd()) break;
      if (step == kStop) return 1;
    }
  } catch (const EngineException&) {
    // Out of memory for what the record claims: the load fails like a malformed record.
  } catch (...) {
    // Other exceptions, such as std::bad_alloc from a vector, go on to the caller, but only once
    // the half-read glyph is emptied.
    Clear();
    throw;
  }
  Clear();
  return 0;
}

int32_t GLYPH::LoadSection(int32_t code, CODEDBUFFER& in, bool* nodesRead) {
  switch (code) {
    case kSectionName: {
      int32_t n = ReadCount(in, 1);
      if (n < 0) return kFail;
      // Names are mostly short: those go through a buffer on the stack.
      char shortName[64] = {};
      std::vector<char> longName;
      char* bytes = shortName;
      // The stack buffer needs a closing zero, so it takes up to 63 bytes; a name of 64 goes to
      // the vector, which is made one byte longer.
      if (n >= static_cast<int32_t>(sizeof shortName)) {
        longName.assign(static_cast<size_t>(n) + 1, 0);
        bytes = longName.data();
      }
      in.GetRaw(bytes, n);
      if (bytes[0])
        SetNameBytes(bytes, static_cast<size_t>(n));
      else
        SetName(nullptr, false);
      CheckUnicodes();
      return kGoOn;
    }
    case kSectionNodes: {
      // The per-master records take the master count in force when they arrive: a second
      // node section, or one after them, would leave them with another count.
      if (*nodesRead || hints || guides || components || kernValues) return kFail;
      *nodesRead = true;
      if (!LoadNodes(in)) return kFail;
      if (masters > 1) SetUpPerMaster(masters);
      return kGoOn;
    }
    case kSectionMetrics:
      LoadMetrics(in);
      return kGoOn;
    case kSectionHints:
      // The object is sized by the current master count, and a repeated section replaces the
      // earlier one.
      hints = std::make_unique<GLYPHHINTS>(masters);
      return hints->Load(in) ? kGoOn : kFail;
    case kSectionGuides:
      guides = std::make_unique<GLYPHGUIDES>(masters);
      return guides->LoadPositions(in) ? kGoOn : kFail;
    case kSectionComponents: {
      // The smallest component is one byte of index plus 18 for each master: two offsets of at
      // least a byte and two 8-byte scales. With 2 masters that is 37 bytes.
      int32_t n = ReadCount(in, 1 + int64_t{masters} * 18);
      if (n < 0) return kFail;
      components = std::make_unique<COMPONENTARRAY>(1, 1);
      components->ReserveTotal(n);
      for (int32_t i = 0; i < n; ++i) {
        COMPONENT c;
        c.Load(masters, in);
        components->Append(&c, 1);
      }
      return kGoOn;
    }
    case kSectionKerning: {
      int32_t n = ReadCount(in, 1 + int64_t{masters});
      if (n < 0) return kFail;
      // Kerning adds to what is there: a second section extends the same keys and values, and its
      // pairs are checked against the earlier ones too.
      if (!kernValues) kernValues = std::make_unique<GROWARRAY16>(masters, 1);
      kernKeys.ReserveTotal(kernKeys.Count() + n);
      kernValues->ReserveTotal(kernValues->Count() + n);
      // Short rows are searched; a long one gets a hash set, so no row costs n squared.
      std::unordered_set<int32_t> seen;
      bool hashed = false;
      int16_t row[kMasterCapacity];
      for (int32_t i = 0; i < n; ++i) {
        int32_t key = in.GetNumber();
        // The whole row is read before the key is tested, since skipping a repeated key must still
        // consume its values.
        for (int32_t m = 0; m < masters; ++m) row[m] = static_cast<int16_t>(in.GetNumber());
        if (!hashed && kernKeys.Count() >= 64) {
          // The set starts with the keys already kept, or repeats of those would slip through
          // after the switch.
          seen.insert(kernKeys.Data(), kernKeys.Data() + kernKeys.Count());
          hashed = true;
        }
        // The first row for a key wins. If key 5 comes twice, the second row is dropped; insert
        // reports false for a key already in the set.
        bool repeated = hashed ? !seen.insert(key).second : FindKerning(key) >= 0;
        if (repeated) continue;
        // Key and row are appended together so that the same index finds both.
        kernKeys.Append(&key, 1);
        kernValues->Append(row, 1);
      }
      if (kernKeys.Count() == 0) ClearKerning();
      return kGoOn;
    }
    case kSectionTrueType:
      if (!ttSource) ttSource = std::make_unique<TTSOURCE>();
      return ttSource->Load(in) ? kGoOn : kFail;
    case kSectionHintCommands: {
      int32_t n = in.GetNumber();
      // A second list replaces the first, whatever its length.
      std::free(hintCommands);
      // Pointer and length are reset before any return below, so a failed section leaves no
      // pointer to freed memory.
      hintCommands = nullptr;
      hintCommandsLength = 0;
      // A negative count ends the record like the end mark.
      if (n < 0) return kStop;
      if (n > in.Remaining()) return kFail;
      if (n == 0) return kGoOn;
      // This memory is released with std::free above, so it has to come from malloc, not new.
      hintCommands = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
      if (!hintCommands) throw EngineException(ErrCode::kMemFullError, "glyph hint commands");
      in.GetRaw(hintCommands, n);
      hintCommandsLength = n;
      return kGoOn;
    }
    default:
      // Codes 3..6 and 9, 10 are handled above; 11..14 and 7 end the record before this.
      return kFail;
  }
}

// An empty image writes nothing at all and returns 0, so the caller has to know from elsewhere
// whether image data follows.
int32_t GLYPH::SaveImage(CODEDBUFFER& out) const {
  if (image.IsEmpty()) return 0;
  out.PutNumber(imageBounds.xMin);
  out.PutNumber(imageBounds.yMin);
  out.PutNumber(imageBounds.xMax);
  out.PutNumber(imageBounds.yMax);
  SavePackedImage(out, image);
  return 1;
}

// The bounds are overwritten before the image is read, so they have changed even when 0 is
// returned.
int32_t GLYPH::LoadImage(CODEDBUFFER& in) {
  imageBounds.xMin = static_cast<int16_t>(in.GetNumber());
  imageBounds.yMin = static_cast<int16_t>(in.GetNumber());
  imageBounds.xMax = static_cast<int16_t>(in.GetNumber());
  imageBounds.yMax = static_cast<int16_t>(in.GetNumber());
  return LoadPackedImage(in, &image) ? 1 : 0;
}
