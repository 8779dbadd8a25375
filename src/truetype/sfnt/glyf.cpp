/*
 * Decodes glyph outlines into points or components and encodes them again. A glyph's kind is 0 for
 * empty, 1 for contours, 2 for components. LoadOutline seeks to readOffset and has DoRead and
 * Parse fill the glyph; FreeOutline drops the outline again unless kept is set. With lazy outlines
 * glyfTABLE::DoRead takes just the headers, and copying, removing and writing load a glyph for as
 * long as they need it. The glyph slots with their readOffset and readLength must exist before the
 * table is read; offset and length are set by writing.
 */
#include "truetype/sfnt/glyf.h"

#include "truetype/sfnt/be_bytes.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <algorithm>
#include <new>

namespace {

// Parse refuses counts above these before it sizes an array by them.
constexpr int32_t kMaxContours = 16000;
constexpr int32_t kMaxPoints = 0x7FFF;
// Component flag bits the writer owns (continuation, instructions, reserved high bits).
constexpr int32_t kComponentWriterBits = kMoreComponents | kWeHaveInstructions | 0xE000;

}  // namespace

TTGLYPH::TTGLYPH() { Update(); }

TTGLYPH::TTGLYPH(int32_t k, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  Update();
  // An unknown kind makes an empty glyph.
  kind = (k >= 0 && k <= 2) ? k : 0;
  xMin = x0;
  yMin = y0;
  xMax = x1;
  yMax = y1;
  advanceWidth = static_cast<int16_t>(x1 - x0);
  advanceHeight = static_cast<int16_t>(y1 - y0);
}

void TTGLYPH::Update() {
  error_ = kTTErrNone;
  unitsPerEm = 2048;
  // A new glyph has no bytes in a file to be loaded from, so its outline must not be dropped.
  kept = 1;
  loaded = 0;
  boxAsRead = 0;
  kind = 0;
  offset = length = readOffset = readLength = 0;
  index = 0;
  advanceWidth = leftSideBearing = advanceHeight = topSideBearing = 0;
  yPels = 1;
  xMin = yMin = xMax = yMax = 0;
  numberOfContours = 0;
  endPtsOfContours.clear();
  points.clear();
  instructions.clear();
  components.clear();
  SetName("null");
}

void TTGLYPH::SetName(const std::string& text) {
  name.SetName(text);
  // Update ends with this call, so a fresh or reset glyph is in the changed state.
  state_ = kTTStateChanged;
}

TTObject* TTGLYPH::Clone() const {
  auto* copy = new (std::nothrow) TTGLYPH;
  if (!copy) return nullptr;
  copy->CopyFrom(*this);
  // The parent pointer lets the copy find its table, but the copy is not added to the table's
  // children; the caller owns it.
  copy->parent_ = parent_;
  return copy;
}

void TTGLYPH::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const TTGLYPH*>(&source);
  if (!src || src == this) return;
  // Loading changes the source for a moment, so the const has to go. It happens before the fields
  // are copied, as otherwise the copy would get an empty outline marked as not loaded.
  auto* from = const_cast<TTGLYPH*>(src);
  const bool loadedHere = !from->HasOutline() && from->kind != 0;
  if (loadedHere) from->LoadOutline();
  readFile_ = from->readFile_;
  kept = from->kept;
  loaded = from->loaded;
  boxAsRead = from->boxAsRead;
  kind = from->kind;
  offset = from->offset;
  length = from->length;
  readOffset = from->readOffset;
  readLength = from->readLength;
  index = from->index;
  name = from->name;
  unitsPerEm = from->unitsPerEm;
  advanceWidth = from->advanceWidth;
  leftSideBearing = from->leftSideBearing;
  advanceHeight = from->advanceHeight;
  topSideBearing = from->topSideBearing;
  yPels = from->yPels;
  xMin = from->xMin;
  yMin = from->yMin;
  xMax = from->xMax;
  yMax = from->yMax;
  numberOfContours = from->numberOfContours;
  endPtsOfContours = from->endPtsOfContours;
  points = from->points;
  instructions = from->instructions;
  components = from->components;
  if (loadedHere) {
    from->FreeOutline();
    // The copy holds the outline on its own.
    kept = 1;
  }
}

