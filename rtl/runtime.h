// The language run-time under the programs: the checked file operations
// that stop the program with "Runtime error N", the heap, and the stop
// itself.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

// Stops the program: runs the error-stop hook (the music unit stops its
// player there), writes "Runtime error N" on the screen and, with what
// failed, reports it (ReportOnHost), and ends with exit code N.
[[noreturn]] void RunError(int code, const std::string& what);
// A line for whoever runs the PC: what the screen alone would not tell
// them. The launcher running the program says it; a program run alone
// writes it on stderr after its name ("qwpart1: ...").
void ReportOnHost(const std::string& message);
void SetErrorStopHook(void (*hook)());

inline constexpr int kHeapOverflow = 203;

// From the DOS heap; running out stops with run-time error 203.
uint8_t* GetMem(uint32_t bytes);
// The same without the stop: nullptr when no free block is that large.
uint8_t* TryGetMem(uint32_t bytes);
void FreeMem(uint8_t* block);
uint32_t MaxAvail();

// File operations whose failure stops the program with the DOS error number.
int OpenOrStop(const std::string& name);
uint32_t FileSizeOrStop(int handle, const std::string& name);
void ReadOrStop(int handle, void* buffer, uint32_t count, const std::string& name);
void SeekOrStop(int handle, uint32_t position, const std::string& name);
void CloseFile(int handle);
void RenameOrStop(const std::string& from, const std::string& to);

}  // namespace rtl
