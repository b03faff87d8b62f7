// Any file as the program's own, for the appended-archive probe.
#include "fuzz/fuzz_pc.h"
#include "screenlib/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc("C:\\QWPART1.EXE");
  pc.WriteFile("qwpart1.exe", data, size);
  FuzzPc::Run(archive::ProbeArchive);
  FuzzPc::CloseFiles();
  return 0;
}
