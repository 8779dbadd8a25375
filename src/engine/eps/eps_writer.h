// The EPS writer: one master of an outline as a small Encapsulated PostScript program (a
// fixed prolog of one-letter path operators, a line per path segment, a fixed trailer),
// the form the clipboard and the EPS readers take.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

class CONTOUR;

// What the writer needs of a font: its units per em and the printed master's ascender. The
// font model fills it for the master it prints; without one the writer assumes 1000 units
// per em and an ascender of 700.
struct EPSFONTVALUES {
  int32_t unitsPerEm;
  int32_t ascender;
};

// PostScript points per outline unit: 400 / ascender when the engine preference
// epsScaleOption is set, else 1000 / units per em. An ascender below a quarter of the em
// counts as 7/10 of the em; values no font can have fall back to the defaults.
double EpsScaleFactor(const EPSFONTVALUES* font);

// Writes the text into the buffer. False for a missing or empty outline, a master it does
// not have, a missing buffer, or a buffer that fails while taking the text.
bool WriteEpsContour(std::streambuf* buffer, const EPSFONTVALUES* font, const CONTOUR* contour, int32_t master);

// The same text as a file: written beside the path and renamed into place, so that a failed
// write leaves an earlier file untouched and no partial one. False on any failure.
bool WriteEpsFile(const std::string& path, const EPSFONTVALUES* font, const CONTOUR* contour, int32_t master);
