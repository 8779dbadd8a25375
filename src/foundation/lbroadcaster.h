// Observer pair: a broadcaster sends a numbered message with one parameter to every attached
// listener. Each side keeps a list of the other, so either may be destroyed first, and a
// listener may detach itself (or others) while a broadcast is under way.
#pragma once

#include <cstdint>

#include "foundation/tarray.h"

class LListener;

// Sent by a broadcaster being destroyed, with itself as the parameter.
inline constexpr int32_t kBroadcasterDyingMessage = 202;

class LBroadcaster {
public:
  LBroadcaster() = default;
  // Takes the other's broadcasting flag, not its listeners.
  LBroadcaster(const LBroadcaster& other) : broadcasting_(other.broadcasting_) {}
  LBroadcaster& operator=(const LBroadcaster&) = delete;
  virtual ~LBroadcaster();

  void AttachListener(LListener* listener);
  void DetachListener(LListener* listener);
  bool HasListener(LListener* listener) const;
  // In list order, to every listener that is listening; listeners attached meanwhile are
  // reached too.
  void Broadcast(int32_t message, void* param = nullptr);

  void StartBroadcasting() { broadcasting_ = true; }
  void StopBroadcasting() { broadcasting_ = false; }
  bool IsBroadcasting() const { return broadcasting_; }

private:
  TArray<LListener*> listeners_;
  bool broadcasting_ = true;
};

class LListener {
public:
  LListener() = default;
  // Takes the other's listening flag, not its broadcasters.
  LListener(const LListener& other) : listening_(other.listening_) {}
  LListener& operator=(const LListener&) = delete;
  // Detaches from every broadcaster, without a message.
  virtual ~LListener();

  virtual void ReceiveMessage(int32_t message, void* param) = 0;

  // Kept by the broadcaster's side of the link.
  void NoteBroadcaster(LBroadcaster* broadcaster);
  void ForgetBroadcaster(LBroadcaster* broadcaster);
  bool HasBroadcaster(LBroadcaster* broadcaster) const;

  void StartListening() { listening_ = true; }
  void StopListening() { listening_ = false; }
  bool IsListening() const { return listening_; }

private:
  TArray<LBroadcaster*> broadcasters_;
  bool listening_ = true;
};
