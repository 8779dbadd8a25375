// Weight classes (100..1000) and width classes (1..9) and their names.
#pragma once

#include <cstdint>

// Index into the weight table of the standard name of a class.
int32_t WeightIndexFromValue(int32_t weightClass);
// "Normal" for a negative class, "All" for 0, else the standard name.
const char* WeightNameFromValue(int32_t weightClass);
// The name of table entry index (0..23), else null.
const char* WeightNameFromIndex(int32_t index);
// The class of table entry index (0..23), else 400.
int32_t WeightValueFromIndex(int32_t index);
// -1 for no name or an unknown one; 0 for names beginning with "all" or "any".
int32_t WeightValueFromName(const char* name);
// The name of width class 0..9, else null.
const char* WidthNameFromIndex(int32_t index);
// 5 for no name; 0 for "all" or "any"; else the first width name found in the name.
int32_t WidthIndexFromName(const char* name);
inline int32_t WidthIndexFromClass(int32_t widthClass) { return widthClass; }
