// PFM (printer font metrics) files of Type 1 fonts: little-endian, packed, with the widths
// of a code range and the kerning pairs between its codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class FONT;
class FONTMETRICS;

// Adds to the record: one character per code of the file's range, named by the record's
// encoding. 0 read, 1 unreadable or shorter than its header or a table the header names
// (nothing is added then), -2 for an empty code range.
int32_t ReadPfm(FONTMETRICS& metrics, const std::string& path);
int32_t ReadPfmBytes(FONTMETRICS& metrics, std::string_view bytes);

// Flags 0x1000: the default code page's names and character set 0. The font, when given,
// sets the cap height and descent from its vertical metrics. 0 written, 1 not written (an
// old file stays), -2 when no character has a code (nothing written).
int32_t WritePfm(const FONTMETRICS& metrics, const std::string& path, int32_t flags, const FONT* font);
// The file's bytes, or -2 as above.
int32_t PfmBytes(const FONTMETRICS& metrics, int32_t flags, const FONT* font, std::string& out);
