// What the two editor exports share: the settings they read (defaults without a shell), their
// stop message, and link failures carried as an exception to one report.
#pragma once

#include <cstdint>
#include <string>

struct SAppSettings;

SAppSettings& ExportSettings();
// The message with the stop icon under the program's caption.
void ShowExportStop(const std::string& text);

// A failed step of a transaction with the editor, by its code.
struct LinkFailure {
  int16_t code;
};
// Throws LinkFailure for a non-zero result.
void MustLink(int32_t result);
