// The multiple-master metrics file (".mmm") of a Type 1 font with more than one master:
// names and font-wide metrics, per master its values, widths and kerning, the design axes
// with their maps, and the names of the font's instances. Little-endian; 16.16 fixed point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class FONT;

// 0 written, 1 not written (an old file stays whole), -2 for a font without an encoding.
// The base name (the file's first five characters) goes into the header.
int32_t WriteMmm(FONT& font, const std::string& path);
int32_t MmmBytes(FONT& font, std::string_view baseName, std::string& out);

// Parts: 1 kerning and instances, 2 widths, 4 design axes and master coordinates, 8 names
// and font-wide metrics. 0 read, 1 unreadable, -1 empty or for another number of masters
// (names and character set are taken first).
int32_t ReadMmm(FONT& font, const std::string& path, int32_t parts);
int32_t ReadMmmBytes(FONT& font, std::string_view bytes, int32_t parts);
