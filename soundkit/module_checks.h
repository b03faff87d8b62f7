// The players' own checks of a module file before it is built: the
// header's counts must be possible, the order list must name patterns the
// file has, and the file must hold every table, pattern and sample its
// header announces. Each failure is the kit's error for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace soundkit {

// For the module types "mod", "s3m" and "mtm"; kOk for any other type and
// for every file the format's rules accept.
int CheckModuleFile(std::string_view format, const uint8_t* file, uint32_t size);

}  // namespace soundkit
