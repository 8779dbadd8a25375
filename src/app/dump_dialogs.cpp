// Writes the program's dialogs as a resource-description text: dump_dialogs <resource header>
// <output file>. The dialogs open offscreen and close at once.
#include <cstdio>
#include <cstdlib>

#include "platform/ui/app.h"
#include "resources/lumitrac_resources.h"
#include "ui/dialogs/dialog_dump.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dump_dialogs <resource header> <output file>\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  InstallLumitracResources();
  plat::App app(argc, argv);
  if (!DumpDialogResources(argv[1], argv[2])) {
    std::fprintf(stderr, "dump_dialogs: cannot read %s or write %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
