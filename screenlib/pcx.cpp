#include "screenlib/pcx.h"

#include <algorithm>
#include <cstring>

#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace pcx {
namespace {

constexpr size_t kMaxName = 79;
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kTrailerBytes = 769;  // marker and palette
constexpr uint32_t kLimit = 64000;       // one 64 KB segment's worth
constexpr uint8_t kPaletteMarker = 12;

uint16_t Word(const uint8_t* header, int offset) {
  return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
}

// Runs the encoded rows into the destination. False when the data ends
// before the last row or a run would write past the destination's end.
bool Decode(const uint8_t* data, uint32_t size, int32_t rows, uint16_t bytesPerLine,
            uint8_t* destination) {
  uint32_t in = 0;
  uint32_t out = 0;
  for (int32_t row = 0; row < rows; ++row) {
    uint32_t count = 0;
    do {
      if (in >= size) return false;
      const uint8_t b = data[in++];
      uint32_t run = 1;
      uint8_t value = b;
      if ((b & 0xC0) == 0xC0) {
        if (in >= size) return false;
        run = b & 0x3F;
        value = data[in++];
      }
      if (out + run > kLimit) return false;
      std::memset(destination + out, value, run);
      out += run;
      count += run;
    } while (count < bytesPerLine);
    // A run past the end of a row is kept: the next row starts that much later.
    out = out - bytesPerLine + 320;
  }
  return true;
}

}  // namespace

uint8_t LoadPcx(const std::string& name, uint8_t* destination,
                palette::Palette256& colours) {
  const std::string file = name.substr(0, kMaxName);
  int handle = 0;
  if (file.empty() || vpc::dos::Open(file, &handle) != 0) return kCannotOpen;
  const uint32_t fileSize = rtl::FileSizeOrStop(handle, file);
  // The header decides first: a file that is no 256-colour PCX is refused
  // as such whatever its size. One too short for its header, marker and
  // palette is refused as malformed.
  if (fileSize < kHeaderBytes) {
    rtl::CloseFile(handle);
    return kTooLarge;
  }
  uint8_t header[kHeaderBytes];
  rtl::ReadOrStop(handle, header, kHeaderBytes, file);
  if (header[0] != 10 || header[1] != 5 || header[3] != 8 || header[65] != 1) {
    rtl::CloseFile(handle);
    return kNotPcx256;
  }
  if (fileSize < kHeaderBytes + kTrailerBytes) {
    rtl::CloseFile(handle);
    return kTooLarge;
  }
  const uint16_t yMin = Word(header, 6);
  const uint16_t xMax = Word(header, 8);
  const uint16_t yMax = Word(header, 10);
  const uint16_t bytesPerLine = Word(header, 66);
  const uint32_t dataSize = fileSize - kHeaderBytes - kTrailerBytes;
  if ((xMax + uint64_t{1}) * (yMax + uint64_t{1}) > kLimit || rtl::MaxAvail() < kLimit ||
      dataSize > kLimit) {
    rtl::CloseFile(handle);
    return kTooLarge;
  }
  uint8_t* data = rtl::GetMem(dataSize);
  rtl::ReadOrStop(handle, data, dataSize, file);
  const int32_t rows = std::min<int32_t>(yMax - yMin + 1, 200);
  const bool decoded = Decode(data, dataSize, rows, bytesPerLine, destination);
  rtl::FreeMem(data);
  if (!decoded) {
    rtl::CloseFile(handle);
    return kTooLarge;
  }
  uint8_t marker = 0;
  rtl::ReadOrStop(handle, &marker, 1, file);
  if (marker != kPaletteMarker) {
    rtl::CloseFile(handle);
    return kNotPcx256;
  }
  rtl::ReadOrStop(handle, colours.data(), colours.size(), file);
  rtl::CloseFile(handle);
  for (uint8_t& c : colours) c >>= 2;
  return kLoaded;
}

}  // namespace pcx
