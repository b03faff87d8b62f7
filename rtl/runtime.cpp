/*
 * Wraps DOS and heap calls so that callers need no error checks: a wrapper that returns has
 * succeeded, and a failure goes to RunError, which does not come back. TryGetMem is the exception
 * and leaves the null check to its caller.
 */
#include "rtl/runtime.h"

#include "rtl/console.h"
#include "rtl/state.h"
#include "vpc/bios.h"
#include "vpc/dos.h"
#include "vpc/runtime_support.h"

namespace rtl {

namespace bios = vpc::bios;
namespace dos = vpc::dos;
using vpc::DosErrorText;

void SetErrorStopHook(void (*hook)()) { CurrentState().error_stop_hook = hook; }

void RunError(int code, const std::string& what) {
  State& state = CurrentState();
  // The hook is cleared before it is called, so an error raised inside it cannot start it again.
  if (void (*hook)() = state.error_stop_hook) {
    state.error_stop_hook = nullptr;
    hook();
  }
  const std::string message = "Runtime error " + std::to_string(code);
  if (vpc::InTextMode()) {
    console::Write(message);
    console::WriteLine();
  } else {
    // With a picture up, the message goes out through DOS, whose console
    // hands each character to the BIOS teletype in light grey: it lands on
    // the picture.
    for (const char ch : message + "\r\n") bios::Teletype(static_cast<uint8_t>(ch), 7);
  }
  // The report has to precede the exit, since RunError is declared as not returning and nothing
  // after dos::Exit may run.
  ReportOnHost(message + ": " + what);
  dos::Exit(code);
}

void ReportOnHost(const std::string& message) { vpc::ReportEnd(message); }

uint8_t* TryGetMem(uint32_t bytes) { return vpc::HeapAllocate(bytes); }

uint8_t* GetMem(uint32_t bytes) {
  uint8_t* block = TryGetMem(bytes);
  if (!block) {
    // The largest free block is named because a request needs one contiguous piece: the total free
    // memory could be larger and the request still fail.
    RunError(kHeapOverflow, "heap overflow: " + std::to_string(bytes) +
                                " bytes wanted, largest free block " +
                                std::to_string(vpc::HeapLargestFreeBlock()));
  }
  return block;
}

void FreeMem(uint8_t* block) { vpc::HeapRelease(block); }
uint32_t MaxAvail() { return vpc::HeapLargestFreeBlock(); }

int OpenOrStop(const std::string& name) {
  int handle = 0;
  // Zero means success. Any other value serves as both the run-time error number and the exit
  // code, so a missing file, DOS error 2, ends with "Runtime error 2".
  if (const int error = dos::Open(name, &handle)) {
    RunError(error, "open " + name + ": " + DosErrorText(error));
  }
  return handle;
}

uint32_t FileSizeOrStop(int handle, const std::string& name) {
  uint32_t size = 0;
  if (const int error = dos::FileSize(handle, &size)) {
    RunError(error, "size of " + name + ": " + DosErrorText(error));
  }
  return size;
}

// The buffer must have room for `count` bytes, and returning means all of them were read. If 768
// are wanted and 500 arrive without a DOS error, the program stops with error 100.
void ReadOrStop(int handle, void* buffer, uint32_t count, const std::string& name) {
  uint32_t done = 0;
  int error = dos::Read(handle, buffer, count, &done);
  // A read that comes back short is the run-time's "disk read error".
  if (error == 0 && done < count) error = 100;
  if (error != 0) {
    // Error 100 gets its own text here, as it can be set above without DOS having reported
    // anything.
    RunError(error, "read " + name + ": " +
                        (error == 100 ? std::string("unexpected end of file")
                                      : DosErrorText(error)));
  }
}

void SeekOrStop(int handle, uint32_t position, const std::string& name) {
  if (const int error = dos::Seek(handle, position)) {
    RunError(error, "seek in " + name + ": " + DosErrorText(error));
  }
}

void CloseFile(int handle) { dos::Close(handle); }

void RenameOrStop(const std::string& from, const std::string& to) {
  if (const int error = dos::Rename(from, to)) {
    RunError(error, "rename " + from + " to " + to + ": " + DosErrorText(error));
  }
}

}  // namespace rtl
