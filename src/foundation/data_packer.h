// Bulk bytes in a stream as PackBits-coded chunks: each chunk a 32-bit length (in the
// stream's byte order) and at most 16384 coded bytes for at most 16384 source bytes. The
// chunk count is not stored: the reader stops when it has the bytes it was asked for.
// Reading refuses a chunk length over 16640 (internal-check error 0x61737274), a stream that
// ends early (-19) and codes that run past their chunk (-50).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lstream.h"

class LDataPacker {
public:
  static constexpr int32_t kChunkSource = 16384;
  static constexpr int32_t kChunkReadLimit = 16640;

  // Bytes that follow one another in what is packed without lying together in memory.
  struct SPiece {
    const uint8_t* bytes;
    int64_t count;
  };

  virtual ~LDataPacker() = default;
  virtual void Pack(const void* source, int32_t count, LStream& stream);
  // The chunks Pack writes for the pieces put together, without putting them together: a
  // page's rows are coded where they lie.
  static void PackPieces(const std::vector<SPiece>& pieces, LStream& stream);
  virtual void Unpack(LStream& stream, void* destination, int32_t count);
};

// For rows of 16- or 32-bit pixels: each byte plane (byte k of every pixel) is packed on its
// own, plane 0 first, which packs far better than the interleaved bytes. Depths up to 8 pack
// as they are.
class LImageDataPacker : public LDataPacker {
public:
  explicit LImageDataPacker(int16_t depth) : depth_(depth) {}
  void Pack(const void* source, int32_t count, LStream& stream) override;
  void Unpack(LStream& stream, void* destination, int32_t count) override;

private:
  int32_t Planes() const { return depth_ <= 8 ? 1 : depth_ == 16 ? 2 : 4; }
  int16_t depth_;
};
