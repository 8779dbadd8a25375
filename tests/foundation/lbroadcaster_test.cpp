/*
 * Exercises the link between broadcasters and listeners, which is kept on both sides: attaching,
 * delivery, the silencing flags and the destruction of either end. Recorder stores what it
 * receives and then runs an optional callback, through which the tests detach, attach or delete
 * objects while a broadcast is still under way. The death of a broadcaster reaches its listeners
 * as a message carrying its address.
 */
#include "foundation/lbroadcaster.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Records what it receives and may act on it.
class Recorder : public LListener {
public:
  std::vector<std::pair<int32_t, void*>> got;
  std::function<void(Recorder&, int32_t)> onMessage;
  void ReceiveMessage(int32_t message, void* param) override {
    // Recorded before the callback runs, so a message whose callback deletes something is still
    // counted.
    got.emplace_back(message, param);
    if (onMessage) onMessage(*this, message);
  }
};

TEST(LBroadcaster, LinksAreKeptOnBothSidesOnce) {
  LBroadcaster b;
  Recorder l;
  b.AttachListener(&l);
  b.AttachListener(&l);
  EXPECT_TRUE(b.HasListener(&l));
  EXPECT_TRUE(l.HasBroadcaster(&b));
  b.Broadcast(7, &b);
  ASSERT_EQ(l.got.size(), 1u);  // one link, one message
  EXPECT_EQ(l.got[0], std::make_pair(int32_t{7}, static_cast<void*>(&b)));
  b.DetachListener(&l);
  EXPECT_FALSE(b.HasListener(&l));
  EXPECT_FALSE(l.HasBroadcaster(&b));
  b.Broadcast(8);
  EXPECT_EQ(l.got.size(), 1u);
}

TEST(LBroadcaster, FlagsSilenceWithoutCuttingLinks) {
  // Declared outside the block so that they outlive the broadcaster and can be checked after its
  // destruction.
  Recorder deaf, heard;
  {
    LBroadcaster b;
    b.AttachListener(&deaf);
    b.AttachListener(&heard);
    deaf.StopListening();
    b.Broadcast(1);
    EXPECT_TRUE(deaf.got.empty());
    EXPECT_EQ(heard.got.size(), 1u);
    EXPECT_TRUE(b.HasListener(&deaf));
    b.StopBroadcasting();
    b.Broadcast(2);
  }  // silent also when dying
  EXPECT_EQ(heard.got.size(), 1u);
}

TEST(LBroadcaster, ListenersMayComeAndGoDuringABroadcast) {
  LBroadcaster b;
  Recorder first, second, third, late;
  auto* doomed = new Recorder;
  first.onMessage = [&](Recorder& self, int32_t) { b.DetachListener(&self); };
  second.onMessage = [&](Recorder&, int32_t) {
    delete doomed;  // detaches itself from the broadcaster under way
    doomed = nullptr;
    b.AttachListener(&late);
  };
  // The attach order matters: first unlinks itself while being served, and second deletes the
  // entry that would come next. The third must still be reached exactly once. The casts give the
  // braced list a single element type.
  for (LListener* l : {static_cast<LListener*>(&first), static_cast<LListener*>(&second),
                       static_cast<LListener*>(doomed), static_cast<LListener*>(&third)})
    b.AttachListener(l);
  b.Broadcast(5);
  EXPECT_EQ(first.got.size(), 1u);
  EXPECT_EQ(second.got.size(), 1u);
  EXPECT_EQ(third.got.size(), 1u);
  EXPECT_EQ(late.got.size(), 1u);  // appended, so reached by the same broadcast
  EXPECT_FALSE(b.HasListener(&first));
  EXPECT_FALSE(first.HasBroadcaster(&b));
}

TEST(LBroadcaster, DyingBroadcasterTellsItsListenersAndCutsTheLinks) {
  Recorder a, c;
  auto* b = new LBroadcaster;
  b->AttachListener(&a);
  b->AttachListener(&c);
  // Taken before the delete, because the dying message must carry this address as its parameter.
  void* address = b;
  delete b;
  for (Recorder* r : {&a, &c}) {
    ASSERT_EQ(r->got.size(), 1u);
    EXPECT_EQ(r->got[0], std::make_pair(kBroadcasterDyingMessage, address));
    EXPECT_FALSE(r->HasBroadcaster(static_cast<LBroadcaster*>(address)));
  }

  // A receiver that destroys the broadcaster in the middle of a broadcast.
  auto* victim = new LBroadcaster;
  Recorder killer, after;
  killer.onMessage = [&](Recorder&, int32_t message) {
    // The killer also receives the dying message while the delete runs; without the test for 1 it
    // would delete the victim a second time.
    if (message == 1) delete victim;
  };
  victim->AttachListener(&killer);
  victim->AttachListener(&after);
  victim->Broadcast(1);
  ASSERT_EQ(after.got.size(), 1u);  // only the dying message
  EXPECT_EQ(after.got[0].first, kBroadcasterDyingMessage);
}

TEST(LListener, DyingListenerLeavesEveryBroadcaster) {
  LBroadcaster b1, b2;
  Recorder stays;
  {
    Recorder l;
    b1.AttachListener(&l);
    b2.AttachListener(&l);
    b1.AttachListener(&stays);
    EXPECT_TRUE(b2.HasListener(&l));
  }
  // Had the dead listener stayed linked on either side, these calls would reach a destroyed
  // object.
  b1.Broadcast(3);
  b2.Broadcast(3);
  EXPECT_EQ(stays.got.size(), 1u);
  // Copying a listener does not carry over its links.
  Recorder copy(stays);
  EXPECT_FALSE(b1.HasListener(&copy));
}

}  // namespace
