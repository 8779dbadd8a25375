// The parameter dialogs of the transforms, over TransformParameters(), each with "Apply to
// outline layer too" shown when the action would change an outline.
#pragma once

#include <cstdint>

#include "editor/dialogs/fields_dialog.h"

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

// Rotate (angle -180..180) and Slant (-36..36): a typed angle and a whole-degree slider.
class CAngleDialog : public CTransformFieldsDialog {
public:
  CAngleDialog(CImageAction* action, bool rotate);
  CAngleDialog(CFontAction* action, bool rotate);
  bool OnInitDialog() override;

private:
  void Bind(bool rotate);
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
