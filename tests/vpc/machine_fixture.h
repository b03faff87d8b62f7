// A virtual PC of its own for each test, on a scratch folder as drive C.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "vpc/bios.h"
#include "vpc/machine.h"

// Tests call Boot again to restart or to change settings; the folder and its files last until
// TearDown.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(vpc::Settings{}); }

  void Boot(vpc::Settings settings, uint8_t mode = 3, bool rows50 = false) {
    // The CurrentMachine was built on *pc_, so it has to go before the machine does, here and in
    // TearDown.
    current_.reset();
    pc_.reset();
    if (dir_.empty()) {
      char pattern[] = "/tmp/qwtest-XXXXXX";
      dir_ = mkdtemp(pattern);
    }
    vpc::MachineConfig config;
    config.program = "test";
    config.directory = dir_;
    config.program_path = program_path_;
    config.settings = std::move(settings);
    pc_ = std::make_unique<vpc::Machine>(std::move(config));
    current_ = std::make_unique<vpc::CurrentMachine>(*pc_);
    // PowerOn is given no machine, so it must follow the line that makes the new one current.
    vpc::bios::PowerOn(mode, rows50);
  }

  void TearDown() override {
    current_.reset();
    pc_.reset();
    std::filesystem::remove_all(dir_);
  }

  void MakeFile(const std::string& name, const std::string& content = "x") {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  bool HostFileExists(const std::string& name) const {
    return std::filesystem::exists(dir_ + "/" + name);
  }

  // The character and attribute of a text cell, column and row from 1.
  uint8_t CharAt(int column, int row) const {
    // A cell is two bytes, character then attribute, in rows of 80: column 5, row 7 is at (6 * 80
    // + 4) * 2 = 968, its attribute at 969.
    return pc_->vga().text_memory()[((row - 1) * 80 + column - 1) * 2];
  }
  uint8_t AttrAt(int column, int row) const {
    return pc_->vga().text_memory()[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  std::string RowText(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(CharAt(c, row));
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  std::string dir_;
  std::string program_path_;  // DOS parameter 0, set before Boot
  std::unique_ptr<vpc::Machine> pc_;
  std::unique_ptr<vpc::CurrentMachine> current_;
};
