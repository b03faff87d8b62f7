// One virtual PC for all fuzz inputs, on a scratch folder as drive C. Its
// profile charges nothing, so virtual time stands still however many inputs
// run; each input ends as a program would, with its files closed.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "screenlib/video.h"
#include "vpc/bios.h"
#include "vpc/dos.h"
#include "vpc/machine.h"

class FuzzPc {
 public:
  explicit FuzzPc(const std::string& program_path = "") {
    vpc::MachineConfig config;
    config.program = "fuzz";
    config.directory = Folder();
    config.program_path = program_path;
    vpc::FindMachineProfile("fast", &config.settings.profile);
    machine_ = std::make_unique<vpc::Machine>(std::move(config));
    current_ = std::make_unique<vpc::CurrentMachine>(*machine_);
    vpc::bios::PowerOn(3, false);
    video::Startup();
  }

  void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(Folder() + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  // Runs `step`; a run-time error stop or an exit ends it as on the PC.
  static void Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const vpc::ProgramEnd&) {
    }
  }

  // What DOS does when a program ends: every file it left open is closed.
  static void CloseFiles() {
    for (int handle = 5; handle < 20; ++handle) vpc::dos::Close(handle);
  }

 private:
  static const std::string& Folder() {
    static const std::string folder = [] {
      char pattern[] = "/tmp/qwfuzz-XXXXXX";
      return std::string(mkdtemp(pattern));
    }();
    return folder;
  }

  std::unique_ptr<vpc::Machine> machine_;
  std::unique_ptr<vpc::CurrentMachine> current_;
};
