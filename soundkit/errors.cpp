/*
 * Turns a status code into its message by using the code as an index into a fixed table. The views
 * returned refer to string literals, so they stay valid for the whole run.
 */
#include "soundkit/errors.h"

#include <array>

namespace soundkit {
namespace {

// Position is meaning: entry 21 is the text for kHardwareFailure and entry 23 for kFileNotFound.
// Inserting or removing a line would shift each later message away from its Status value,
// including those with no name in the enum.
constexpr std::array<std::string_view, 38> kTexts = {
    "OK",
    "Undefined error",
    "Out of conventional memory",
    "Conventional memory heap corrupted",
    "Invalid conventional memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "Expanded Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of instrument handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid instrument handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
    "Unable to lock Virtual DMA buffer",
    "Unable to use Virtual DMA Services",
    "Invalid Virtual DMA Service version",
    "DPMI failure",
    "Invalid segment descriptor",
    "Out of system resources",
};

}  // namespace

std::string_view ErrorText(int code) {
  // With 38 texts, -1 and 38 both fall back to entry 1.
  if (code < 0 || code >= static_cast<int>(kTexts.size())) return kTexts[kUndefinedError];
  return kTexts[static_cast<size_t>(code)];
}

}  // namespace soundkit
