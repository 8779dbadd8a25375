/*
 * Turns the axes and deltas of a variable font into masters of the target font. FVAR_TABLE::Read
 * adds the axes to the target; GVAR_TABLE::Read then needs that design, and glyphs already laid
 * out for its masters, to build corner masters as the default master plus summed deltas. Both load
 * their whole table into memory and parse it through an OT_BUFFER, so a bad offset ends in an
 * OT_EXCEPTION. That exception can come midway: axes or glyphs handled before it stay changed in
 * the target.
 */
#include "opentype/ot_variations.h"

#include "engine/glyph/glyph.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kPeakOne = 0x4000;  // 1.0 in F2Dot14
// This flag and the next two sit in the top four bits of a tuple header's second word, above a
// twelve-bit shared tuple index.
constexpr uint16_t kEmbeddedPeak = 0x8000;
constexpr uint16_t kIntermediate = 0x4000;
constexpr uint16_t kPrivatePoints = 0x2000;
constexpr uint16_t kSharedPoints = 0x8000;

// Point numbers of a tuple: all of them, or a list.
struct POINTS {
  // While true, numbers stays empty and delta k belongs to point k.
  bool all = true;
  std::vector<uint16_t> numbers;
};

// A first byte with its top bit set is the high part of a two-byte count: 0x81 0x05 gives 261. The
// numbers are stored as differences, so 3, 2, 4 mean points 3, 5 and 9.
POINTS ReadPackedPoints(OT_BUFFER& in) {
  POINTS out;
  uint32_t count = in.ReadU8();
  if (count == 0) return out;
  out.all = false;
  if (count & 0x80) count = (count & 0x7F) << 8 | in.ReadU8();
  out.numbers.reserve(count);
  uint32_t point = 0;
  while (out.numbers.size() < count) {
    const uint8_t control = in.ReadU8();
    const int32_t run = (control & 0x7F) + 1;
    for (int32_t i = 0; i < run && out.numbers.size() < count; ++i) {
      point += (control & 0x80) ? in.ReadU16() : in.ReadU8();
      out.numbers.push_back(static_cast<uint16_t>(point));
    }
  }
  return out;
}

// Up to count deltas, stopping at end (a position in the buffer).
std::vector<int32_t> ReadPackedDeltas(OT_BUFFER& in, size_t count, int32_t end) {
  std::vector<int32_t> out;
  out.reserve(count);
  // end is tested only before a control byte, so a run begun before it may read on past it;
  // GVAR_TABLE::Read seeks to the tuple's end afterwards.
  while (out.size() < count && in.Position() < end) {
    // 0x83 stands for four zeros without data bytes, 0x41 for two signed words, 0x02 for three
    // signed bytes.
    const uint8_t control = in.ReadU8();
    const int32_t run = (control & 0x3F) + 1;
    for (int32_t i = 0; i < run && out.size() < count; ++i) {
      if (control & 0x80)
        out.push_back(0);
      else if (control & 0x40)
        out.push_back(static_cast<int16_t>(in.ReadU16()));
      else
        out.push_back(static_cast<int8_t>(in.ReadU8()));
    }
  }
  return out;
}

// The corner a tuple's peaks name (bit a set: 1 on axis a); -1 when a peak is neither 0 nor
// 1, or not 0 on an axis the design lacks; 0 for the default. The masters lie where the axes
// the design lacks are at their default, where such a tuple adds nothing.
int32_t CornerOf(const std::vector<uint16_t>& peaks, int32_t designAxes) {
  // With two design axes, peaks {0x4000, 0} give 1 and {0x4000, 0x4000} give 3; a peak of 0xC000
  // gives -1.
  int32_t corner = 0;
  for (size_t a = 0; a < peaks.size(); ++a) {
    if (peaks[a] == 0) continue;
    if (peaks[a] != kPeakOne || a >= static_cast<size_t>(designAxes)) return -1;
    corner |= 1 << a;
  }
  return corner;
}

}  // namespace

std::vector<uint8_t> OT_LoadTableBytes(const OTF_TABLE& table, TTF_FILE* file) {
  TTF_FILE* in = file ? file : (table.font ? table.font->input : nullptr);
  if (!in) throw OT_EXCEPTION(OtError::kNoInput);
  // Added in 64 bits so that the sum cannot wrap, and checked before the allocation, so a false
  // length costs no memory.
  const int64_t end = int64_t{table.offset} + table.length;
  if (end > in->Length() || table.offset > 0x7FFFFFFFu) throw OT_EXCEPTION(OtError::kPastEnd);
  std::vector<uint8_t> bytes(table.length);
  if (in->Seek(static_cast<int32_t>(table.offset), TTF_FILE::kSeekSet) != static_cast<int32_t>(table.offset) ||
      (table.length && in->Read(bytes.data(), static_cast<int32_t>(table.length)) != static_cast<int32_t>(table.length)))
    throw OT_EXCEPTION(OtError::kPastEnd);
  return bytes;
}

