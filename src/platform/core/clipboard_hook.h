// Lets code below the window layer put bytes on the clipboard: the window layer installs the
// setter when the application starts; without one nothing is put.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

using ClipboardDataSetter = bool (*)(uint32_t format, const uint8_t* data, size_t size);

void SetClipboardDataSetter(ClipboardDataSetter setter);
// False when no window layer is there or the clipboard refused the data.
bool PutClipboardData(uint32_t format, const uint8_t* data, size_t size);

}  // namespace plat
