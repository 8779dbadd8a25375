// Two small byte coders over whole blocks in memory: a run-length coder with one control byte
// per run or literal stretch, and a coder that stores a block as its most frequent byte, a bit
// map of the other bytes' places and those bytes (with XOR delta filters that make slowly
// varying rows more uniform first). Decoders check their input against its length and throw
// LException(-19) when it ends early.
#pragma once

#include <cstdint>
#include <vector>

class CRLECompression {
public:
  virtual ~CRLECompression() = default;
  // Control 0..127: that many + 1 literal bytes follow; 128..255: the next byte repeated
  // control - 126 times.
  std::vector<uint8_t> Encode(const uint8_t* data, int32_t count);
  // 0, or -1 when the output would pass size; size becomes the bytes produced.
  int32_t Decode(const uint8_t* data, int32_t length, uint8_t* out, int32_t& size);
};

class CStCompression {
public:
  virtual ~CStCompression() = default;
  // The most frequent byte m (the lowest of equally frequent ones), ceil(n / 8) bit-map bytes
  // (most significant bit first, 1 = stored), then the bytes other than m.
  std::vector<uint8_t> Encode(const uint8_t* data, int32_t count);
  // Writes exactly count bytes; 0.
  int32_t Decode(const uint8_t* block, int32_t length, uint8_t* out, int32_t count);
  // In place: each byte becomes itself XOR its predecessor; XorUndelta undoes it.
  static void XorDelta(uint8_t* data, int32_t count);
  static void XorUndelta(uint8_t* data, int32_t count);
};
