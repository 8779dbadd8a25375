// What the font model's text data readers share: the message about a missing data file.
#pragma once

#include <string>

// "File '<path>' needed by Lumitrac not found.", in the program's message dialog.
void ReportMissingDataFile(const std::string& path);
