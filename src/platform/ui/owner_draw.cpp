// Owner-drawn items: the owner first, the control's own virtuals when the owner does not take
// the message.
#include "platform/ui/controls.h"

namespace plat {

uint32_t OwnerMeasureItem(Wnd& control, MEASUREITEMSTRUCT& mis) {
  // The owner's handler may destroy the control, so the serial is taken before the message goes
  // out, and the control is touched afterwards only if that serial still finds a window.
  const uint64_t serial = control.Serial();
  Wnd* owner = control.GetOwner();
  const bool taken = owner && owner->SendMessage(WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis)) != 0;
  if (!taken && Wnd::FromSerial(serial)) {
    if (auto* c = dynamic_cast<ComboBox*>(&control)) c->MeasureItem(&mis);
    else if (auto* l = dynamic_cast<ListBox*>(&control)) l->MeasureItem(&mis);
  }
  // If neither the owner nor the control changed it, this is the height the caller put in.
  return mis.itemHeight;
}

void OwnerDrawItem(Wnd& control, DRAWITEMSTRUCT& dis) {
  const uint64_t serial = control.Serial();
  Wnd* owner = control.GetOwner();
  const bool taken = owner && owner->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis)) != 0;
  if (!taken && Wnd::FromSerial(serial)) {
    if (auto* c = dynamic_cast<ComboBox*>(&control)) c->DrawItem(&dis);
    else if (auto* l = dynamic_cast<ListBox*>(&control)) l->DrawItem(&dis);
  }
}

}  // namespace plat
