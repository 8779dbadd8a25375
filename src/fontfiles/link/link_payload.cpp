// Glyph payloads: the upload form the program writes and the download form it reads.
#include "fontfiles/link/link_payload.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/coded_buffer.h"
#include "engine/glyph/glyph.h"
#include "fontfiles/link/kv_client.h"
#include "fontfiles/link/link_glyph.h"
#include "fontfiles/link/link_reply.h"
#include "foundation/byte_order.h"
#include "foundation/lhandlestream.h"

using namespace linkreply;

namespace {

constexpr int32_t kGlyphBufferSize = 60000;

// One coded buffer for every glyph written, grown as glyphs need.
CODEDBUFFER& GlyphBuffer() {
  struct Holder {
    Holder() {
      buffer.SetGrowable(1);
      buffer.Allocate(kGlyphBufferSize);
    }
    CODEDBUFFER buffer;
  };
  thread_local Holder holder;
  holder.buffer.Rewind();
  return holder.buffer;
}

// The memory of a handle stream, read in place; null for other streams.
const uint8_t* HandleBytes(LStream& s) {
  auto* handle = dynamic_cast<LHandleStream*>(&s);
  return handle && handle->GetDataHandle() ? handle->GetDataHandle()->data : nullptr;
}

// A payload word: in place from a handle's memory when it is there (a typed stream read costs
// more than the word's use), otherwise through the stream, which refuses a short read.
template <class T>
T ReadWord(LStream& s, const uint8_t* bytes) {
  T v;
  if (bytes && Left(s) >= static_cast<int32_t>(sizeof v)) {
    v = static_cast<T>(LoadUInt<std::make_unsigned_t<T>>(bytes + s.GetPosition(), s.GetSwapBytes()));
    Skip(s, sizeof v);
  } else if constexpr (sizeof v == 2) {
    s.ReadInt16(v);
  } else {
    s.ReadInt32(v);
  }
  return v;
}

// The payload's block of n bytes as a coded buffer, read in place when the stream is a handle.
class Block {
public:
  Block(LStream& s, const uint8_t* bytes, int32_t n) {
    if (bytes) {
      buffer_.Attach(const_cast<uint8_t*>(bytes) + s.GetPosition(), n);
      Skip(s, n);
    } else {
      copy_.resize(static_cast<size_t>(n));
      s.ReadRaw(copy_.data(), n);
      buffer_.Attach(copy_.data(), n);
    }
  }
  CODEDBUFFER& Coded() { return buffer_; }

private:
  std::vector<uint8_t> copy_;
  CODEDBUFFER buffer_;
};

void ReadBox(LStream& s, int16_t box[4]) {
  uint8_t raw[8] = {};
  s.ReadAvailable(raw, 8);
  for (int i = 0; i < 4; ++i) box[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
}

// The upload payload of a glyph from the start of `out`. The words around the two records go
// in a stretch at a time: a call each would cost more than the glyph's own record.
void PutPayload(const GLYPH& glyph, CODEDBUFFER& out, bool bigEndian) {
  uint8_t words[256];
  size_t n = 0;
  const auto flush = [&] {
    out.PutRaw(words, static_cast<int32_t>(n));
    n = 0;
  };
  const auto put16 = [&](int32_t v) {
    if (n + 2 > sizeof words) flush();
    StoreUInt(static_cast<uint16_t>(v), words + n, bigEndian);
    n += 2;
  };
  const auto put32 = [&](int32_t v) {
    if (n + 4 > sizeof words) flush();
    StoreUInt(static_cast<uint32_t>(v), words + n, bigEndian);
    n += 4;
  };
  // A record after its length word, filled in once the record's size is known.
  const auto sized = [&](auto&& save) {
    put32(0);
    flush();
    const int32_t at = out.Size() - 4;
    save();
    StoreUInt(static_cast<uint32_t>(out.Size() - at - 4), out.Start() + at, bigEndian);
  };
  const int32_t masters = glyph.Masters();
  put16(masters);
  sized([&] { glyph.Save(out); });
  sized([&] { glyph.SaveImage(out); });
  const int32_t pairs = std::min(glyph.KerningCount(), 32767);
  put16(pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    put16(glyph.kernKeys.Data()[i]);
    const int16_t* row = glyph.KerningRow(i);
    for (int32_t m = 0; m < masters; ++m) put16(row[m]);
  }
  const int32_t codes = glyph.UnicodeCount();
  put16(codes);
  for (int32_t i = 0; i < codes; ++i) put32(glyph.GetUnicode(i));
  flush();
}

}  // namespace

int32_t LinkWriteGlyph(const GLYPH* glyph, LStream& stream, int32_t) {
  if (!glyph) {
    stream.WriteInt16(0);
    return 0;
  }
  // Put together in the glyph buffer, the payload reaches the stream in one write: the
  // stream's typed writes, each a call and a growth check, cost more than the whole copy.
  CODEDBUFFER& out = GlyphBuffer();
  PutPayload(*glyph, out, stream.GetSwapBytes());
  PutRaw(stream, out.Start(), out.Size());
  return 0;
}

LinkPayload ReadGlyphPayload(LStream& s, GLYPH** out, int16_t box[4]) {
  *out = nullptr;
  const uint8_t* bytes = HandleBytes(s);
  const auto i16 = [&] { return ReadWord<int16_t>(s, bytes); };
  const auto i32 = [&] { return ReadWord<int32_t>(s, bytes); };
  const int16_t masters = i16();
  if (masters <= 0) {
    ReadBox(s, box);
    return LinkPayload::empty;
  }
  if (masters > kMasterCapacity) return LinkPayload::bad;
  auto glyph = std::make_unique<GLYPH>(masters);
  int32_t length = i32();
  if (length > 0) {
    if (length > Left(s)) return LinkPayload::bad;
    Block block(s, bytes, length);
    if (!glyph->Load(block.Coded()) || glyph->Masters() != masters) return LinkPayload::bad;
  }
  length = i32();
  if (length > 0) {
    if (length > Left(s)) return LinkPayload::bad;
    Block block(s, bytes, length);
    if (!glyph->LoadImage(block.Coded())) return LinkPayload::bad;
  }
  const int16_t pairs = i16();
  if (pairs < 0 || int64_t{pairs} * (2 + 2 * masters) > Left(s)) return LinkPayload::bad;
  if (pairs > 0 && !glyph->kernValues) {
    glyph->kernKeys.Clear();
    glyph->kernValues = std::make_unique<GROWARRAY16>(masters, 1);
  }
  if (glyph->kernValues && glyph->kernValues->Count() != glyph->kernKeys.Count()) return LinkPayload::bad;
  for (int16_t p = 0; p < pairs; ++p) {
    const int32_t wide = i16();
    int16_t row[kMasterCapacity];
    for (int32_t m = 0; m < masters; ++m) row[m] = i16();
    glyph->kernKeys.Append(&wide, 1);
    glyph->kernValues->Append(row, 1);
  }
  const int16_t codes = i16();
  if (codes < 0 || int64_t{codes} * 2 > Left(s)) return LinkPayload::bad;
  for (int16_t i = 0; i < codes; ++i) glyph->AddUnicode(ReadWord<uint16_t>(s, bytes));
  ReadBox(s, box);
  *out = glyph.release();
  return LinkPayload::ok;
}

int32_t LinkReadGlyph(LStream& stream, GLYPH** glyph, int16_t box[4]) {
  if (!glyph || !box) return LINK_FAILED;
  *glyph = nullptr;
  try {
    return ReadGlyphPayload(stream, glyph, box) == LinkPayload::ok ? 0 : LINK_FAILED;
  } catch (const CodedError&) {
    return LINK_FAILED;
  } catch (const std::bad_alloc&) {
    return LINK_NO_MEMORY;
  }
}
