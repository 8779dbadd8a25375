// Reads AFM (Adobe Font Metrics) text files into a FONTMETRICS record: names and global
// metrics, one character entry per character line, the encoding the codes imply, and the
// KPX kerning pairs. The record is added to, never cleared first.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

class FONTMETRICS;

// 0 when the file was read to its end, 1 when it cannot be opened or reading failed.
int32_t ReadAfm(FONTMETRICS& metrics, const std::string& path);
int32_t ReadAfm(FONTMETRICS& metrics, std::istream& in);
// The whole file's text in memory; always 0.
int32_t ReadAfmBytes(FONTMETRICS& metrics, std::string_view text);
