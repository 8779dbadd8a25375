// Small shared helpers: clipboard copies of memory blocks and texts, bounded string copies, the string table, checked file deletion and
// moving, and XOR of two byte blocks.
#pragma once

#include <cstdint>
#include <string>

struct MemHandle;

// Puts the handle's bytes on the clipboard in the format; the clipboard must be open. False
// without a handle or when the clipboard refuses the data.
bool CopyHandleToClipboard(uint32_t format, const MemHandle* handle);
// The same for the text with its terminator; an empty text puts nothing and answers false.
bool SetClipboardText(const std::string& text, uint32_t format);

// Copies at most size - 1 characters and always terminates; a size of 0 or less copies
// nothing. Answers the destination.
char* SafeStrCopy(char* destination, const char* source, int32_t size);
// The string cut after 259 characters, terminated, in a 260-byte record field.
void CopyStringToPathBuffer(const std::string& text, char (&buffer)[260]);

// The string resource, kept in one process-wide string that the next call replaces; id -1 or
// a missing resource give the empty string.
const std::string& LoadResourceString(int32_t id);

// Deletes the file: 0 when nothing remains at the path (also when nothing was there), -20
// when the entry is still there.
int16_t DeleteFileChecked(const std::string& path);
// Moves a file: -20 at once when the target exists (it is never replaced); otherwise 0 when
// the target exists afterwards, -20 when not. Moves across file systems copy and delete.
int16_t MoveFileChecked(const std::string& source, const std::string& target);

// destination ^= source, byte by byte; answers non-zero exactly when the blocks differed.
uint32_t XorInto(int32_t length, const void* source, void* destination);
