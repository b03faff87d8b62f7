// The probe for data a file packer appended to the program's own file: a
// fixed trailer at its end and the packer's 100-byte table before it.
#pragma once

#include <array>
#include <cstdint>

namespace archive {

extern bool ArchivePresent;
extern std::array<uint8_t, 100> ArchiveTable;  // valid when ArchivePresent

// Reads the tail of the file the program was started from; a file that
// cannot be opened or read stops the program with the run-time I/O error.
void ProbeArchive();

}  // namespace archive
