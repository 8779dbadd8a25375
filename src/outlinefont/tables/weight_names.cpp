/*
 * Maps font weights and widths between names, numbers and list positions through two fixed tables.
 * A weight value is sorted into a band that picks a row, while a name is compared with the rows
 * after a test for names that mean all. Input that matches nothing gives a default, -1 or null,
 * depending on the function.
 */
#include "outlinefont/tables/weight_names.h"

#include "platform/core/text.h"

#include <cstring>
#include <string>

namespace {

struct WEIGHTNAME {
  const char* name;
  int32_t value;
};

// Positions matter: WeightIndexFromValue returns fixed ones, so inserting or moving a row changes
// the names it leads to. The 400 of "All" is reached only by index, since WeightValueFromName
// answers 0 for that name.
constexpr WEIGHTNAME kWeights[] = {
    {"Thin", 100},     {"UltraLight", 200}, {"ExtraLight", 200}, {"Light", 300},     {"Book", 400},
    {"Regular", 400},  {"Plain", 400},      {"Normal", 400},     {"Roman", 400},     {"Medium", 500},
    {"Demi", 600},     {"DemiBold", 600},   {"SemiBold", 600},   {"Bold", 700},      {"ExtraBold", 800},
    {"Heavy", 900},    {"Heavyface", 900},  {"Black", 900},      {"Ultra", 900},     {"UltraBlack", 900},
    {"Fat", 1000},     {"ExtraBlack", 1000}, {"Obese", 1000},    {"All", 400},
};
constexpr int32_t kWeightCount = sizeof kWeights / sizeof kWeights[0];

// Positions 1 to 9 match the width classes of the OS/2 table.
constexpr const char* kWidths[] = {"All",           "Ultra-condensed", "Extra-condensed", "Condensed",
                                   "Semi-condensed", "Normal",          "Semi-expanded",   "Expanded",
                                   "Extra-expanded", "Ultra-expanded"};

// The first three characters spell "all" or "any", whatever their case.
bool MeansAll(const std::string& lowered) {
  std::string prefix = lowered.substr(0, 3);
  return prefix == "all" || prefix == "any";
}

}  // namespace

// Bands change halfway between hundreds: 449 gives 7, "Normal", and 450 gives 9, "Medium". Values
// from 850 up share 15, so the 1000 of "Fat" comes back as "Heavy".
int32_t WeightIndexFromValue(int32_t v) {
  if (v < 150) return 0;
  if (v < 250) return 1;
  if (v < 350) return 3;
  if (v < 450) return 7;
  if (v < 550) return 9;
  if (v < 650) return 11;
  if (v < 750) return 13;
  if (v < 850) return 14;
  return 15;
}

const char* WeightNameFromValue(int32_t v) {
  if (v < 0) return "Normal";
  // Caught here because the bands would turn 0 into "Thin".
  if (v == 0) return "All";
  return kWeights[WeightIndexFromValue(v)].name;
}

const char* WeightNameFromIndex(int32_t index) {
  return index >= 0 && index < kWeightCount ? kWeights[index].name : nullptr;
}

int32_t WeightValueFromIndex(int32_t index) { return index >= 0 && index < kWeightCount ? kWeights[index].value : 400; }

int32_t WeightValueFromName(const char* name) {
  if (!name) return -1;
  if (MeansAll(plat::AsciiLowered(name))) return 0;
  for (const WEIGHTNAME& w : kWeights)
    if (plat::EqualNoCase(name, w.name)) return w.value;
  return -1;
}

const char* WidthNameFromIndex(int32_t index) { return index >= 0 && index <= 9 ? kWidths[index] : nullptr; }

int32_t WidthIndexFromName(const char* name) {
  if (!name) return 5;
  // At most 511 characters of the name are looked at.
  std::string lowered = plat::AsciiLowered(std::string(name, strnlen(name, 511)));
  if (MeansAll(lowered)) return 0;
  for (int32_t i = 0; i <= 9; ++i)
    if (lowered.find(plat::AsciiLowered(kWidths[i])) != std::string::npos) return i;
  return 5;
}
