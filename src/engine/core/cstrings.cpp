/*
 * Copies, frees and compares C strings whose pointer may be null. Copies come from malloc and
 * FreeString hands them to free, so the two must stay paired. The comparisons differ in what null
 * means: equal only to null, a match for anything, or no match at all.
 */
#include "engine/core/cstrings.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The cast keeps bytes from 128 up from counting as control where char is signed.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

unsigned char FoldCase(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

char* DupString(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  while (n > 0 && IsControl(text[n - 1])) --n;
  if (n == 0) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

char* AssignString(char** target, const char* text) {
  // Duplicate first: text may be the string being replaced.
  char* copy = text ? DupString(text) : nullptr;
  // A failed copy throws before this point, so *target keeps its text.
  FreeString(target);
  *target = copy;
  return copy;
}

void FreeString(char** target) {
  if (!target || !*target) return;
  std::free(*target);
  *target = nullptr;
}

bool StringsEqual(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

bool NamesMatch(const char* a, const char* b, int32_t strict) {
  if (strict) {
    if (!a || !b) return false;
  } else if (!a || !b || !*a || !*b) {
    return true;
  }
  for (;; ++a, ++b) {
    if (FoldCase(*a) != FoldCase(*b)) return false;
    // Both texts end here, since these bytes compared equal; "Ab" against "abc" has already failed
    // on 0 against 'c'.
    if (!*a) return true;
  }
}

bool SameBytes(const void* a, int32_t lengthA, const void* b, int32_t lengthB) {
  if (lengthA != lengthB) return false;
  if (!a || !b) return a == b;
  return lengthA <= 0 || std::memcmp(a, b, static_cast<size_t>(lengthA)) == 0;
}
