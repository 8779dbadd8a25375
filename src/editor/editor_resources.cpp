#include "editor/editor_resources.h"

#include "ui/dialogs/ui_dialogs_resources.h"

void InstallEditorResources() {
  InstallUiDialogsResources();
  plat::InstallResources(&EditorResources());
}

void RemoveEditorResources() {
  plat::RemoveResources(&EditorResources());
  plat::RemoveResources(&UiDialogsResources());
}
