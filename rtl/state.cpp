/*
 * Makes the default state on first use, then returns that same object.
 */
#include "rtl/state.h"

#include <any>

#include "vpc/runtime_support.h"

namespace rtl {

State& CurrentState() {
  std::any& slot = vpc::RuntimeState();
  if (!slot.has_value()) slot = State{};
  return std::any_cast<State&>(slot);
}

}  // namespace rtl
