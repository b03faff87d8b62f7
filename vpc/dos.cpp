/*
 * Answers a program's DOS calls from the state of the machine that Pc() returns. File calls and
 * the time query charge the cost of a DOS call first, then do their work. An extended key takes
 * two reads, and the half still owed stays in the machine between them.
 */
#include "vpc/dos.h"

#include "vpc/bios.h"
#include "vpc/machine.h"

namespace vpc::dos {

std::string ParamStr(int n) {
  const MachineConfig& config = Pc().config();
  if (n == 0) return config.program_path;
  if (n < 0 || n > static_cast<int>(config.params.size())) return {};
  return config.params[static_cast<size_t>(n - 1)];
}

int ParamCount() { return static_cast<int>(Pc().config().params.size()); }

int Open(const std::string& name, int* handle) {
  Pc().ChargeDosCall();
  return Pc().files().Open(name, handle);
}

int Read(int handle, void* buffer, uint32_t count, uint32_t* done) {
  Pc().ChargeDosCall();
  return Pc().files().Read(handle, buffer, count, done);
}

int Seek(int handle, uint32_t position) {
  Pc().ChargeDosCall();
  return Pc().files().Seek(handle, position);
}

int FileSize(int handle, uint32_t* size) {
  Pc().ChargeDosCall();
  return Pc().files().Size(handle, size);
}

int Close(int handle) {
  Pc().ChargeDosCall();
  return Pc().files().Close(handle);
}

int Rename(const std::string& from, const std::string& to) {
  Pc().ChargeDosCall();
  return Pc().files().Rename(from, to);
}

bool Exists(const std::string& name) {
  Pc().ChargeDosCall();
  return Pc().files().Exists(name);
}

Time GetTime() {
  Pc().ChargeDosCall();
  const uint32_t cs = Pc().TimeOfDayHundredths();
  // With cs = 4531234 this gives 12 h, 35 min, 12 s and 34 hundredths.
  return {static_cast<uint8_t>(cs / 360000), static_cast<uint8_t>(cs / 6000 % 60),
          static_cast<uint8_t>(cs / 100 % 60), static_cast<uint8_t>(cs % 100)};
}

uint8_t ReadCharNoEcho() {
  int& pending_scan = Pc().pending_dos_scan();
  if (pending_scan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(pending_scan);
    pending_scan = -1;
    Pc().ChargeDosCall();
    return scan;
  }
  const bios::KeyStroke key = bios::ReadKey();
  // A key with ascii 0 and scan 59 returns 0 now and 59 on the next call, which reads no new key.
  if (key.ascii == 0) pending_scan = key.scan;
  return key.ascii;
}

// A scan code still owed counts as a waiting character.
uint8_t InputStatus() {
  if (Pc().pending_dos_scan() >= 0) {
    Pc().ChargeDosCall();
    return 0xFF;
  }
  return bios::KeyAvailable() ? 0xFF : 0x00;
}

// Leaves by exception; only the low byte of the code survives, so 256 becomes 0.
void Exit(int code) { throw ProgramEnd{code & 0xFF}; }

}  // namespace vpc::dos
