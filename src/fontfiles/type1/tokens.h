// Copying without line breaks and character-set expressions for the line-oriented font-file
// readers; the tokenizer and the number parsers they use are the dialog layer's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/text_services.h"

// Copy everything but CR and LF; return the destination end; write no terminator.
char* CopyWithoutLineBreaks(char* destination, const char* source, size_t length);
char* CopyStringWithoutLineBreaks(char* destination, const char* source);

// Expands an expression such as "(a-e)" into its characters: "(" and spaces are skipped,
// ")" ends it, "\" or "'" quote the next character, "x-y" is the range x..y (empty when
// descending; a "-" with nothing before it is itself). Writes at most size - 1 characters and
// a NUL; returns the number written.
int32_t ExpandCharSet(char* destination, size_t size, const char* expression);
