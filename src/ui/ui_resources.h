// The compiled resources of the drawing helpers (made at build time from ui.res): the bitmaps
// of the GDI table. The program installs them beneath its own set; tests install them alone.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& UiResources();
void InstallUiResources();
