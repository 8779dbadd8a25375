// The program's compiled resources (made at build time from lumitrac.res).
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& LumitracResources();
// Installs them, over the library dialogs' own set, as the resources dialogs, menus, toolbars
// and strings are looked up in.
void InstallLumitracResources();
