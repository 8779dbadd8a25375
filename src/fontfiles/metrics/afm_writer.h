// Writes a FONTMETRICS record as an AFM text file and as the companion INF file that font
// installers read. Flags' low two bits choose the encoding statement (1 standard, 2 standard
// when the record's encoding is, else font-specific). Lines end with "\r\n"; numbers are
// written in the C locale.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class FONTMETRICS;
struct FONTINFO;

// 0 written, 1 not written (an old file stays whole).
int32_t WriteAfm(const FONTMETRICS& metrics, const std::string& path, int32_t flags);
int32_t WriteInf(const FONTMETRICS& metrics, const std::string& path, int32_t flags);
std::string AfmText(const FONTMETRICS& metrics, int32_t flags);
std::string InfText(const FONTMETRICS& metrics, int32_t flags);
// The comment lines (notice, UniqueID, PANOSE) and the name lines that open an AFM and a
// master font metrics file alike.
void WriteAfmNameLines(std::ostream& out, const FONTINFO& info);
