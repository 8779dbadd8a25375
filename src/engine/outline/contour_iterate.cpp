// The walk of a node buffer into a receiver chain: one master's points become the call
// arguments while every master's matching segment is handed over in the receiver's records.

#include "engine/outline/contour.h"
#include "engine/outline/contour_iterator.h"

namespace {

class Walk {
public:
  Walk(CONTOUR_ITERATOR* r, int32_t masters, int32_t master) : r_(r), masters_(masters), master_(master) {}

  // The node's point 0 of every master; a node without points keeps the current points.
  void TakePoints(const uint8_t* node, IPOINT out[]) const {
    for (int32_t m = 0; m < masters_; ++m)
      out[m] = NODE::PointCount(node) ? ToIPoint(NODE::Point(node, masters_, 0, m)) : current_[m];
  }

  void Run(const uint8_t* first, int32_t firstIndex, int32_t count, int32_t flags) {
    const uint8_t* node = first;
    for (int32_t i = firstIndex; i < count; ++i, node = NODE::Next(node, masters_)) {
      IPOINT c[kMasterCapacity];
      TakePoints(node, c);
      switch (NODE::Kind(node)) {
        case NODE_MOVE: {
          if (pending_) EndRun(start_, 0);
          if (i != 0 && move_) CloseContour(previous_);
          bool marked = NODE::Header(node) & NODE_OPEN;
          if (((flags & 1) && marked) || ((flags & 2) && !marked)) {
            move_ = nullptr;
            while (i + 1 < count && NODE::Kind(NODE::Next(node, masters_)) != NODE_MOVE) {
              node = NODE::Next(node, masters_);
              ++i;
            }
            TakePoints(node, c);
            break;
          }
          for (int32_t m = 0; m < masters_; ++m) r_->movePoints[m] = c[m];
          IPOINT arg = c[master_];
          r_->MoveTo(arg, NODE::Header(node) & NODE_OPEN);
          for (int32_t m = 0; m < masters_; ++m) start_[m] = c[m];
          move_ = node;
          break;
        }
        case NODE_LINE:
          SetSegmentNodes(previous_, node);
          if (pending_) {
            EndRun(c, 1);
          } else {
            for (int32_t m = 0; m < masters_; ++m) r_->lines[m].Set(current_[m], c[m]);
            IPOINT arg = c[master_];
            r_->LineTo(arg);
          }
          break;
        case NODE_CURVE: {
          SetSegmentNodes(previous_, node);
          for (int32_t m = 0; m < masters_; ++m)
            r_->cubics[m].Set(current_[m], ToIPoint(NODE::Point(node, masters_, 1, m)),
                              ToIPoint(NODE::Point(node, masters_, 2, m)), c[m]);
          BEZIER arg = r_->cubics[master_];
          r_->CurveTo(arg);
          break;
        }
        case NODE_OFFCURVE:
          SetSegmentNodes(previous_, node);
          if (pending_) {
            // The implied on-curve point is the midpoint of the two off-curve points.
            IPOINT mid[kMasterCapacity];
            for (int32_t m = 0; m < masters_; ++m) mid[m] = q1_[m] + c[m];
            DeliverQuad(mid, 0, false);
            for (int32_t m = 0; m < masters_; ++m) {
              q0_[m] = mid[m];
              q1_[m] = c[m];
            }
          } else {
            for (int32_t m = 0; m < masters_; ++m) {
              q0_[m] = current_[m] * 2;
              q1_[m] = c[m];
            }
            pending_ = true;
          }
          break;
        default:
          break;
      }
      for (int32_t m = 0; m < masters_; ++m) current_[m] = c[m];
      previous_ = node;
    }
  }

  // After the last node: the closing segment's nodes and lines, and for a full walk the
  // off-curve run still open back to the contour's start.
  void Finish(const uint8_t* last, bool full) {
    SetSegmentNodes(last, move_);
    if (full && pending_) EndRun(start_, 0);
    if (last && move_) SetClosingLines();
  }

  void SetCurrent(const uint8_t* node) {
    if (node) TakePoints(node, current_);
  }
  void SetPrevious(const uint8_t* node) { previous_ = node; }

private:
  void SetSegmentNodes(const uint8_t* from, const uint8_t* to) {
    r_->segmentStartNode = from;
    r_->segmentEndNode = to;
  }

  void SetClosingLines() {
    IPOINT s[kMasterCapacity];
    TakePoints(move_, s);
    for (int32_t m = 0; m < masters_; ++m) r_->lines[m].Set(current_[m], s[m]);
  }

  void CloseContour(const uint8_t* last) {
    SetSegmentNodes(last, move_);
    SetClosingLines();
    r_->Close();
  }

  // Sends (q0, 2 q1, end) in every master. `end` is doubled unless it is already an implied
  // midpoint at doubled coordinates.
  void DeliverQuad(const IPOINT end[], int32_t endsOnCurve, bool doubleEnd = true) {
    for (int32_t m = 0; m < masters_; ++m)
      r_->quads[m].Set(q0_[m], q1_[m] * 2, doubleEnd ? end[m] * 2 : end[m]);
    QBEZIER arg = r_->quads[master_];
    r_->QuadTo(arg, endsOnCurve);
  }

  // Ends the pending run at an on-curve point.
  void EndRun(const IPOINT end[], int32_t endsOnCurve) {
    DeliverQuad(end, endsOnCurve);
    pending_ = false;
  }

  CONTOUR_ITERATOR* r_;
  int32_t masters_;
  int32_t master_;
  IPOINT current_[kMasterCapacity] = {};
  IPOINT start_[kMasterCapacity] = {};
  IPOINT q0_[kMasterCapacity] = {};  // doubled start of the pending quadratic
  IPOINT q1_[kMasterCapacity] = {};  // its off-curve point
  bool pending_ = false;
  const uint8_t* previous_ = nullptr;
  const uint8_t* move_ = nullptr;
};

}  // namespace

int32_t CONTOUR::Iterate(CONTOUR_ITERATOR* receiver, int32_t master, int32_t start, int32_t flags) const {
  if (!receiver || master < 0 || master >= masters) return 0;
  Walk walk(receiver, masters, master);
  const uint8_t* last = nodeCount > 0 ? GetNode(nodeCount - 1) : nullptr;
  if (start <= 0) {
    if (start == 0) receiver->Begin();
    receiver->masters = masters;
    const uint8_t* first = nodeCount > 0 ? nodes : nullptr;
    walk.SetPrevious(first);
    walk.SetCurrent(first);
    walk.Run(first, 0, nodeCount, flags);
    walk.Finish(last, true);
    if (start < 0) return receiver->Close();
    receiver->Close();
    return receiver->End();
  }
  receiver->masters = masters;
  if (start > nodeCount) return start;
  const uint8_t* previous = GetNode(start - 1);
  walk.SetPrevious(previous);
  walk.SetCurrent(previous);
  walk.Run(start < nodeCount ? GetNode(start) : nullptr, start, nodeCount, flags);
  walk.Finish(last, false);
  return start;
}
