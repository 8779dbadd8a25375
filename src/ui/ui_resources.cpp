/*
 * Registers the set UiResources returns, by address, with the platform layer.
 */
#include "ui/ui_resources.h"

void InstallUiResources() { plat::InstallResources(&UiResources()); }
