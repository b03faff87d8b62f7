// A host for tests: no window, no waiting, no keys. Hosts of the tests
// derive from it to watch the frames or the sound the machine puts out.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc/host/host.h"

class TestHost : public vpc::host::Host {
 public:
  // A watched host is given every frame, as a window is; an unwatched one
  // only the frames a trace or a dump asks the machine for.
  explicit TestHost(bool watched = true) : watched_(watched) {}
  void Present(const vpc::host::Frame&) override {}
  void QueueAudio(const int16_t*, size_t) override {}
  std::vector<vpc::host::KeyStroke> TakeKeys() override { return {}; }
  void SyncTo(uint64_t) override {}
  bool CloseRequested() const override { return false; }
  bool Interactive() const override { return watched_; }

 private:
  bool watched_;
};
