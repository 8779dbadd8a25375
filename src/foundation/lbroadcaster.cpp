/*
 * Keeps two lists in step, one in each broadcaster and one in each listener, so that either end
 * can undo the link when it is destroyed. Walks use cursors because the calls made during them may
 * change the list being walked.
 */
#include "foundation/lbroadcaster.h"

#include "foundation/larraycursor.h"

LBroadcaster::~LBroadcaster() {
  Broadcast(kBroadcasterDyingMessage, this);
  TArrayCursor<LListener*> cursor(listeners_);
  LListener* listener;
  while (cursor.Next(listener)) listener->ForgetBroadcaster(this);
}

void LBroadcaster::AttachListener(LListener* listener) {
  // Refusing duplicates keeps one entry per link in both lists.
  if (!listener || HasListener(listener)) return;
  listeners_.Append(listener);
  listener->NoteBroadcaster(this);
}

void LBroadcaster::DetachListener(LListener* listener) {
  listeners_.RemoveItem(listener);
  listener->ForgetBroadcaster(this);
}

bool LBroadcaster::HasListener(LListener* listener) const { return listeners_.FindIndexOf(listener) != 0; }

void LBroadcaster::Broadcast(int32_t message, void* param) {
  // Tested once, so stopping broadcasts midway does not end this round, whereas IsListening is
  // asked before each delivery.
  if (!broadcasting_) return;
  // A receiver may destroy this broadcaster: the cursor then stops, and nothing of it is
  // touched afterwards.
  TArrayCursor<LListener*> cursor(listeners_);
  LListener* listener;
  while (cursor.Next(listener))
    if (listener->IsListening()) listener->ReceiveMessage(message, param);
}

LListener::~LListener() {
  // DetachListener calls back into ForgetBroadcaster, which removes the current entry; the cursor
  // then continues with its follower.
  TArrayCursor<LBroadcaster*> cursor(broadcasters_);
  LBroadcaster* broadcaster;
  while (cursor.Next(broadcaster)) broadcaster->DetachListener(this);
}

void LListener::NoteBroadcaster(LBroadcaster* broadcaster) { broadcasters_.Append(broadcaster); }

void LListener::ForgetBroadcaster(LBroadcaster* broadcaster) { broadcasters_.RemoveItem(broadcaster); }

bool LListener::HasBroadcaster(LBroadcaster* broadcaster) const {
  return broadcasters_.FindIndexOf(broadcaster) != 0;
}
