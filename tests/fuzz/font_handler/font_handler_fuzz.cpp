// Reads bytes as the stream form of a font handler (name, size, depth, grey flag, and a
// bitmap or outline font when present). A handler that reads writes again, and what it
// writes reads back to the same bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "../../common/font_world.h"
#include "../fuzz_check.h"
#include "bitmapfont/actions/font_handlers.h"
#include "foundation/errors.h"
#include "foundation/lhandlestream.h"
#include "foundation/memhandle.h"

namespace {

std::vector<uint8_t> Written(CFontHandler& h) {
  LHandleStream s;
  h.Write(s);
  const MemHandle* m = s.GetDataHandle();
  return m ? std::vector<uint8_t>(m->data, m->data + s.GetLength()) : std::vector<uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FontWorld world;
  CFontHandlersTable table;
  MemHandle* h = NewMemHandle(static_cast<uint32_t>(size));
  if (!h) return 0;
  if (size) std::copy(data, data + size, h->data);
  LHandleStream in(h);
  std::unique_ptr<CFontHandler> handler;
  try {
    handler = std::make_unique<CFontHandler>(in);
  } catch (const CodedError&) {
    Check(table.Count() == 0);
    return 0;
  }
  const std::vector<uint8_t> first = Written(*handler);
  MemHandle* again = NewMemHandle(static_cast<uint32_t>(first.size()));
  std::copy(first.begin(), first.end(), again->data);
  LHandleStream back(again);
  CFontHandler copy(back);
  Check(Written(copy) == first);
  return 0;
}
