// The EPS reader: the painted paths of an Encapsulated PostScript picture as one outline.
// It understands the abbreviated path operators of illustration programs' prologs (m, l, L,
// c, C, v, V, y, Y and the painting operators), scale and translate, and the structuring
// comments that frame the picture; everything else is skipped. The image documents use it
// to learn a picture's size (one master, no target size, the bounds of the outline).
#pragma once

#include "engine/outline/contour.h"

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

// Outline units per PostScript point for all reads. A read with a target size leaves its
// scale here; one without lowers it when the picture would exceed 30000 units, and nothing
// raises it back. 10 at start and after the reset.
double EpsReaderScale();
void SetEpsReaderScale(double scale);
void ResetEpsReaderScale();

// Reads one picture. targetSize: the height the picture's box maps to (0 for none, which
// keeps the origin at 0, 0). Null for no buffer, a missing header, bounding box or end of the
// prolog, an operator without its operands, or a setup block that never ends. Coordinates
// outside 16 bits after mapping clamp to +-32767.
std::unique_ptr<CONTOUR> ReadEpsContour(std::streambuf* buffer, int32_t masters, double targetSize);
// The same from a file opened for binary reading; null when it cannot be opened.
std::unique_ptr<CONTOUR> ReadEpsFile(const std::string& path, int32_t masters, double targetSize);

// The larger of the two, truncated toward zero (saturating).
int32_t MaxIntReal(int32_t a, double b);
inline int16_t MinShort(int16_t a, int16_t b) { return a < b ? a : b; }
inline int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
