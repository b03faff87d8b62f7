// How much of a module file is sample data. A loaded module keeps its
// patterns and instruments in conventional memory; its samples go to the
// sound card's own memory or to expanded memory, as the period's players
// put them, so they do not count against the program's heap.
#pragma once

#include <cstdint>
#include <string_view>

namespace soundkit {

// Bytes of sample data that the file's own sample records give, for the
// module types "mod", "s3m" and "mtm" (0 for any other). Records that lie
// beyond the file count nothing; the sum never exceeds `size`.
uint32_t SampleDataBytes(std::string_view format, const uint8_t* file, uint32_t size);

}  // namespace soundkit
