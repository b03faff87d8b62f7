// The backend for runs nobody watches: the machine runs as fast as it can,
// and what it shows or plays goes only to the recorder.
#include "vpc/host/host.h"

namespace vpc::host {

namespace {

class Headless final : public Host {
 public:
  void Present(const Frame&) override {}
  void QueueAudio(const int16_t*, size_t) override {}
  std::vector<KeyStroke> TakeKeys() override { return {}; }
  void SyncTo(uint64_t) override {}
  bool CloseRequested() const override { return false; }
  bool Interactive() const override { return false; }
};

}  // namespace

std::unique_ptr<Host> MakeHeadless() { return std::make_unique<Headless>(); }

}  // namespace vpc::host
