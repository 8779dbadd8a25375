/*
 * Blends one value per master into a single value and keeps the weights that do it. The blends
 * share one strided sum and differ in weight row, value type and final rounding; x and y have
 * separate rows. Picking a master is the same sum with a lone 1.0, so it needs no path of its own.
 * Only the x row is saved, so loading gives both rows the same numbers.
 */
#include "engine/outline/master_weights.h"

#include "engine/core/coded_buffer.h"
#include "engine/core/points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr double kSavedUnit = 100000000.0;

// Sum over the masters of weight(i) times the value at values + i * stride bytes.
template <typename Value>
double WeightedSum(const double* weights, int32_t count, const Value* values, int32_t stride) {
  double sum = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(values);
  for (int32_t i = 0; i < count; ++i) {
    Value v;
    // A byte stride promises no alignment for Value, so the bytes are copied out instead of read
    // through a cast pointer.
    std::memcpy(&v, bytes + static_cast<ptrdiff_t>(i) * stride, sizeof v);
    sum += static_cast<double>(v) * weights[i];
  }
  return sum;
}

}  // namespace

void MASTERWEIGHTS::Init(int32_t n) {
  if (n < 0 || n > kMasterCapacity) throw std::invalid_argument("master count out of range");
  count = n;
  SelectMaster(0);
}

int32_t MASTERWEIGHTS::SelectMaster(int32_t i) {
  // Clears the whole capacity rather than count entries, so no old weight comes back when the
  // count later grows. An index outside the capacity leaves all weights 0, and blends then give 0.
  std::fill(std::begin(x), std::end(x), 0.0);
  std::fill(std::begin(y), std::end(y), 0.0);
  if (i >= 0 && i < kMasterCapacity) x[i] = y[i] = 1.0;
  return i;
}

void MASTERWEIGHTS::SetEqual() {
  if (count <= 0) return;
  for (int32_t i = 0; i < count; ++i) x[i] = y[i] = 1.0 / count;
}

void MASTERWEIGHTS::Assign(const MASTERWEIGHTS* other) {
  if (other) *this = *other;
}

bool MASTERWEIGHTS::Equals(const MASTERWEIGHTS& other) const {
  if (count != other.count) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!(x[i] == other.x[i]) || !(y[i] == other.y[i])) return false;
  return true;
}

bool MASTERWEIGHTS::IsIntegral() const {
  for (int32_t i = 0; i < count; ++i)
    if (x[i] > 0.0 && x[i] < 1.0) return false;
  return true;
}

int32_t MASTERWEIGHTS::Blend(const int16_t* values, int32_t stride) const {
  return RoundToInt32(WeightedSum(x, count, values, stride));
}
int32_t MASTERWEIGHTS::BlendY(const int16_t* values, int32_t stride) const {
  return RoundToInt32(WeightedSum(y, count, values, stride));
}
int32_t MASTERWEIGHTS::BlendInt(const int32_t* values, int32_t stride) const {
  return RoundToInt32(WeightedSum(x, count, values, stride));
}
int32_t MASTERWEIGHTS::BlendIntY(const int32_t* values, int32_t stride) const {
  return RoundToInt32(WeightedSum(y, count, values, stride));
}
double MASTERWEIGHTS::BlendDouble(const double* values, int32_t stride) const {
  return WeightedSum(x, count, values, stride);
}
double MASTERWEIGHTS::BlendDoubleY(const double* values, int32_t stride) const {
  return WeightedSum(y, count, values, stride);
}

PACKEDPOINT MASTERWEIGHTS::BlendPackedPoint(const PACKEDPOINT* values) const {
  // With x weights 0.25 and 0.75, x values 100 and 200 give 175.
  return {Wrap16(Blend(&values[0].x, sizeof(PACKEDPOINT))),
          Wrap16(BlendY(&values[0].y, sizeof(PACKEDPOINT)))};
}

IPOINT MASTERWEIGHTS::BlendPoint(const IPOINT* values) const {
  return {BlendInt(&values[0].x, sizeof(IPOINT)), BlendIntY(&values[0].y, sizeof(IPOINT))};
}

// Reaches the x row only: a write through the pointer leaves the y weight as it was.
double* MASTERWEIGHTS::WeightAt(int32_t i) { return (i >= 0 && i < count) ? &x[i] : &x[0]; }

void MASTERWEIGHTS::Save(CODEDBUFFER& buffer) const {
  buffer.PutNumber(count);
  for (int32_t i = 0; i < count; ++i) {
    // Weights are stored in units of 1e-8, cut toward zero: 0.5 becomes 50000000 and 1/3 becomes
    // 33333333. Beyond about 21.47 either way the value sticks at the int32_t limit, and NaN
    // becomes 0.
    double v = std::trunc(x[i] * kSavedUnit);
    buffer.PutNumber(v != v ? 0 : static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
  }
}

bool MASTERWEIGHTS::Load(CODEDBUFFER& buffer) {
  int32_t n = buffer.GetNumber();
  if (n > kMasterCapacity) return false;
  count = n;
  for (int32_t i = 0; i < n; ++i) x[i] = y[i] = buffer.GetNumber() * 1e-8;
  return true;
}

void GLYPHVIEWER::BindFont(const FONT* f, int32_t designMasters) {
  font = f;
  glyph = nullptr;
  const int32_t n = f ? designMasters : 1;
  if (weights.count == n) return;
  weights.count = n < 1 ? 1 : (n > kMasterCapacity ? kMasterCapacity : n);
  weights.SelectMaster(0);
}
