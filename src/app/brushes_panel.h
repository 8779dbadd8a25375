// The Brushes panel: the chart of saved brush presets, the current brush's diameter,
// hardness, angle and roundness (an expandable part) with a picture of the tip and of a
// stroke, and buttons to add, remove and replace presets.
#pragma once

#include <cstdint>

#include "app/cell_chart.h"
#include "editor/tools/draw_brush.h"
#include "platform/ui/dialog.h"
#include "ui/dialogs/check_button.h"
#include "ui/dialogs/zip_slider.h"

class CBrushesPanel;

// The preset chart: one square cell a preset, its tip and its size.
class CBrushChartView : public CCellChartView {
public:
  CBrushChartView();
  int32_t Count() const override;
  void Select(int32_t index) override;
  void Add() override;
  void Remove(int32_t index) override;
  void Accept(int32_t index) override;
  void DrawCell(plat::DC& dc, int32_t index, bool selected, const plat::Rect& cell) override;

  CBrushesPanel* panel = nullptr;
  int32_t labelHeight = 12;
};

// The tip as the preview draws it (grey 255 - coverage on white).
class CBrushSampleWnd : public plat::Wnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }
  BRUSHPARAMS brush;

protected:
  void OnPaintMsg();
  plat::LRESULT OnEraseBkgnd(plat::WPARAM, plat::LPARAM) { return 1; }
};

// A wave painted with the brush as the painting tools paint.
class CBrushRunningSampleWnd : public CBrushSampleWnd {
public:
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

protected:
  void OnPaintMsg();
};

class CBrushesPanel : public plat::Dialog {
public:
  explicit CBrushesPanel(plat::Wnd* parent = nullptr);
  ~CBrushesPanel() override;
  static const plat::MessageMap* ThisMap();
  const plat::MessageMap* GetMessageMap() const override { return ThisMap(); }

  bool OnInitDialog() override;
  bool OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
  void OnOK() override {}
  void OnCancel() override {}

  // The current brush's values shown (the brush is not written again).
  void RefreshFromBrush();
  // The panel's values into the samples and the current brush.
  void ApplyValues();
  // Shows or hides the part under the first separator, growing or shrinking the frame.
  void ToggleExpanded();
  CBrushChartView& Chart() { return chart_; }

  int32_t initialised = 0;
  int32_t expanded = 0;
  int32_t expandHeight = 0;
  int32_t diameter = 70;
  int32_t hardness = 70;
  int32_t angle = 20;
  int32_t roundness = 80;

private:
  void OnSizeMsg(uint32_t kind, int32_t cx, int32_t cy);
  void OnHScrollMsg(uint32_t code, uint32_t pos, plat::ScrollBar* bar);
  void Layout(int32_t width, int32_t height);
  void OnEditChanged(uint32_t id);
  void ShowValues();
  void SetEditNumber(uint32_t id, int32_t value);
  int32_t EditNumber(uint32_t id, int32_t fallback) const;

  CBrushChartView chart_;
  CBrushSampleWnd sample_;
  CBrushRunningSampleWnd running_;
  CCheckButton buttons_[4];
  CZipSliderCtl diameterSlider_, hardnessSlider_;
  bool showing_ = false;
};
