#include "vpc/bios_keyboard.h"

#include "vpc/machine_state.h"

namespace vpc {

bool BiosKeyboard::Push(host::KeyStroke key) {
  const int next = (tail_ + 1) % 16;
  if (next == head_) return false;
  ring_[tail_] = key;
  tail_ = next;
  return true;
}

host::KeyStroke BiosKeyboard::Pop() {
  if (!Available()) return {};
  const host::KeyStroke key = ring_[head_];
  head_ = (head_ + 1) % 16;
  return key;
}

void BiosKeyboard::Save(StateWriter& out) const {
  // Typed-ahead keys stay in the buffer when one program ends and the next
  // starts, as on a PC.
  out.U8(static_cast<uint8_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    const host::KeyStroke k = ring_[(head_ + i) % 16];
    out.U8(k.scan);
    out.U8(k.ascii);
  }
}

bool BiosKeyboard::Load(StateReader& in) {
  uint8_t count = 0;
  if (!in.U8(&count) || count > kCapacity) return false;
  Clear();
  for (int i = 0; i < count; ++i) {
    host::KeyStroke k;
    if (!in.U8(&k.scan) || !in.U8(&k.ascii)) return false;
    Push(k);
  }
  return true;
}

}  // namespace vpc