glyfTABLE* TTGLYPH::GetTable() const { return dynamic_cast<glyfTABLE*>(parent_); }

int32_t TTGLYPH::LoadOutline(bool onlyIfNotEmpty) {
  // An outline already in memory is not read again, so edits survive; the result is then the error
  // left from before.
  if (HasOutline()) return error_;
  if (onlyIfNotEmpty && (kind == 0 || readLength == 0)) return error_;
  glyfTABLE* table = GetTable();
  TTF_FILE* file = table ? table->FindReadFile() : nullptr;
  if (!file) return error_ = kTTErrFile;
  // Summed in 64 bits, as the table's place plus the glyph's may exceed what Seek can take.
  const int64_t at = int64_t{table->fileOffset} + readOffset;
  if (readOffset < 0 || at > INT32_MAX || file->Seek(static_cast<int32_t>(at), TTF_FILE::kSeekSet) != at)
    return error_ = kTTErrData;
  Read(file);
  // The em is not part of a glyph's bytes, so it comes from head with each load.
  if (TTF* font = table->GetFont())
    if (headTABLE* head = font->GetHead()) unitsPerEm = static_cast<int16_t>(head->unitsPerEm);
  return error_;
}

void TTGLYPH::FreeOutline() {
  // A kept outline exists only in memory; dropping it would write the glyph without points.
  if (!loaded || kept) return;
  // Components stay behind with loaded at 0; Parse clears them when the glyph is loaded again.
  points = {};
  endPtsOfContours = {};
  instructions = {};
  loaded = 0;
}

int32_t TTGLYPH::DoRead() {
  // Reading starts at the current file position, which LoadOutline has set.
  TTF_FILE* file = FindReadFile();
  if (!file) return error_;
  state_ = kTTStateRead;
  // No bytes is a valid empty glyph and counts as loaded, so it is not looked up again.
  if (readLength <= 0) {
    kind = 0;
    loaded = 1;
    return error_ = kTTErrNone;
  }
  std::vector<uint8_t> bytes;
  try {
    // The length comes from the font and may be huge; a failed allocation becomes an error code
    // here.
    bytes.resize(static_cast<size_t>(readLength));
  } catch (const std::bad_alloc&) {
    return error_ = kTTErrMemory;
  }
  if (file->Read(bytes.data(), readLength) != readLength) return error_ = kTTErrData;
  error_ = Parse(bytes.data(), bytes.size());
  if (error_) {
    // No half-read outline stays behind.
    points = {};
    endPtsOfContours = {};
    instructions = {};
    components = {};
    loaded = 0;
  }
  return error_;
}

