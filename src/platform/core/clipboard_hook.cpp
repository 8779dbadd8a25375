#include "platform/core/clipboard_hook.h"

namespace plat {
namespace {
ClipboardDataSetter gSetter = nullptr;
}

void SetClipboardDataSetter(ClipboardDataSetter setter) { gSetter = setter; }

bool PutClipboardData(uint32_t format, const uint8_t* data, size_t size) {
  return gSetter != nullptr && gSetter(format, data, size);
}

}  // namespace plat
