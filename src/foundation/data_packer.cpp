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
  if (count <= 0) return;
  auto coded = ChunkBuffer();
  const auto* in = static_cast<const uint8_t*>(source);
  int32_t left = std::max(count, 0);
  while (left > 0) {
    uint8_t* out = coded.get();
    const int32_t used = PackBitsEncode(in, std::min(left, kChunkSource), out, kChunkSource);
    if (used <= 0) throw PixMapException(ErrCode::kInternalCheck, "packer made no progress");
    const auto length = static_cast<int32_t>(out - coded.get());
    stream.WriteInt32(length);
    if (stream.WriteRaw(coded.get(), length) != 0) throw LException(ErrCode::kWriteError);
    left -= used;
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
  const int32_t n = std::max(count, 0) / planes;
  std::vector<uint8_t> plane(static_cast<size_t>(n));
  for (int32_t k = 0; k < planes; ++k) {
    for (int32_t i = 0; i < n; ++i) plane[static_cast<size_t>(i)] = in[i * planes + k];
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