// Returns an error code and may leave the glyph partly filled, which DoRead then clears.
int32_t TTGLYPH::Parse(const uint8_t* bytes, size_t size) {
  BEReader in(bytes, size);
  numberOfContours = in.I16();
  kind = numberOfContours < 0 ? 2 : 1;
  xMin = in.I16();
  yMin = in.I16();
  xMax = in.I16();
  yMax = in.I16();
  if (!in.Ok()) return kTTErrData;
  if (xMax < xMin || yMax < yMin) return kTTErrValue;
  // Tells glyfTABLE::DoWrite to keep this box instead of computing a new one.
  boxAsRead = 1;
  points.clear();
  endPtsOfContours.clear();
  instructions.clear();
  components.clear();
  loaded = 1;
  // No contours and no components: a header of nothing, kept as an empty glyph.
  if (numberOfContours == 0) {
    kind = 0;
    return kTTErrNone;
  }
  if (kind == 1) {
    if (numberOfContours > kMaxContours) return kTTErrValue;
    endPtsOfContours.resize(numberOfContours);
    int32_t previous = -1;
    for (uint16_t& end : endPtsOfContours) {
      end = in.U16();
      // End points may repeat but not fall, so the last one gives the point count: ends 3 and 7
      // make 8 points.
      if (end < previous) return kTTErrValue;
      previous = end;
    }
    const int32_t count = previous + 1;
    if (count > kMaxPoints) return kTTErrValue;
    const uint16_t instructionLength = in.U16();
    // The pointer is used after the check below, when the bytes are known to be there.
    const uint8_t* code = in.Take(instructionLength);
    if (!in.Ok()) return kTTErrData;
    instructions.assign(code, code + instructionLength);
    points.resize(count);
    for (int32_t i = 0; i < count;) {
      const uint8_t flag = in.U8();
      points[i].flags = flag;
      if (flag & kPtRepeat) {
        // A run is cut at the last point: at point 7 of 10, a repeat of 5 becomes 2.
        const int32_t repeat = std::min<int32_t>(in.U8(), count - 1 - i);
        for (int32_t r = 1; r <= repeat; ++r) points[i + r].flags = flag;
        // Points in a run keep the repeat bit except the last, so the bit means "the next point
        // continues this run". Serialise relies on that to write an unkept outline with the runs
        // it was read with.
        points[i + repeat].flags &= ~kPtRepeat;
        i += repeat;
      }
      ++i;
      if (!in.Ok()) return kTTErrData;
    }
    int32_t x = 0;
    for (TTPOINT& p : points) {
      // In a short step the "same" bit is the sign: byte 5 means +5 with it and -5 without. In a
      // long step the bit means no movement and no bytes; without it a signed word follows. All x
      // steps precede the y steps.
      if (p.flags & kPtXShort) {
        const int32_t d = in.U8();
        x += (p.flags & kPtXSame) ? d : -d;
      } else if (!(p.flags & kPtXSame)) {
        x += in.I16();
      }
      p.x = static_cast<int16_t>(x);
    }
    int32_t y = 0;
    for (TTPOINT& p : points) {
      if (p.flags & kPtYShort) {
        const int32_t d = in.U8();
        y += (p.flags & kPtYSame) ? d : -d;
      } else if (!(p.flags & kPtYSame)) {
        y += in.I16();
      }
      p.y = static_cast<int16_t>(y);
    }
    if (!in.Ok()) return kTTErrData;
  } else {
    int32_t flags = 0;
    do {
      TTCOMPONENT c;
      flags = in.U16();
      c.flags = flags;
      c.glyphIndex = in.U16();
      if (flags & kArg1And2AreWords) {
        c.arg1 = in.I16();
        c.arg2 = in.I16();
      } else {
        // Both arguments share a word, the first in the high byte. As offsets they are signed, as
        // point numbers not: 0xFE05 is (-2, 5) or (254, 5).
        const uint16_t word = in.U16();
        if (flags & kArgsAreXYValues) {
          c.arg1 = static_cast<int8_t>(word >> 8);
          c.arg2 = static_cast<int8_t>(word & 0xFF);
        } else {
          c.arg1 = static_cast<int16_t>(word >> 8);
          c.arg2 = static_cast<int16_t>(word & 0xFF);
        }
      }
      if (flags & kWeHaveAScale) {
        // A single scale is also stored for both axes, so a user of xscale and yscale need not
        // look at the flags.
        c.scale = c.xscale = c.yscale = in.I16();
      } else if (flags & kWeHaveAnXAndYScale) {
        c.xscale = in.I16();
        c.yscale = in.I16();
      } else if (flags & kWeHaveATwoByTwo) {
        c.xscale = in.I16();
        c.scale01 = in.I16();
        c.scale10 = in.I16();
        c.yscale = in.I16();
      }
      // Ends the loop when the data runs out, even if the flags keep announcing more components.
      if (!in.Ok()) return kTTErrData;
      components.push_back(c);
    } while (flags & kMoreComponents);
    // These are the last component's flags, the one place where Serialise announces instructions
    // too.
    if (flags & kWeHaveInstructions) {
      const uint16_t instructionLength = in.U16();
      const uint8_t* code = in.Take(instructionLength);
      if (!in.Ok()) return kTTErrData;
      instructions.assign(code, code + instructionLength);
    }
  }
  loaded = 1;
  return kTTErrNone;
}