std::vector<uint8_t> OT_VARIATION_TABLE::LoadForTarget(TTF_FILE* source) const {
  if (!font) throw OT_EXCEPTION(OtError::kNoFont);
  if (!target) throw OT_EXCEPTION(OtError::kNoTargetFont);
  return OT_LoadTableBytes(*this, source);
}

int32_t FVAR_TABLE::Read(TTF_FILE* source) {
  const std::vector<uint8_t> bytes = LoadForTarget(source);
  OT_BUFFER in;
  in.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
  version = in.ReadU32();
  const uint16_t axesOffset = in.ReadU16();
  in.ReadU16();
  axisCount = in.ReadU16();
  const uint16_t axisSize = in.ReadU16();
  // Records are at least 20 bytes apart, so a size of 0 cannot make each axis read the same record
  // again.
  const uint32_t stride = std::max<uint32_t>(axisSize, 20);
  for (uint32_t a = 0; a < axisCount; ++a) {
    uint8_t record[20];
    in.Seek(axesOffset + a * stride);
    in.ReadBytes(record, sizeof record);
    char tag[5] = {};
    std::memcpy(tag, record, 4);
    target->AddAxis(tag);
  }
  // Asked after the axes are added, so the weights match the design with its new axes; without a
  // design there is one master.
  target->weights.count = target->design ? target->design->MasterCount() : 1;
  target->weights.SetEqual();
  state = kParsed;
  return 0;
}

