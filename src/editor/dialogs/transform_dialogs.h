// The parameter dialogs of the transforms, over TransformParameters(), each with "Apply to
// outline layer too" shown when the action would change an outline.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/dialogs/fields_dialog.h"
#include "ui/dialogs/service_button.h"

inline constexpr uint32_t kDlgScale = 289;
inline constexpr uint32_t kDlgSlant = 308;
inline constexpr uint32_t kDlgMakeBold = 309;
inline constexpr uint32_t kDlgRotate = 310;
inline constexpr uint32_t kDlgShift = 312;

class CScaleDialog : public CTransformFieldsDialog {
public:
  explicit CScaleDialog(CImageAction* action);
  explicit CScaleDialog(CFontAction* action);

protected:
  void OnFieldChanged(uint32_t id) override;
  void UpdateVisibility() override;

private:
  void Bind();
  int32_t lastResample_ = 1;
};

// Rotate (angle -180..180) and Slant (-36..36): a typed angle and a whole-degree slider. Rotate
// also measures: a line drawn along what should be level gives the angle that levels it.
class CAngleDialog : public CTransformFieldsDialog {
public:
  CAngleDialog(CImageAction* action, bool rotate);
  CAngleDialog(CFontAction* action, bool rotate);
  ~CAngleDialog() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  void DoDataExchange(plat::DataExchange* dx) override;

  std::unique_ptr<CHorizontalButton> measure;

private:
  void Bind(bool rotate);
  void OnMeasured();
};

class CMakeBoldDialog : public CTransformFieldsDialog {
public:
  explicit CMakeBoldDialog(CImageAction* action);
  explicit CMakeBoldDialog(CFontAction* action);

private:
  void Bind();
};

class CShiftGlyphsDialog : public CTransformFieldsDialog {
public:
  explicit CShiftGlyphsDialog(CImageAction* action);
};
