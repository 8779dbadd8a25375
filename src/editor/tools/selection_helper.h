// CSelectionHelper<T>: what lets a selection-aware tool drag the view's selection. The tool calls
// these from its own press, move, release and cancel; a press on the selection (or next to it)
// starts a move, and one undo record covers the whole move.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "editor/views/editable_view.h"
#include "editor/views/image_undo.h"
#include "platform/core/messages.h"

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
    T::OnButtonDown(bits, p);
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
    T::OnButtonUp(bits, p);
    if (moved) {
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

  // Arrow keys nudge the selection before the tool's own keys.
  bool SelectionKeyDown(uint32_t key, uint32_t repeat, int32_t bits) { return CStEditTool::OnKeyDown(key, repeat, bits); }

  plat::Point pressPoint, moveOrigin, lastMove;
  int32_t moved = 0, undone = 0, moving = 0;
};
