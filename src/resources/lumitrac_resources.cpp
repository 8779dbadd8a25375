#include "resources/lumitrac_resources.h"

void InstallLumitracResources() { plat::InstallResources(&LumitracResources()); }
