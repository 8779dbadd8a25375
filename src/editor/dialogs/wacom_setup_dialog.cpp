/*
 * Copies three flags from the application settings at construction and back again on OK only.
 */
#include "editor/dialogs/wacom_setup_dialog.h"

#include "editor/editor_res.h"
#include "platform/core/app_settings.h"

using namespace plat;

CWacomSetupDialog::CWacomSetupDialog(Wnd* parent) : Dialog(IDD_WACOM_SETUP, parent) {
  // Without settings the flags stay 0, and OK merely closes the dialog.
  if (const SAppSettings* settings = AppSettings()) {
    transparency = settings->Wacom.Transparency;
    hardness = settings->Wacom.Hardness;
    diameter = settings->Wacom.Diameter;
  }
}

void CWacomSetupDialog::DoDataExchange(DataExchange* dx) {
  Dialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_WACOM_SIZE, diameter);
  DDX_Check(dx, IDC_WACOM_HARDNESS, hardness);
  DDX_Check(dx, IDC_WACOM_OPACITY, transparency);
}

void CWacomSetupDialog::OnOK() {
  // The members must be filled from the boxes before they are stored. A failed exchange keeps the
  // dialog open and the settings untouched.
  if (!UpdateData(true)) return;
  if (SAppSettings* settings = AppSettings()) {
    settings->Wacom.Transparency = transparency;
    settings->Wacom.Hardness = hardness;
    settings->Wacom.Diameter = diameter;
  }
  EndDialog(IDOK);
}

void RunWacomSetupDialog(Wnd* owner) {
  CWacomSetupDialog dialog(owner);
  dialog.DoModal();
}
