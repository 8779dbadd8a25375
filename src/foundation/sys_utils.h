// The profile functions of the foundation layer, lists, fonts and window placements kept in
// the profile, error texts and the error log. Every profile function goes through the
// application's profile (plat::AppProfile) and does nothing, answering 0 or an empty value,
// when there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/stored_records.h"

int32_t GetProfileIntValue(const std::string& section, const std::string& entry, int32_t defaultValue);
bool WriteProfileIntValue(const std::string& section, const std::string& entry, int32_t value);
std::string GetProfileStringValue(const std::string& section, const std::string& entry,
                                  const std::string& defaultValue);
bool WriteProfileStringValue(const std::string& section, const std::string& entry, const std::string& value);
bool GetProfileBinaryValue(const std::string& section, const std::string& entry, std::vector<uint8_t>& out);
bool WriteProfileBinaryValue(const std::string& section, const std::string& entry, const void* data,
                             uint32_t size);
// A string value, as the temporary files record themselves.
bool WriteProfileValue(const std::string& section, const std::string& entry, const std::string& value);
bool DeleteProfileValue(const std::string& section, const std::string& entry);

// 32-bit value lists in "TempLongArrays" (also the column widths of list views), 4 bytes a
// value, little-endian. Loading empties the list and takes a stored value only when its size
// is a multiple of 4; answers 1 (0 without a profile).
int32_t LoadLongArray(const std::string& entry, std::vector<int32_t>& values);
bool SaveLongArray(const std::string& entry, const std::vector<int32_t>& values);

// Fonts in "Fonts" as 60-byte records. Loading answers the stored record when it has exactly
// that size, else the system font's; with modern set the pitch-and-family byte gains 0x30.
bool SaveFont(const std::string& entry, const plat::FontRecord& font);
int32_t LoadFont(const std::string& entry, plat::FontRecord& font, bool modern);

// Window placements in "WindowPos" as 44-byte records, for the window layer to apply. Only a
// record of exactly that size is read; its minimised position's x becomes 0.
bool WriteWindowPlacement(const std::string& entry, const plat::PlacementRecord& placement);
std::optional<plat::PlacementRecord> ReadWindowPlacement(const std::string& entry);

// "Error: <code> (0x<code>) " followed by the system's text for it; code 0 means the thread's
// last error (errno). Empty when both are 0.
void GetErrorText(std::string& out, uint32_t code);
// "dd.mm.yyyy  hh:mm:ss" from a 24-character stamp "yyyymmddhhmmss..."; empty for any other
// length.
void FormatDateTime(const std::string& stamp, std::string& out);

// Appends "\r\n" + "dd.mm.yy hh:mm:ss  " + text to the log named by "Log"/"ErrLogPath"
// (default "DUZAR.log", relative paths inside the state folder) when "Log"/"ErrFileSize" (KB,
// 0 .. 102400, default 0 = off) allows; a log longer than the limit starts anew.
void WriteErrorLog(const std::string& text);
void LogResourceString(int32_t id);
void LogErrorText(uint32_t code);
// Logs the error text and shows it in a message box "Error message" with the stop icon.
void ShowErrorMessage(uint32_t code);
