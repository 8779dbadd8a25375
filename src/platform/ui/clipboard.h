// The clipboard: data in formats named by the program ("CPixMap Data", ...) or the standard
// ones (text, bitmap). Registering a name answers the same number every time in a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace plat {

// Numbers from 0xC000 up; 0 for an empty name.
uint32_t RegisterClipboardFormat(std::string_view name);
// The name of a registered format, or empty.
std::string GetClipboardFormatName(uint32_t format);

// Opening the clipboard starts a batch of reads or writes; EmptyClipboard starts new contents
// that CloseClipboard publishes.
bool OpenClipboard();
bool CloseClipboard();
bool EmptyClipboard();
bool SetClipboardData(uint32_t format, const std::vector<uint8_t>& bytes);
bool SetClipboardText(std::string_view cp1252);
bool SetClipboardBitmap(const Surface& s);
bool IsClipboardFormatAvailable(uint32_t format);
// CF_DIB and CF_BITMAP give the picture as a packed device-independent bitmap, as any program
// reads it.
std::optional<std::vector<uint8_t>> GetClipboardData(uint32_t format);
std::optional<std::string> GetClipboardText();
std::unique_ptr<Surface> GetClipboardBitmap();
// A packed device-independent bitmap (header, palette, rows from the bottom) as the clipboard
// takes it from the program; null when the bytes are no such bitmap.
std::unique_ptr<Surface> DecodePackedDib(const uint8_t* data, size_t size);

}  // namespace plat
