#include <Types.r>
#define	Include_User_Template
#define	User_Template_File "KVCustomTypes.r"
#include <PowerPlant.r>
#include "TraitsDefs.r"
#include "kv_res.h"

#define IDOK 1
#define IDCANCEL 2

resource 'WIND'(IDD_SAVE_CLOSE){
  {200, 200, 388, 688},
  movableDBoxProc,
  invisible,
  noGoAway,
  0,
  "Attention!",
  noAutoCenter
};

Resource 'PPob' (IDD_SAVE_CLOSE){{
 ObjectData { DialogBox {IDD_SAVE_CLOSE, modal, noCloseBox, hasTitleBar, noResize, noSizeBox, noZoom, hasShowNew, enabled, hasTarget, noGetSelectClick, noHideOnSuspend, hasDelaySelect, noEraseOnUpdate,
    488, 188, 488, 188, 488, 188, 0, -1, -1}},
 BeginSubs {},
    ObjectData {WindowThemeAttachment {any,execute,hasOwner,activeDialog,inactiveDialog,activeDialog,inactiveDialog}},
    ObjectData {IconControl {1317, {37, 44}, visible , enabled, unbound, unbound, unbound, unbound, 21, 27, 0,
      defaultSuperView, 1317, 128, cicn, noTracking, none}},
    ObjectData {StaticText {1183, {410, 22}, visible , enabled, unbound, unbound, unbound, unbound, 72, 30, 0,
      defaultSuperView, useAppFont, ""}},
    ObjectData {StaticText {1481, {410, 21}, visible , enabled, unbound, unbound, unbound, unbound, 72, 61, 0,
      defaultSuperView, useAppFont, ""}},
    ObjectData {StaticText {1526, {410, 22}, visible , enabled, unbound, unbound, unbound, unbound, 72, 100, 0,
      defaultSuperView, useAppFont, ""}},
    ObjectData {PushButton {1900, {173, 20}, visible , enabled, unbound, unbound, unbound, unbound, 72, 148, 0,
      defaultSuperView, 1900, 0, textOnly, useAppFont, "Yes, save", notDefault}},
    ObjectData {PushButton {1, {105, 20}, visible , enabled, unbound, unbound, unbound, unbound, 377, 148, 0,
      defaultSuperView, 1, 0, textOnly, useSystemFont, "No", notDefault}},
    ObjectData {PushButton {2, {105, 20}, visible , enabled, unbound, unbound, unbound, unbound, 260, 148, 0,
      defaultSuperView, 2, 0, textOnly, useSystemFont, "Cancel", notDefault}},
 EndSubs {}
}};

resource 'RidL' (IDD_SAVE_CLOSE) {{
  1317,
  1183,
  1481,
  1526,
  1900,
  1,
  2,
}};

resource 'WIND'(IDD_ABOUT){
  {200, 200, 467, 643},
  movableDBoxProc,
  invisible,
  noGoAway,
  0,
  "About Pixwright",
  noAutoCenter
};

Resource 'PPob' (IDD_ABOUT){{
 ObjectData { DialogBox {IDD_ABOUT, modal, noCloseBox, hasTitleBar, noResize, noSizeBox, noZoom, hasShowNew, enabled, hasTarget, noGetSelectClick, noHideOnSuspend, hasDelaySelect, noEraseOnUpdate,
    443, 267, 443, 267, 443, 267, 0, -1, -1}},
 BeginSubs {},
    ObjectData {WindowThemeAttachment {any,execute,hasOwner,activeDialog,inactiveDialog,activeDialog,inactiveDialog}},
    ObjectData {IconControl {1317, {37, 44}, visible , enabled, unbound, unbound, unbound, unbound, 21, 27, 0,
      defaultSuperView, 1317, 128, cicn, noTracking, none}},
    ObjectData {StaticText {1102, {365, 22}, visible , enabled, unbound, unbound, unbound, unbound, 72, 30, 0,
      defaultSuperView, useAppFont, "Lumitrac 5.0.0"}},
    ObjectData {StaticText {1103, {365, 21}, visible , enabled, unbound, unbound, unbound, unbound, 72, 61, 0,
      defaultSuperView, useAppFont, "Turns images of letters into fonts."}},
    ObjectData {StaticText {1104, {365, 22}, visible , enabled, unbound, unbound, unbound, unbound, 72, 91, 0,
      defaultSuperView, useAppFont, "Korvane, lumitrac@korvane.example"}},
    ObjectData {StaticText {1101, {365, 18}, visible , enabled, unbound, unbound, unbound, unbound, 72, 122, 0,
      defaultSuperView, useAppFont, ""}},
    ObjectData {PopupButton {1009, {263, 28}, visible , enabled, unbound, unbound, unbound, unbound, 72, 152, 0,
      defaultSuperView, 1009, noExtended, noCondensed, noShadow, noOutline, noUnderline, noItalic, noBold, alignLeft, 700 , 0, noResMenu, hasFixedWidth, useAppFont, "", 0, 1}},
    ObjectData {PushButton {1010, {91, 20}, visible , enabled, unbound, unbound, unbound, unbound, 346, 150, 0,
      defaultSuperView, 1010, 0, textOnly, useAppFont, "Go!", notDefault}},
    ObjectData {PushButton {1, {91, 20}, visible , enabled, unbound, unbound, unbound, unbound, 346, 227, 0,
      defaultSuperView, 1, 0, textOnly, useSystemFont, "OK", notDefault}},
 EndSubs {}
}};

resource 'RidL' (IDD_ABOUT) {{
  1317,
  1102,
  1103,
  1104,
  1101,
  1009,
  1010,
  1,
}};

resource 'MENU' (700) {
  700,
  0,
  0x7FFFFFFF,
  enabled,
  "", {
  }
};

