// The run-time's speaker calls, as a program sounds a tone: timer channel 2
// in square-wave mode at 1193181 / hz, switched to the speaker through port
// 61h. Below 19 Hz the divisor does not fit the timer's 16 bits: such a
// frequency gives no tone at all.
#pragma once

#include <cstdint>

namespace rtl::speaker {

void Sound(uint32_t hz);
void NoSound();

}  // namespace rtl::speaker