void TTGLYPH::ComputeBounds() {
  int32_t x0 = 0x7FFF, y0 = 0x7FFF, x1 = -0x7FFF, y1 = -0x7FFF;
  std::vector<TTPOINT> flat;
  const std::vector<TTPOINT>* pts = &points;
  if (kind == 2) {
    std::vector<uint16_t> ends;
    // Flattening the components may set an error; the glyph keeps the one it had, and the box
    // covers whatever points came back.
    const int32_t error = error_;
    GetOutline(flat, ends);
    error_ = error;
    pts = &flat;
  }
  for (const TTPOINT& p : *pts) {
    x0 = std::min<int32_t>(x0, p.x);
    y0 = std::min<int32_t>(y0, p.y);
    x1 = std::max<int32_t>(x1, p.x);
    y1 = std::max<int32_t>(y1, p.y);
  }
  // Without points the start values would remain, an inverted box that Parse refuses.
  if (pts->empty() || (x0 == 0x7FFF && y0 == 0x7FFF && x1 == -0x7FFF && y1 == -0x7FFF)) x0 = y0 = x1 = y1 = 0;
  xMin = static_cast<int16_t>(x0);
  yMin = static_cast<int16_t>(y0);
  xMax = static_cast<int16_t>(x1);
  yMax = static_cast<int16_t>(y1);
}

// Coordinates are written as steps from the point before, the first from the origin. Points at
// -20000 and 20000 fit 16 bits, but the step of 40000 between them does not.
bool TTGLYPH::StepsFitWords() const {
  int32_t px = 0, py = 0;
  for (const TTPOINT& p : points) {
    const int32_t dx = p.x - px, dy = p.y - py;
    if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX) return false;
    px = p.x;
    py = p.y;
  }
  return true;
}

