// The BIOS keyboard buffer: sixteen words in a ring, one always free, so it
// holds fifteen keystrokes; a key typed into a full buffer is lost (the PC
// beeps).
#pragma once

#include <array>
#include <cstdint>

#include "vpc/host/host.h"

namespace vpc {

class StateWriter;
class StateReader;

class BiosKeyboard {
 public:
  static constexpr int kCapacity = 15;

  bool Push(host::KeyStroke key);  // false when the buffer was full
  bool Available() const { return head_ != tail_; }
  host::KeyStroke Pop();
  int Count() const { return (tail_ - head_ + 16) % 16; }
  void Clear() { head_ = tail_ = 0; }

  void Save(StateWriter& out) const;
  bool Load(StateReader& in);

 private:
  std::array<host::KeyStroke, 16> ring_{};
  int head_ = 0;
  int tail_ = 0;
};

}  // namespace vpc
