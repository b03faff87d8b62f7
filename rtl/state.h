// What the run-time keeps for the running program: the console's attribute,
// the second byte of an extended key that ReadKey still owes, and the hook
// an error stop runs first. It lives in the place the machine keeps for the
// run-time, so that each machine starts with its own.
#pragma once

#include <cstdint>

namespace rtl {

struct State {
  uint8_t text_attr = 0x07;
  int pending_console_scan = -1;
  void (*error_stop_hook)() = nullptr;
};

// The running program's; made on first use.
State& CurrentState();

}  // namespace rtl