// Appends the glyph without padding; an empty glyph appends nothing.
void TTGLYPH::Serialise(std::vector<uint8_t>& out) {
  if (kind == 1) {
    PutU16(out, numberOfContours);
    PutU16(out, xMin);
    PutU16(out, yMin);
    PutU16(out, xMax);
    PutU16(out, yMax);
    for (uint16_t end : endPtsOfContours) PutU16(out, end);
    PutU16(out, static_cast<uint16_t>(instructions.size()));
    out.insert(out.end(), instructions.begin(), instructions.end());
    const int32_t n = static_cast<int32_t>(points.size());
    // A kept outline may have been edited, so its flags are derived from the coordinates again.
    // Otherwise the flags as read are used, and they must still fit the points: whoever changes
    // points has to set kept.
    if (kept) {
      int32_t px = 0, py = 0;
      for (TTPOINT& p : points) {
        // The on-curve and overlap bits belong to the point; the other encoding bits are chosen
        // anew. A step of 0 takes no byte, 5 or -5 one byte with the sign in the flag, 300 a word.
        int32_t f = p.flags & (kPtOnCurve | kPtOverlap);
        const int32_t dx = p.x - px, dy = p.y - py;
        if (dx == 0) f |= kPtXSame;
        else if (dx > -256 && dx < 256) f |= kPtXShort | (dx > 0 ? kPtXSame : 0);
        if (dy == 0) f |= kPtYSame;
        else if (dy > -256 && dy < 256) f |= kPtYShort | (dy > 0 ? kPtYSame : 0);
        p.flags = (p.flags & ~0xFF) | f;
        px = p.x;
        py = p.y;
      }
      for (int32_t i = 0; i < n; ++i) {
        // The mask leaves out the repeat bit, which is being decided here, and the top bit.
        const bool same = i + 1 < n && ((points[i].flags ^ points[i + 1].flags) & 0x77) == 0;
        points[i].flags = same ? (points[i].flags | kPtRepeat) : (points[i].flags & ~kPtRepeat);
      }
    }
    // A run follows a flag that says so, over points whose flags match it.
    for (int32_t i = 0; i < n;) {
      const int32_t f = points[i].flags & 0x7F;
      int32_t j = i + 1, repeat = 0;
      // The repeat count is a byte, so a run covers at most 256 points: 300 equal flags become
      // runs of 256 and 44.
      while (j < n && repeat < 255 && (points[j - 1].flags & kPtRepeat) && ((points[j].flags ^ f) & 0x77) == 0) {
        ++j;
        ++repeat;
      }
      if (repeat) {
        out.push_back(static_cast<uint8_t>(f | kPtRepeat));
        out.push_back(static_cast<uint8_t>(repeat));
      } else {
        out.push_back(static_cast<uint8_t>(f & ~kPtRepeat));
      }
      i = j;
    }
    int32_t previous = 0;
    for (const TTPOINT& p : points) {
      const int32_t d = p.x - previous;
      // Just the magnitude is written; the sign went out with the flag.
      if (p.flags & kPtXShort) out.push_back(static_cast<uint8_t>(d < 0 ? -d : d));
      else if (!(p.flags & kPtXSame)) PutU16(out, d);
      previous = p.x;
    }
    previous = 0;
    for (const TTPOINT& p : points) {
      const int32_t d = p.y - previous;
      if (p.flags & kPtYShort) out.push_back(static_cast<uint8_t>(d < 0 ? -d : d));
      else if (!(p.flags & kPtYSame)) PutU16(out, d);
      previous = p.y;
    }
  } else if (kind == 2) {
    // Composites are written with -1, whatever negative count was read.
    PutU16(out, -1);
    PutU16(out, xMin);
    PutU16(out, yMin);
    PutU16(out, xMax);
    PutU16(out, yMax);
    const size_t count = components.size();
    for (size_t i = 0; i < count; ++i) {
      const TTCOMPONENT& c = components[i];
      // Continuation and instruction bits follow from the position in the list and the
      // instructions held, so components can be added or removed without touching flags.
      int32_t f = c.flags & 0xFFFF & ~kComponentWriterBits;
      if (i + 1 < count) f |= kMoreComponents;
      else if (!instructions.empty()) f |= kWeHaveInstructions;
      PutU16(out, static_cast<uint16_t>(f));
      PutU16(out, c.glyphIndex);
      if (f & kArg1And2AreWords) {
        PutU16(out, c.arg1);
        PutU16(out, c.arg2);
      } else {
        // The low byte serves both readings: offset -2 and point 254 are both 0xFE.
        out.push_back(static_cast<uint8_t>(c.arg1));
        out.push_back(static_cast<uint8_t>(c.arg2));
      }
      if (f & kWeHaveAScale) {
        PutU16(out, c.scale);
      } else if (f & kWeHaveAnXAndYScale) {
        PutU16(out, c.xscale);
        PutU16(out, c.yscale);
      } else if (f & kWeHaveATwoByTwo) {
        PutU16(out, c.xscale);
        PutU16(out, c.scale01);
        PutU16(out, c.scale10);
        PutU16(out, c.yscale);
      }
    }
    // Without a component no flag could announce the instructions, so they are left out.
    if (!instructions.empty() && count) {
      PutU16(out, static_cast<uint16_t>(instructions.size()));
      out.insert(out.end(), instructions.begin(), instructions.end());
    }
  }
}

