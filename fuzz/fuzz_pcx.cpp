// Any file handed to the PCX loader: a result byte or a run-time stop,
// never a read or write outside its buffers.
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "screenlib/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc;
  pc.WriteFile("pic.pcx", data, size);
  static std::vector<uint8_t> destination(64000);
  static palette::Palette256 colours;
  FuzzPc::Run([&] { pcx::LoadPcx("pic.pcx", destination.data(), colours); });
  FuzzPc::CloseFiles();
  return 0;
}
