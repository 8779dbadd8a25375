// The compiled resources of this library's dialogs (made at build time from ui_dialogs.res).
// The program installs them beneath its own set; tests install them alone.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& UiDialogsResources();
void InstallUiDialogsResources();