int32_t TTGLYPH::DoWrite() {
  TTF_FILE* file = FindWriteFile();
  if (!file) return error_;
  error_ = kTTErrNone;
  // An outline still in the file is loaded first; glyfTABLE::DoWrite has usually done so and also
  // frees it.
  if (!HasOutline() && kind != 0) {
    LoadOutline();
    if (error_) return error_;
  }
  if (kind == 1 && !StepsFitWords()) return error_ = kTTErrValue;
  std::vector<uint8_t> out;
  Serialise(out);
  const int64_t end = int64_t{file->Tell()} + static_cast<int64_t>(out.size());
  // Pads with zeros until the file position is a multiple of four: an end at 18 gets 2 bytes, one
  // at 20 none.
  out.resize(out.size() + static_cast<size_t>((4 - end % 4) % 4), 0);
  if (!out.empty() && WriteData(out.data(), 1, static_cast<int32_t>(out.size())) != static_cast<int32_t>(out.size()))
    error_ = kTTErrFile;
  return error_;
}

glyfTABLE::glyfTABLE(TTF* owner, uint32_t length, uint32_t checksum, uint32_t offset)
    : TTF_TABLE(kKnownTags[kTagglyf].tag, owner, length, checksum, offset) {}

TTObject* glyfTABLE::Clone() const {
  auto* copy = new (std::nothrow) glyfTABLE(nullptr, 0, 0, 0);
  if (!copy) return nullptr;
  copy->CopyFrom(*this);
  copy->parent_ = parent_;
  return copy;
}

void glyfTABLE::CopyFrom(const TTObject& source) {
  TTObject::CopyFrom(source);
  const auto* src = dynamic_cast<const glyfTABLE*>(&source);
  if (!src || src == this) return;
  CopyTableFields(*src);
}

// Replaces all glyphs by count empty ones; zero or less leaves none. Their indices remain 0 until
// DoRead numbers them. On failure the glyphs made so far stay.
bool glyfTABLE::SetGlyphCount(int32_t count) {
  Clear();
  state_ = kTTStateChanged;
  try {
    children_.reserve(static_cast<size_t>(std::max(count, 0)));
  } catch (const std::bad_alloc&) {
    error_ = kTTErrMemory;
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* glyph = new (std::nothrow) TTGLYPH;
    if (!glyph) {
      error_ = kTTErrMemory;
      return false;
    }
    AddChild(glyph);
  }
  return true;
}

void glyfTABLE::AddGlyph(TTGLYPH* glyph) {
  // Taken before the glyph is added, when the count equals its future index.
  if (glyph) glyph->index = static_cast<int16_t>(GetChildCount());
  AddChild(glyph);
  state_ = kTTStateChanged;
}

// The table owns the glyph it returns.
TTGLYPH* glyfTABLE::NewGlyph(int32_t kind, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  auto* glyph = new (std::nothrow) TTGLYPH(kind, x0, y0, x1, y1);
  if (!glyph) {
    error_ = kTTErrMemory;
    return nullptr;
  }
  AddGlyph(glyph);
  return glyph;
}

void glyfTABLE::SetGlyph(TTGLYPH* glyph, int32_t i) {
  if (i < 0 || i >= GetChildCount()) return;
  // The old glyph is destroyed and the new one owned by the table, so it must not be the glyph
  // already in this slot. Null leaves the slot empty.
  delete children_[i];
  children_[i] = glyph;
  if (glyph) {
    glyph->parent_ = this;
    glyph->index = static_cast<int16_t>(i);
  }
  state_ = kTTStateChanged;
}

// Removes first to end - 1; an empty range or one outside the table changes nothing. Composites
// that stay are decomposed while the glyphs they may refer to are still there.
void glyfTABLE::RemoveGlyphs(int32_t first, int32_t end) {
  const int32_t count = GetChildCount();
  if (first < 0 || first >= end || end > count) return;
  for (int32_t i = 0; i < count; ++i) {
    if (i >= first && i < end) continue;
    TTGLYPH* g = GetGlyph(i);
    if (!g || g->kind != 2) continue;
    const bool loadedHere = !g->HasOutline();
    g->LoadOutline();
    if (!g->components.empty()) g->Decompose();
    else if (loadedHere) g->FreeOutline();
  }
  for (int32_t i = 0; i < count; ++i) {
    if (i >= first && i < end) continue;
    TTGLYPH* g = GetGlyph(i);
    if (!g || g->kind != 2) continue;
    // The new component numbers exist in memory alone; a reload would bring back the old ones.
    // With 5 and 6 removed, component 9 becomes 7.
    g->kept = 1;
    for (TTCOMPONENT& c : g->components)
      if (c.glyphIndex >= end) c.glyphIndex = static_cast<uint16_t>(c.glyphIndex - (end - first));
  }
  // RemoveChildren takes the last index itself, not the one after it.
  RemoveChildren(first, end - 1);
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (TTGLYPH* g = GetGlyph(i)) g->index = static_cast<int16_t>(i);
  state_ = kTTStateChanged;
}

