// Kernel sizes of the Gaussian blur and the level-propagation step of the speckle filter.
// The kernel commands themselves are CPixMap members (Sharpen, Soften, FindEdges,
// GaussianBlur, ApplyKernel, ApplyKernelDouble, ConvolveGrey8).
#pragma once

#include <cstdint>

// An odd kernel size: 2 ceil(radius) + 1 for a positive radius. Otherwise the first size from
// 5 up (in steps of 2) whose edge weight e^(-(n/2)^2 / sigma^2), over the sum of the n x n
// weights e^(-(i^2 + j^2) / sigma^2) and times 255, truncates to 0, minus 2. Sigma 0 gives 1.
int32_t GaussianKernelSize2D(double radius, double sigma);
// The same search with the one-dimensional weights e^(-i^2 / (2 sigma^2)).
int32_t GaussianKernelSize1D(double radius, double sigma);

// One step of level propagation over two byte planes of (width + 2) x (rows + 2) bytes, one
// border byte on every side: every inner byte of `level` moves one step towards its
// neighbour at (dx, dy) (up where that is higher when raise is set, down where it is lower by
// more than 1 otherwise) into `scratch`, then a second pass against the opposite neighbour
// writes the result back into `level`.
void LevelPropagationStep(int32_t dx, int32_t dy, bool raise, int32_t width, int32_t rows, uint8_t* level,
                          uint8_t* scratch);
// The speckle reduction of one plane of (width + 2) x (rows + 2) bytes (border bytes on every
// side, left as they are): level propagation both ways along the four directions.
void SpeckleReducePlane(int32_t width, int32_t rows, uint8_t* plane);
