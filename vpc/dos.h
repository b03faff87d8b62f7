// DOS services of the virtual PC (interrupt 21h) as a program calls them.
#pragma once

#include <cstdint>
#include <string>

namespace vpc::dos {

// The command line as DOS hands it over: the tail split at blanks and tabs.
// Parameter 0 is the program's full path ("C:\QWPART1.EXE"); a parameter
// that is not there reads as empty.
std::string ParamStr(int n);
int ParamCount();

// Files; each returns 0 or a DOS error number.
int Open(const std::string& name, int* handle);
int Read(int handle, void* buffer, uint32_t count, uint32_t* done);
int Seek(int handle, uint32_t position);
int FileSize(int handle, uint32_t* size);
int Close(int handle);
int Rename(const std::string& from, const std::string& to);
bool Exists(const std::string& name);

struct Time {
  uint8_t hour, minute, second, hundredths;
};
Time GetTime();  // AH = 2Ch

uint8_t ReadCharNoEcho();  // AH = 07h: waits; an extended key gives 0, then its scan code
uint8_t InputStatus();     // AH = 0Bh: FFh when a character is waiting, else 0

// AH = 4Ch: ends the program with this exit code.
[[noreturn]] void Exit(int code);

}  // namespace vpc::dos
