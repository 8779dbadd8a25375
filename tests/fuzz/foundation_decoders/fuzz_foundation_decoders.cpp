// Feeds hostile bytes to the foundation's readers: the run-length and most-frequent-byte
// decoders, the PackBits decoder and the chunked row unpacker, the bit array and string list
// stream forms, the URI parser and helpers, and the settings file parser.
// The first byte picks the reader; a reader may refuse its input only with a coded error.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bit_array.h"
#include "foundation/compression.h"
#include "foundation/cstrings.h"
#include "foundation/data_packer.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/packbits.h"
#include "foundation/uri.h"
#include "platform/core/profile_store.h"

namespace {

// Takes a little-endian 16-bit number off the front and moves the caller's data and size past it,
// so the bytes 34 12 (hex) give 0x1234, or 4660. With fewer than two bytes left it returns 0 and
// consumes nothing.
int32_t Size16(const uint8_t*& data, size_t& size) {
  if (size < 2) return 0;
  int32_t n = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  return n;
}

// Cuts one input into the several texts these calls need, such as its second half as the base to
// resolve against.
void Uri(const std::string& text) {
  StURI u(text, false);
  std::string s;
  u.ToString(s);
  u.GetFilePath(s);
  std::vector<char> buf(text.size() + 16);
  u.GetFilePath(buf.data(), static_cast<int32_t>(buf.size()));
  StURI base(text.substr(text.size() / 2), false);
  u.Resolve(base);
  StURI f(text, true);
  f.ResolveFilePath(text.substr(0, text.size() / 3));
  std::string t = text;
  SimplifyURLPath(t);
  UnescapeURL(text);
  MakeRelativeURL(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
  // The output size follows the text length and stays within 1 to 64, so long texts meet short
  // buffers: 130 bytes give a buffer of 3 and a last argument of 2.
  std::vector<char> out(text.size() % 64 + 1);
  ColonPathToURL(text.c_str(), out.data(), static_cast<int32_t>(out.size()), static_cast<uint32_t>(text.size() % 16));
  // Both calls get a writable, zero-terminated copy, and the unescape works on what the escape
  // left there.
  std::vector<char> esc(text.begin(), text.end());
  esc.push_back(0);
  EscapeURLText(esc.data(), static_cast<int32_t>(esc.size()), 1);
  UnescapeURLText(esc.data());
}

LHandleStream StreamOf(const uint8_t* data, size_t size, bool big) {
  MemHandle* h = NewMemHandle(static_cast<uint32_t>(size));
  if (size) std::memcpy(h->data, data, size);
  LHandleStream s(h);
  s.SetSwapBytes(big);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // One byte gives both choices: 0x85 is 133, so it picks case 7 and, with its top bit set,
  // swapped bytes.
  const uint8_t which = data[0] % 9;
  const bool big = data[0] & 0x80;
  ++data;
  --size;
  // Only a CodedError counts as a refusal; any other exception leaves the function.
  try {
    switch (which) {
      case 0: {
        int32_t room = Size16(data, size);
        // The extra byte keeps data() a real pointer when the room is 0.
        std::vector<uint8_t> out(static_cast<size_t>(room) + 1);
        int32_t n = room;
        CRLECompression().Decode(data, static_cast<int32_t>(size), out.data(), n);
        break;
      }
      case 1: {
        int32_t n = Size16(data, size);
        std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
        CStCompression().Decode(data, static_cast<int32_t>(size), out.data(), n);
        break;
      }
      case 2: {
        int32_t limit = Size16(data, size);
        std::vector<uint8_t> out(static_cast<size_t>(limit) + 1);
        uint8_t* op = out.data();
        PackBitsDecode(data, static_cast<int32_t>(size), op, limit);
        break;
      }
      case 3:
        Uri(std::string(reinterpret_cast<const char*>(data), size));
        break;
      case 5: {
        // The count must come off before StreamOf copies the rest, or its two bytes would be
        // unpacked as data too.
        int32_t count = Size16(data, size) * 4;
        LHandleStream s = StreamOf(data, size, big);
        std::vector<uint8_t> out(static_cast<size_t>(count) + 1);
        LDataPacker().Unpack(s, out.data(), count);
        break;
      }
      case 6: {
        int32_t count = Size16(data, size);
        LHandleStream s = StreamOf(data, size, big);
        std::vector<uint8_t> out(static_cast<size_t>(count) + 1);
        // The count also picks the packer's argument: 6 gives 32, 7 gives 16.
        LImageDataPacker(count % 3 == 0 ? 32 : 16).Unpack(s, out.data(), count);
        break;
      }
      case 7: {
        LHandleStream s = StreamOf(data, size, big);
        CBitArray a(5);
        a.Read(s);
        // These calls work on whatever count the stream left in the array.
        a.CountBits(true);
        a.FindPreviousSet(a.GetCount());
        LHandleStream again;
        a.Write(again);
        break;
      }
      case 8: {
        LHandleStream s = StreamOf(data, size, big);
        CSortedCStrings list;
        list.Read(s);
        break;
      }
      // Only 4 lands here. The two serialized texts are compared, not the input, which may spell
      // the same settings differently.
      default: {
        plat::ProfileStore p;
        p.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        plat::ProfileStore q;
        q.Parse(p.Serialize());
        if (q.Serialize() != p.Serialize()) __builtin_trap();  // what was read saves the same
        break;
      }
    }
  } catch (const CodedError&) {
  }
  return 0;
}