int32_t glyfTABLE::DoRead() {
  if (!PrepareRead()) return error_;
  TTF* font = GetFont();
  const bool lazy = font && (font->flags & TTF::kLazyOutlines);
  TTF_FILE* file = FindReadFile();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    TTGLYPH* g = GetGlyph(i);
    if (!g) continue;
    g->index = static_cast<int16_t>(i);
    // Cleared first, as FreeOutline would otherwise leave an earlier outline in place.
    g->kept = 0;
    g->FreeOutline();
    if (g->readLength <= 0) {
      g->kind = 0;
      g->numberOfContours = 0;
      continue;
    }
    // Five words hold the contour count and the box, enough to tell the kind. Since kept stays 0,
    // the outline can be loaded and freed as needed.
    if (lazy) {
      uint8_t header[10];
      const int64_t at = int64_t{fileOffset} + g->readOffset;
      if (g->readLength < 10 || at > INT32_MAX || file->Seek(static_cast<int32_t>(at), TTF_FILE::kSeekSet) != at ||
          file->Read(header, 10) != 10) {
        g->error_ = kTTErrData;
      } else {
        BEReader in(header, 10);
        g->numberOfContours = in.I16();
        g->xMin = in.I16();
        g->yMin = in.I16();
        g->xMax = in.I16();
        g->yMax = in.I16();
        g->kind = g->numberOfContours < 0 ? 2 : (g->numberOfContours == 0 ? 0 : 1);
        g->state_ = kTTStateRead;
      }
    } else {
      g->LoadOutline();
      // Keeps the outline in memory after a full read, which also means its flags are chosen anew
      // on writing.
      g->kept = 1;
    }
    if (g->error_) {
      // The first glyph that fails ends the read, and its error becomes the table's.
      error_ = g->error_;
      break;
    }
  }
  return error_;
}

int32_t glyfTABLE::DoWrite() {
  if (!PrepareWrite()) return error_;
  TTF_FILE* file = FindWriteFile();
  const int32_t start = file->Tell();
  TTF* font = GetFont();
  const int32_t count = GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    TTGLYPH* g = GetGlyph(i);
    if (!g) continue;
    const int32_t at = file->Tell();
    // Computed for outlines made in memory; a box from the file stays as it was.
    if (g->kept && !g->boxAsRead) g->ComputeBounds();
    const bool loadedHere = !g->HasOutline() && g->kind != 0;
    if (loadedHere) g->LoadOutline();
    if (!g->error_) g->Write(file);
    // Offsets count from the table's start, and the length, taken from the file position, includes
    // the padding.
    g->offset = at - start;
    g->length = file->Tell() - at;
    if (loadedHere) g->FreeOutline();
    if (g->error_) {
      error_ = g->error_;
      return error_;
    }
    // Called at glyphs 0, 50, 100 and so on; a nonzero answer stops with the glyphs up to here
    // already in the file.
    if (i % 50 == 0 && font && font->progress && font->progress(1, count + i) != 0) return error_ = kTTErrCancelled;
  }
  // Sanitizers refuse a glyf table of no bytes; glyphs without outlines still take none.
  if (file->Tell() == start) {
    const uint8_t zero = 0;
    if (WriteData(&zero, 1, 1) != 1) error_ = kTTErrFile;
  }
  return error_;
}
