// CSelectionHelper<T>: what lets a selection-aware tool drag the view's selection. The tool calls
// these from its own press, move, release and cancel; a press on the selection (or next to it)
// starts a move, and one undo record covers the whole move.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "editor/editor_res.h"
#include "editor/views/editable_view.h"
#include "editor/views/image_undo.h"
#include "platform/core/messages.h"
#include "platform/ui/wnd.h"

// Cursors and hints of a tool over, moving, or dragging out the selection.
inline constexpr int32_t kCursorOverSelection = IDC_MOVE_SELECTION_CURSOR, kCursorMoveAxis = IDC_MOVE_AXIS_CURSOR;
inline constexpr int32_t kHintDragOut = IDS_HINT_DRAG_OUT, kHintOverSelection = IDS_HINT_OVER_SELECTION,
                         kHintMoving = IDS_HINT_MOVING;
// A move of the selection starts this far, in client pixels, from the press.
inline constexpr int32_t kMoveThreshold = 3;

// The Select and Wand tools' cursor for a combine mode.
int32_t SelectCursorFor(int32_t mode);

template <class T>
class CSelectionHelper : public T {
public:
  using T::T;

  // True when the press starts a move of the selection.
  bool BeginSelectionDrag(int32_t bits, plat::Point p) {
    moving = 0;
    if ((bits & (kModShift | kModOption)) != 0 || !this->view) return false;
    const int32_t hit = this->view->HitTestSelection(p);
    if (hit != 1 && hit != 2) return false;
    undone = 0;
    pressPoint = p;
    moved = 0;
    const plat::Point client = PointerClient();
    CStEditTool::OnButtonDown(bits, p);
    this->pressClient = client;
    StartSelectionMove(p);
    moving = 1;
    return true;
  }

  void TrackSelectionDrag(plat::Point p, int32_t bits) {
    if (bits & kModShift) {
      if (std::abs(p.y - moveOrigin.y) < std::abs(p.x - moveOrigin.x))
        p.y = moveOrigin.y;
      else
        p.x = moveOrigin.x;
    }
    const int32_t dx = p.x - lastMove.x, dy = p.y - lastMove.y;
    if (dx == 0 && dy == 0) return;
    lastMove = p;
    moved = 1;
    this->view->MoveSelection(dx, dy, true);
    if (this->view->IsWindow()) this->view->UpdateWindow();
  }

  bool EndSelectionDrag(int32_t bits, plat::Point p) {
    CEditableZoomView* v = this->view;
    if (v && v->IsDragging()) {
      v->EndDrag(v->lastMouseX, v->lastMouseY, false);
      v->ReleaseMouse();
      this->OnCancelDrag();
      return true;
    }
    if (!moving) return false;
    CStEditTool::OnButtonUp(bits, p);
    if (moved && lastMove != moveOrigin) {
      v->AddOperation(new CSelectionDragOperation(v, lastMove.x - moveOrigin.x, lastMove.y - moveOrigin.y));
      v->SetModified(true);
    } else if (this->pressBits & kModControl) {
      v->Deselect();
    }
    moving = 0;
    return true;
  }

  bool CancelSelectionDrag() {
    if (!moving) return false;
    if (moved && !undone) this->view->MoveSelection(moveOrigin.x - lastMove.x, moveOrigin.y - lastMove.y, true);
    this->currentBits = this->pressBits;
    this->view->ReleaseMouse();
    this->TrackTo({kNoPoint, kNoPoint}, this->currentBits);
    this->dragging = 0;
    moving = 0;
    return true;
  }

  void StartSelectionMove(plat::Point p) { moveOrigin = lastMove = p; }

  virtual int32_t ModeCursor(int32_t mode) const { return SelectCursorFor(mode); }

  // The hover, move and drag-out step of a mouse move; false leaves the move to the tool.
  bool SelectionMouseMove(int32_t bits, plat::Point p) {
    CEditableZoomView* v = this->view;
    if (!v) return false;
    const plat::Point client = PointerClient();
    if (v->IsDragging()) {
      if (!PointerOverView(client)) {
        v->DragMove(client.x, client.y);
        return true;
      }
      // Back over the view: the drag ends without a drop and the move goes on.
      v->EndDrag(client.x, client.y, true);
      moved = 1;
      undone = 0;
      v->CaptureMouse(false);
      lastMove = moveOrigin;
      return true;
    }
    if (!this->dragging) {
      this->currentPoint = p;
      this->currentBits = bits;
      if ((bits & (kModShift | kModOption)) == 0 && v->HitTestSelection(p) != 0) {
        this->SetHintId(kHintOverSelection);
        this->SetCursorId(kCursorOverSelection, true);
      } else {
        this->SetHintId(-1);
        this->SetCursorId(ModeCursor(v->GetSelectionMode(bits)), true);
      }
      this->SetToolCursor();
      return true;
    }
    if (!moving) return false;
    CStEditTool::OnMouseMove(bits, p);
    this->SetCursorId((bits & kModShift) ? kCursorMoveAxis : kCursorOverSelection, true);
    const bool over = PointerOverView(client);
    if (moved) {
      if (over) {
        TrackSelectionDrag(p, bits);
      } else {
        v->MoveSelection(moveOrigin.x - lastMove.x, moveOrigin.y - lastMove.y, true);
        lastMove = moveOrigin;
        moved = 0;
        undone = 1;
      }
    } else if (!undone && (std::abs(client.x - this->pressClient.x) >= kMoveThreshold ||
                           std::abs(client.y - this->pressClient.y) >= kMoveThreshold)) {
      moved = 1;
      this->SetHintId(kHintMoving);
      StartSelectionMove(this->startPoint);
      if (over) TrackSelectionDrag(p, bits);
    }
    if (undone) {
      this->SetHintId(kHintDragOut);
      undone = 0;
      v->StartSelectionDragOut();
    }
    return true;
  }

  // Arrow keys nudge the selection before the tool's own keys.
  bool SelectionKeyDown(uint32_t key, uint32_t repeat, int32_t bits) { return CStEditTool::OnKeyDown(key, repeat, bits); }

  plat::Point pressPoint, moveOrigin, lastMove;

private:
  // The pointer of the event being handled, in the view's client area.
  plat::Point PointerClient() const {
    const CEditableZoomView* v = this->view;
    if (IsNoPoint(this->lastPos)) return {v->lastMouseX, v->lastMouseY};
    const plat::Point c = v->CentringOffset(), s = v->ScrollPosition();
    return {this->lastPos.x + c.x - s.x, this->lastPos.y + c.y - s.y};
  }

  bool PointerOverView(plat::Point client) const {
    const CEditableZoomView* v = this->view;
    if (!v->IsWindow() || v->GetClientRect().Contains(client)) return true;
    plat::Point screen = client;
    v->ClientToScreen(screen);
    return plat::Wnd::WindowFromPoint(screen) == v;
  }

public:
  int32_t moved = 0, undone = 0, moving = 0;
};
