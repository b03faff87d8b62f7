// The kit's status codes: every operation returns one, 0 for success.
#pragma once

#include <string_view>

namespace soundkit {

enum Status : int {
  kOk = 0,
  kUndefinedError = 1,
  kOutOfMemory = 2,
  kUnableToOpen = 13,
  kUnableToRead = 14,
  kInvalidModule = 15,
  kInvalidPatternData = 17,
  kChannelsNotOpen = 20,
  kHardwareFailure = 21,
  kInvalidArguments = 22,
  kFileNotFound = 23,
  kInvalidFileHandle = 24,
  kAccessDenied = 25,
  kTooManyFiles = 27,
  kUnexpectedEof = 29,
};

// The text the kit shows for a code ("File does not exist"); codes it does
// not know read as "Undefined error".
std::string_view ErrorText(int code);

}  // namespace soundkit
