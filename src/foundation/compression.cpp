/*
 * The run-length encoder walks its input with cur, a byte read but not yet coded, and switches
 * between literal stretches and runs of two or more equal bytes. The other encoder counts byte
 * frequencies first, then marks and stores the exceptions in a second pass. Neither form holds its
 * decoded length, so the caller must supply the room or the exact count when decoding.
 */
#include "foundation/compression.h"

#include <array>

#include "foundation/errors.h"

namespace {

[[noreturn]] void Truncated() { throw LException(ErrCode::kReadError, "coded block ends early"); }

class RleWriter {
public:
  // A lone byte before a pair turns three bytes into four, hence the extra third.
  RleWriter(const uint8_t* data, int32_t count) : in_(data), n_(count) { out_.reserve(count + count / 3 + 2); }

  std::vector<uint8_t> Run() {
    if (n_ <= 0) return {};
    int32_t i = 1;
    uint8_t cur = in_[0];
    for (;;) {
      if (i >= n_) {  // a single byte left
        Literal(&cur, 1);
        break;
      }
      uint8_t b = in_[i++];
      if (b == cur) {
        if (!ContinueRun(cur, 2, i)) break;
        continue;
      }
      // A literal stretch, ended by the input, by two equal bytes or at 128 bytes. cur and b
      // are the input's bytes i - 2 and i - 1.
      const uint8_t* s = in_ + (i - 2);
      int32_t len = 2;
      while (i < n_ && s[len - 1] != s[len - 2] && len < 128) {
        ++len;
        ++i;
      }
      // The pair that ended the stretch is held back and opens a run: 1 2 3 3 gives the literals 1
      // 2, then a run of two 3s.
      if (len >= 3 && s[len - 1] == s[len - 2]) {
        Literal(s, len - 2);
        cur = s[len - 1];
        if (!ContinueRun(cur, 2, i)) break;
        continue;
      }
      Literal(s, len);
      if (i >= n_) break;
      cur = in_[i++];
    }
    // out_ is a member, so without the move it would be copied; the writer is spent afterwards.
    return std::move(out_);
  }

private:
  void Literal(const uint8_t* p, int32_t len) {
    out_.push_back(static_cast<uint8_t>(len - 1));
    out_.insert(out_.end(), p, p + len);
  }

  // Extends a run of cur; returns false when the input is used up with nothing pending,
  // else true with cur holding the next byte to look at.
  bool ContinueRun(uint8_t& cur, int32_t len, int32_t& i) {
    // 129 is the longest run a control byte can state: 128 + 129 - 2 = 255. Of 130 equal bytes,
    // the last becomes cur again and ends up as a literal.
    while (i < n_ && len < 129) {
      uint8_t x = in_[i++];
      if (x != cur) {
        Emit(cur, len);
        cur = x;
        return true;
      }
      ++len;
    }
    Emit(cur, len);
    if (i >= n_) return false;
    cur = in_[i++];
    return true;
  }

  void Emit(uint8_t byte, int32_t len) {
    out_.push_back(static_cast<uint8_t>(128 + len - 2));
    out_.push_back(byte);
  }

  const uint8_t* in_;
  int32_t n_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> CRLECompression::Encode(const uint8_t* data, int32_t count) {
  return RleWriter(data, count).Run();
}

int32_t CRLECompression::Decode(const uint8_t* data, int32_t length, uint8_t* out, int32_t& size) {
  const int32_t room = size;
  int32_t produced = 0, i = 0;
  int32_t result = 0;
  while (i < length) {
    int32_t c = data[i++];
    int32_t n = c < 128 ? c + 1 : c - 126;
    if (i + (c < 128 ? n : 1) > length) Truncated();
    // A stretch that passes the room is cut to what fits, so size then comes back equal to the
    // room. Output shorter than the room still answers 0, with the smaller size.
    if (produced + n > room) {
      result = -1;
      n = room - produced;
    }
    if (c < 128) {
      for (int32_t k = 0; k < n; ++k) out[produced + k] = data[i + k];
      i += c + 1;
    } else {
      for (int32_t k = 0; k < n; ++k) out[produced + k] = data[i];
      i += 1;
    }
    produced += n;
    if (result) break;
  }
  size = produced;
  return result;
}

std::vector<uint8_t> CStCompression::Encode(const uint8_t* data, int32_t count) {
  if (count < 0) count = 0;
  std::array<int32_t, 256> freq{};
  for (int32_t i = 0; i < count; ++i) ++freq[data[i]];
  uint8_t m = 0;
  for (int v = 1; v < 256; ++v)
    if (freq[v] > freq[m]) m = static_cast<uint8_t>(v);
  const int32_t mapBytes = (count + 7) / 8;
  std::vector<uint8_t> out(1 + mapBytes, 0);
  out[0] = m;
  // For 5 5 7 5, m is 5, index 2 sets 0x20 in the map byte, and 7 follows: three bytes in all.
  for (int32_t i = 0; i < count; ++i) {
    if (data[i] == m) continue;
    out[1 + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    out.push_back(data[i]);
  }
  return out;
}

int32_t CStCompression::Decode(const uint8_t* block, int32_t length, uint8_t* out, int32_t count) {
  if (count <= 0) return 0;
  const int32_t mapBytes = (count + 7) / 8;
  if (length < 1 + mapBytes) Truncated();
  const uint8_t m = block[0];
  const uint8_t* map = block + 1;
  int32_t next = 1 + mapBytes;
  for (int32_t i = 0; i < count; ++i) {
    if (map[i / 8] & (0x80 >> (i % 8))) {
      if (next >= length) Truncated();
      out[i] = block[next++];
    } else {
      out[i] = m;
    }
  }
  return 0;
}

void CStCompression::XorDelta(uint8_t* data, int32_t count) {
  // Goes backwards so that data[i - 1] still has its original value: 3 3 5 becomes 3 0 6.
  for (int32_t i = count - 1; i >= 1; --i) data[i] ^= data[i - 1];
}

void CStCompression::XorUndelta(uint8_t* data, int32_t count) {
  // Goes forwards because each step needs the predecessor already restored.
  for (int32_t i = 1; i < count; ++i) data[i] ^= data[i - 1];
}
