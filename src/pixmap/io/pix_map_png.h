// PNG data in a stream: images are written as one complete PNG at the stream's position and
// read back from one. Status codes: 0 success, -108 a PNG error (damaged or cut-short data, a
// failed write, libpng refusing), -19 an image too large for its depth or any other failure
// while reading; a 16-bit code raised by the stream itself comes back as the status.
#pragma once

#include <cstdint>

class CPixMap;
class LStream;

// 1 bit as grey (ink written as black, sample 0); 2, 4 and 8 bits as a palette of at most
// 2^depth entries (white and black when the image has none); 16 bits as RGB on white; 32 bits
// as RGB with alpha.
int16_t WritePixMapPNG(const CPixMap& image, LStream& stream);

// 1-bit PNGs (grey: sample 0 is ink; palette: the darker entry is ink) read as 1-bit images;
// palette PNGs of 2, 4 and 8 bits keep their indexes, with white arranged to be index 0;
// everything else reads as 32-bit colour with alpha. On failure the image is left as it was.
int16_t ReadPixMapPNG(LStream& stream, CPixMap& image);
