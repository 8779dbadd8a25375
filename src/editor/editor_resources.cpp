#include "editor/editor_resources.h"

#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"
#include "ui/dialogs/ui_dialogs_resources.h"

void InstallEditorResources() {
  InstallUiDialogsResources();
  // Place Into Font's export asks its questions from its own templates.
  InstallFontfilesDialogsResources();
  plat::InstallResources(&EditorResources());
}

void RemoveEditorResources() {
  plat::RemoveResources(&EditorResources());
  RemoveFontfilesDialogsResources();
  plat::RemoveResources(&UiDialogsResources());
}
