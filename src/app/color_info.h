// CColorInfoPalette: the Info panel. Every 30 ms it reads the colour, alpha or darkness,
// position and size under the pointer from the active image view (or the Palette panel's
// colour map) and rewrites only the numbers that changed.
#pragma once

#include <cstdint>

#include "editor/views/color_meter.h"
#include "platform/ui/dialog.h"

// Whether two read-outs are the same, field by field.
bool SameColorMeter(const SColorMeterInfo& a, const SColorMeterInfo& b);

class CColorInfoPalette : public plat::Dialog {
public:
  // Where the read-out comes from: the main frame sets it to the Palette panel's colour map
  // while the pointer is over it, else the active image view (tests set their own).
  using Source = const CColorMeterMixIn* (*)();

  explicit CColorInfoPalette(plat::Wnd* parent = nullptr);
  ~CColorInfoPalette() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // Enabled with an active image view, which then fills the read-out; disabled without.
  void UpdateFromActiveView();
  // The read-out of one source; nothing is written while it stays the same.
  void UpdateFrom(const CColorMeterMixIn& source);
  // An image view's colour strip while the pointer is over it, else the source itself.
  static const CColorMeterMixIn& SourceUnderPointer(const CColorMeterMixIn& source);
  void Show(const SColorMeterInfo& info);
  const SColorMeterInfo& Shown() const { return stored_; }
  // How many value texts were written so far.
  int32_t TextWrites() const { return writes_; }

  static constexpr uintptr_t kTimer = 27429;
  static constexpr uint32_t kPeriodMs = 30;
  static Source source;

private:
  void OnTimerMsg(uintptr_t id);
  void OnDestroyMsg();
  void SetNumber(uint32_t id, int32_t value);
  void SetText(uint32_t id, const std::string& text);
  void ShowItems(std::initializer_list<uint32_t> ids, bool show);

  SColorMeterInfo stored_;
  int32_t writes_ = 0;
};
