// Reads an options file as another machine or a person may have left it: the values come out
// sorted, written back they read as the same values, and the settings load from them within
// their clamps.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/app_settings.h"
#include "platform/core/options_file.h"
// After the program's headers: its Check macro would clash with their members.
#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<plat::ImportedOption> records = plat::ParseOptionsFile(bytes);
  for (size_t i = 1; i < records.size(); ++i) Check(!(records[i].name < records[i - 1].name));

  std::string again = plat::OptionsFileHeader("Korvane", "Lumitrac5");
  for (const plat::ImportedOption& r : records) again += plat::OptionsFileLine(r);
  Check(plat::ParseOptionsFile(again) == records);

  plat::OptionsProfile profile(nullptr, "Korvane", "Lumitrac5");
  plat::Profile* previous = plat::SetAppProfile(&profile);
  if (profile.ImportOptionsText(bytes)) {
    SAppSettings settings;
    settings.Load();
    Check(settings.Editor.GridZoom >= 2 && settings.Editor.GridZoom <= 8);
    Check(settings.Autosplit.NoiseArea >= 1);
    Check(settings.Tracer.PresetMode >= -1 && settings.Tracer.PresetMode <= 4);
    Check(!settings.Editor.EncodingVector.empty());
  }
  plat::SetAppProfile(previous);
  return 0;
}
