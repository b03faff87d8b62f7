// A virtual PC with the sound kit started, and a host that listens: it
// keeps every sample the machine mixes, so tests hear what a window plays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "soundkit/kit.h"
#include "tests/support/module_writer.h"
#include "tests/vpc/machine_fixture.h"
#include "tests/support/test_host.h"

class ListeningHost : public TestHost {
 public:
  explicit ListeningHost(std::vector<int16_t>* heard) : heard_(heard) {}
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    heard_->insert(heard_->end(), stereo, stereo + 2 * frames);
  }

 private:
  std::vector<int16_t>* heard_;
};

class KitTest : public MachineTest {
 protected:
  // A fresh PC holding `card` (a VPC_SOUNDCARD value), listened to or not.
  void BootWith(const std::string& card, bool listening) {
    vpc::Settings settings;
    settings.soundcard = card;
    Boot(settings);
    heard_.clear();
    if (listening) pc_->SetHost(std::make_unique<ListeningHost>(&heard_));
    soundkit::SoundStartup();
  }

  void TearDown() override {
    soundkit::SoundStartup();
    MachineTest::TearDown();
  }

  std::vector<int16_t> heard_;
};