int32_t GVAR_TABLE::Read(TTF_FILE* source) {
  const std::vector<uint8_t> bytes = LoadForTarget(source);
  OT_BUFFER in;
  in.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
  version = in.ReadU32();
  axisCount = in.ReadU16();
  if (axisCount != fvarAxisCount) throw OT_EXCEPTION(OtError::kAxisMismatch);
  const int32_t designAxes = target->design ? target->design->AxisCount() : 0;
  sharedTupleCount = in.ReadU16();
  const uint32_t sharedTuplesOffset = in.ReadU32();
  const uint16_t glyphCount = in.ReadU16();
  const uint16_t flags = in.ReadU16();
  const uint32_t dataOffset = in.ReadU32();
  std::vector<uint32_t> offsets(size_t{glyphCount} + 1);
  // Glyph j's data runs from offsets[j] to offsets[j + 1]. The short form stores half the offset:
  // 16 means byte 32.
  for (uint32_t& o : offsets) o = (flags & 1) ? in.ReadU32() : 2u * in.ReadU16();

  const int32_t masters = target->design ? std::min(target->design->MasterCount(), kMasterCapacity) : 1;
  masterOfTuple.assign(sharedTupleCount, -1);
  sharedTuples.Clear();
  std::vector<uint16_t> peaks(axisCount);
  in.Seek(sharedTuplesOffset);
  for (int32_t t = 0; t < sharedTupleCount; ++t) {
    for (uint16_t& p : peaks) p = in.ReadU16();
    const TUPLE first{static_cast<int16_t>(axisCount > 0 ? peaks[0] : 0), static_cast<int16_t>(axisCount > 1 ? peaks[1] : 0)};
    sharedTuples.Append(&first, 1);
    const int32_t corner = CornerOf(peaks, designAxes);
    // Corner 0 is the default master, which no tuple may move, and a corner beyond the masters has
    // nowhere to go. Both keep -1.
    if (corner > 0 && corner < masters) masterOfTuple[static_cast<size_t>(t)] = corner;
  }

  GROWARRAY<GLYPH*>* glyphs = target->glyphs.get();
  const int32_t fontGlyphs = glyphs ? glyphs->Count() : 0;
  std::vector<PACKEDPOINT> deltas;
  for (int32_t j = 0; j < glyphCount && j < fontGlyphs; ++j) {
    GLYPH* glyph = glyphs->Data()[j];
    const uint32_t start = dataOffset + offsets[static_cast<size_t>(j)];
    const uint32_t end = dataOffset + offsets[static_cast<size_t>(j) + 1];
    // Overlapping glyph data would let a small table make every glyph read it again.
    if (end < start || end > bytes.size() || start > bytes.size()) throw OT_EXCEPTION(OtError::kPastEnd);
    // The deltas are laid out for exactly this many masters, and NODE steps by it, so a glyph with
    // another count is left alone.
    if (!glyph || end == start || glyph->Masters() != masters || masters < 2) continue;
    OT_BUFFER data;
    data.Init(bytes.data() + start, static_cast<int32_t>(end - start));

    const int32_t nodes = glyph->NodeCount();
    const int32_t components = glyph->ComponentCount();
    // Four extra points follow the nodes and components, and the second gives the advance: 10
    // nodes without components make 14 points, with the advance at 11.
    const int32_t pointCount = nodes + components + 4;
    const int32_t advancePoint = nodes + components + 1;
    // Per master, per point: the sum of the deltas of the corner tuples at or below it.
    deltas.assign(static_cast<size_t>(masters) * static_cast<size_t>(pointCount), PACKEDPOINT{});
    bool moved = false;

    const uint16_t tupleCount = data.ReadU16();
    const uint16_t serialized = data.ReadU16();
    struct HEADER {
      uint16_t size;
      uint16_t flags;
      int32_t corner;
    };
    std::vector<HEADER> headers;
    // The headers lie together, apart from the point and delta data, so they are gathered before
    // that data is read.
    for (int32_t t = 0; t < (tupleCount & 0x0FFF); ++t) {
      HEADER h{data.ReadU16(), 0, -1};
      const uint16_t index = data.ReadU16();
      h.flags = index & 0xF000;
      // Skipped only to reach the next header: an embedded peak leaves the corner at -1, so its
      // tuple moves nothing.
      if (h.flags & kEmbeddedPeak) data.Seek(static_cast<uint32_t>(data.Position() + 2 * axisCount));
      if (h.flags & kIntermediate) data.Seek(static_cast<uint32_t>(data.Position() + 4 * axisCount));
      const int32_t shared = index & 0x0FFF;
      if (!(h.flags & kEmbeddedPeak) && shared < sharedTupleCount) h.corner = masterOfTuple[static_cast<size_t>(shared)];
      headers.push_back(h);
    }
    data.Seek(serialized);
    POINTS sharedPoints;
    if (tupleCount & kSharedPoints) sharedPoints = ReadPackedPoints(data);
    for (const HEADER& h : headers) {
      const int32_t tupleStart = data.Position();
      const int32_t tupleEnd = tupleStart + h.size;
      const POINTS own = (h.flags & kPrivatePoints) ? ReadPackedPoints(data) : POINTS{};
      const POINTS& points = (h.flags & kPrivatePoints) ? own : sharedPoints;
      const size_t listed = points.all ? static_cast<size_t>(pointCount) : points.numbers.size();
      if (h.corner > 0) {
        // The x deltas come first, then the y deltas: with 3 points listed, entry k has its x at k
        // and its y at 3 + k.
        const std::vector<int32_t> values = ReadPackedDeltas(data, 2 * listed, tupleEnd);
        const size_t n = values.size() / 2 < listed ? 0 : listed;  // a short tuple moves nothing
        for (size_t k = 0; k < n; ++k) {
          const int32_t p = points.all ? static_cast<int32_t>(k) : points.numbers[k];
          if (p >= pointCount) continue;
          for (int32_t m = 1; m < masters; ++m) {
            // A master takes the tuples whose axes it has at 1: of four masters, corner 1 moves
            // masters 1 and 3, corner 3 only master 3.
            if ((m & h.corner) != h.corner) continue;
            PACKEDPOINT& d = deltas[static_cast<size_t>(m) * static_cast<size_t>(pointCount) + static_cast<size_t>(p)];
            d.x = static_cast<int16_t>(d.x + values[k]);
            d.y = static_cast<int16_t>(d.y + values[listed + k]);
          }
          moved = true;
        }
      }
      // Passes over deltas left unread, as for a tuple without a corner.
      data.Seek(static_cast<uint32_t>(tupleEnd));
    }
    if (!moved) continue;

    uint8_t* node = nodes > 0 ? glyph->GetNode(0) : nullptr;
    for (int32_t i = 0; i < nodes && node; ++i, node = NODE::Next(node, masters)) {
      for (int32_t m = 1; m < masters; ++m) {
        const PACKEDPOINT d = deltas[static_cast<size_t>(m) * static_cast<size_t>(pointCount) + static_cast<size_t>(i)];
        for (int32_t k = 0; k < NODE::PointCount(node); ++k) {
          // Starts from master 0, so what master m held before does not matter.
          PACKEDPOINT q = NODE::Point(node, masters, k, 0);
          q.x = static_cast<int16_t>(q.x + d.x);
          q.y = static_cast<int16_t>(q.y + d.y);
          NODE::SetPoint(node, masters, k, m, q);
        }
      }
    }
    // The advance is built from the default master in the same way; the metrics' y is left as it
    // was.
    for (int32_t m = 1; m < masters && m < glyph->MetricsCount(); ++m) {
      const PACKEDPOINT d = deltas[static_cast<size_t>(m) * static_cast<size_t>(pointCount) + static_cast<size_t>(advancePoint)];
      glyph->metrics[m].x = static_cast<int16_t>(glyph->metrics[0].x + d.x);
    }
  }
  state = kParsed;
  return 0;
}
