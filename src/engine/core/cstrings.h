// Heap strings owned through a pointer (null stands for no text), and the byte comparisons
// the engine and the outline font model use on them. Strings live on the C heap: every one
// made here is released with FreeString or AssignString.
#pragma once

#include <cstdint>

// A heap copy without trailing bytes 0..31; null for null, empty or all-control texts.
char* DupString(const char* text);

// Frees what *target holds, then stores DupString(text) there (null stays null).
char* AssignString(char** target, const char* text);

void FreeString(char** target);

// Both null, or the same bytes.
bool StringsEqual(const char* a, const char* b);

// Case-insensitive (ASCII) comparison. Without strict a missing or empty text matches
// anything; with strict a null text matches nothing.
bool NamesMatch(const char* a, const char* b, int32_t strict);

bool SameBytes(const void* a, int32_t lengthA, const void* b, int32_t lengthB);
