// The compiled resources of the image views (made at build time from editor.res). The program
// installs them beneath its own set; tests install them with the library dialogs' set.
#pragma once

#include "platform/core/resources.h"

const plat::ResourceSet& EditorResources();
// The library dialogs' sets (controls, the export's questions), then this one over them.
void InstallEditorResources();
void RemoveEditorResources();
