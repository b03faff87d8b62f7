// Every file of the demo directory the generator writes, with the size the
// initialization screen expects of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkdata {

struct DataFile {
  std::string name;
  uint32_t size;
  std::function<std::vector<uint8_t>()> make;
};

const std::vector<DataFile>& DataFiles();

}  // namespace mkdata
