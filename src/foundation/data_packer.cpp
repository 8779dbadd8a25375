/*
 * Cuts a run of bytes into chunks, codes each into a scratch buffer and writes its length and
 * codes, and turns such chunks back into bytes. Pack hands its run to PackPieces as a single
 * piece, so one loop does all the coding. LImageDataPacker splits wide pixels into planes and
 * sends each plane through the base class as a run of its own. A reader therefore has to ask for
 * the same counts in the same order as the writer packed them.
 */
#include "foundation/data_packer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/errors.h"
#include "foundation/packbits.h"

namespace {
// Scratch for one coded chunk; not cleared, only what the coder writes is read.
std::unique_ptr<uint8_t[]> ChunkBuffer() { return std::unique_ptr<uint8_t[]>(new uint8_t[LDataPacker::kChunkReadLimit]); }
}  // namespace

void LDataPacker::Pack(const void* source, int32_t count, LStream& stream) {
  PackPieces({SPiece{static_cast<const uint8_t*>(source), count}}, stream);
}

void LDataPacker::PackPieces(const std::vector<SPiece>& all, LStream& stream) {
  std::vector<SPiece> pieces;
  int64_t left = 0;
  for (const SPiece& p : all)
    if (p.count > 0) pieces.push_back(p), left += p.count;
  if (left <= 0) return;
  auto coded = ChunkBuffer();
  std::vector<uint8_t> staged;
  size_t k = 0;    // the piece the next byte is in
  int64_t at = 0;  // and its place there
  while (left > 0) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(left, kChunkSource));
    const uint8_t* in = pieces[k].bytes + at;
    if (pieces[k].count - at < want) {
      // A chunk across pieces is coded from a gathered copy.
      staged.resize(static_cast<size_t>(want));
      int64_t got = 0;
      // Two pieces of 10000 bytes: the first chunk wants 16384 and takes 10000 from piece 0 and
      // 6384 from piece 1. The piece at k starts at `at`, those after it at 0.
      for (size_t j = k; got < want; ++j) {
        const int64_t from = j == k ? at : 0, n = std::min(pieces[j].count - from, want - got);
        std::memcpy(staged.data() + got, pieces[j].bytes + from, static_cast<size_t>(n));
        got += n;
      }
      in = staged.data();
    }
    uint8_t* out = coded.get();
    const int32_t used = PackBitsEncode(in, want, out, kChunkSource);
    if (used <= 0) throw PixMapException(ErrCode::kInternalCheck, "packer made no progress");
    // The encoder has moved `out` past its codes, so the distance from the start is the length to
    // store.
    const auto length = static_cast<int32_t>(out - coded.get());
    stream.WriteInt32(length);
    if (stream.WriteRaw(coded.get(), length) != 0) throw LException(ErrCode::kWriteError);
    // Just the bytes the encoder reports as taken count; what is left of `want` opens the next
    // chunk.
    left -= used;
    for (int64_t step = used; step > 0;) {
      const int64_t n = std::min(step, pieces[k].count - at);
      step -= n, at += n;
      if (at == pieces[k].count && k + 1 < pieces.size()) ++k, at = 0;
    }
  }
}

void LDataPacker::Unpack(LStream& stream, void* destination, int32_t count) {
  if (count <= 0) return;
  auto coded = ChunkBuffer();
  auto* out = static_cast<uint8_t*>(destination);
  int32_t produced = 0;
  while (produced < count) {
    uint32_t length = 0;
    stream.ReadInt32(length);
    // Compared unsigned, so a negative length is refused too, and before the read because the
    // scratch buffer ends at kChunkReadLimit.
    if (length > static_cast<uint32_t>(kChunkReadLimit))
      throw PixMapException(ErrCode::kInternalCheck, "packed chunk too long");
    stream.ReadRaw(coded.get(), static_cast<int32_t>(length));
    produced += PackBitsDecode(coded.get(), static_cast<int32_t>(length), out,
                               std::min(count - produced, kChunkSource));
  }
}

void LImageDataPacker::Pack(const void* source, int32_t count, LStream& stream) {
  const int32_t planes = Planes();
  if (planes == 1) {
    LDataPacker::Pack(source, count, stream);
    return;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  // With 2 planes and 7 bytes n is 3, and the seventh byte is not written.
  const int32_t n = std::max(count, 0) / planes;
  std::vector<uint8_t> plane(static_cast<size_t>(n));
  for (int32_t k = 0; k < planes; ++k) {
    for (int32_t i = 0; i < n; ++i) plane[static_cast<size_t>(i)] = in[i * planes + k];
    // The qualified name calls the base version; a virtual call would come back here.
    LDataPacker::Pack(plane.data(), n, stream);
  }
}

void LImageDataPacker::Unpack(LStream& stream, void* destination, int32_t count) {
  const int32_t planes = Planes();
  if (planes == 1) {
    LDataPacker::Unpack(stream, destination, count);
    return;
  }
  auto* out = static_cast<uint8_t*>(destination);
  const int32_t n = std::max(count, 0) / planes;
  // A row that is not whole pixels has a tail no plane holds.
  if (count > n * planes) std::memset(out + n * planes, 0, static_cast<size_t>(count - n * planes));
  std::vector<uint8_t> plane(static_cast<size_t>(n));
  for (int32_t k = 0; k < planes; ++k) {
    LDataPacker::Unpack(stream, plane.data(), n);
    for (int32_t i = 0; i < n; ++i) out[i * planes + k] = plane[static_cast<size_t>(i)];
  }
}
