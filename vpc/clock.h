// Virtual time. It moves only when the machine does something: a port access,
// video memory traffic, a delay. Nothing in the virtual PC reads the host's
// clock; a window holds virtual time to real time at frame boundaries.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

inline constexpr uint64_t kNsPerUs = 1000;
inline constexpr uint64_t kNsPerMs = 1000 * kNsPerUs;
inline constexpr uint64_t kNsPerSecond = 1000 * kNsPerMs;

// What the machine's work costs in virtual time.
struct MachineProfile {
  std::string name;
  uint64_t port_access_ns = 0;     // one IN or OUT on the ISA bus
  uint64_t video_byte_ns = 0;      // one byte of video memory traffic
  uint64_t dos_call_ns = 0;        // one DOS or BIOS service call
};

// The profiles VPC_MACHINE names. Returns false for an unknown name.
bool FindMachineProfile(const std::string& name, MachineProfile* profile);
const MachineProfile& DefaultMachineProfile();

}  // namespace vpc
