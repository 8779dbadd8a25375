#include "editor/editor_resources.h"

#include "bitmapfont/dialogs/bitmapfont_dialogs_resources.h"
#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"
#include "ui/dialogs/ui_dialogs_resources.h"

void InstallEditorResources() {
  InstallUiDialogsResources();
  // Place Into Font's export asks its questions from its own templates.
  InstallFontfilesDialogsResources();
  // So do the font actions' metrics options and missing-file question.
  InstallBitmapfontDialogsResources();
  plat::InstallResources(&EditorResources());
}

void RemoveEditorResources() {
  plat::RemoveResources(&EditorResources());
  RemoveBitmapfontDialogsResources();
  RemoveFontfilesDialogsResources();
  plat::RemoveResources(&UiDialogsResources());
}
