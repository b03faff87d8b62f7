#include "screenlib/archive.h"

#include <cstring>
#include <string>

#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace archive {
namespace {

constexpr char kSignature[] = "(c) Zuduvuva 1995 The Zuduvuva File Packer";
constexpr uint32_t kSignatureBytes = 43;  // length byte and 42 characters
constexpr uint32_t kTrailerBytes = 144;   // unused byte, table, signature

// Reads `count` bytes at `position` counted back from the end. A position
// before the start of the file reads at its end instead and so comes back
// short: the run-time's read error, as a real seek there would give.
void ReadFromEnd(int handle, uint32_t size, uint32_t back, void* buffer,
                 uint32_t count, const std::string& name) {
  rtl::SeekOrStop(handle, size >= back ? size - back : size, name);
  rtl::ReadOrStop(handle, buffer, count, name);
}

}  // namespace

bool ArchivePresent = false;
std::array<uint8_t, 100> ArchiveTable{};

void ProbeArchive() {
  const std::string self = vpc::dos::ParamStr(0);
  const int handle = rtl::OpenOrStop(self);
  const uint32_t size = rtl::FileSizeOrStop(handle, self);
  uint8_t signature[kSignatureBytes];
  ReadFromEnd(handle, size, kSignatureBytes, signature, kSignatureBytes, self);
  ArchivePresent = signature[0] == kSignatureBytes - 1 &&
                   std::memcmp(signature + 1, kSignature, kSignatureBytes - 1) == 0;
  if (ArchivePresent) {
    uint8_t unused = 0;
    ReadFromEnd(handle, size, kTrailerBytes, &unused, 1, self);
    rtl::ReadOrStop(handle, ArchiveTable.data(), ArchiveTable.size(), self);
  }
  rtl::CloseFile(handle);
}

}  // namespace archive
