// The program: its global objects in order, then the application's loop.
#include "app/pixwright.h"
#include "app/program_globals.h"
#include "resources/lumitrac_resources.h"

int main(int argc, char** argv) {
  InstallLumitracResources();
  int result = 0;
  {
    CProgramGlobals globals([&] { return std::make_unique<CPixwright>(argc, argv); });
    result = globals.App().Run();
  }
  return result;
}
