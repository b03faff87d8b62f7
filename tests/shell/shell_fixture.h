// A virtual PC with part one's units started, a host that keeps every text
// screen the VGA put out (characters, attributes, cursor) with its virtual
// time, and the sound, and the data files staged at their expected sizes.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screenlib/fonts.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/init_screen.h"
#include "soundkit/kit.h"
#include "tests/vpc/machine_fixture.h"
#include "vpc/bios.h"
#include "rtl/console.h"
#include "vpc/key_script.h"
#include "vpc/machine.h"
#include "tests/support/test_host.h"

// A text screen: 80 columns, `rows` rows, and where the cursor stood.
struct TextScreen {
  uint64_t ns = 0;
  int rows = 25;
  std::vector<uint8_t> cells;  // character, attribute
  int cursor_column = 1, cursor_row = 1;
  bool cursor_hidden = false;
  std::string mode;               // as traces name it: "text80x25", "13h"...
  std::array<uint8_t, 768> dac{};

  uint8_t Char(int column, int row) const { return cells[Index(column, row)]; }
  uint8_t Attr(int column, int row) const { return cells[Index(column, row) + 1]; }
  // The characters from `column` on, `length` of them.
  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) s += static_cast<char>(Char(c, row));
    return s;
  }
  std::string Row(int row) const {
    const std::string s = Text(1, row, 80);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // True when every cell of the stretch has the attribute.
  bool AttrIs(int column, int row, int length, uint8_t attr) const {
    for (int c = column; c < column + length; ++c) {
      if (Attr(c, row) != attr) return false;
    }
    return true;
  }
  double Ms() const { return static_cast<double>(ns) / vpc::kNsPerMs; }

 private:
  size_t Index(int column, int row) const {
    return static_cast<size_t>(((row - 1) * 80 + column - 1) * 2);
  }
};

inline TextScreen TextScreenNow() {
  TextScreen s;
  s.ns = vpc::Pc().now();
  s.rows = rtl::console::ScreenRows();
  const uint8_t* memory = vpc::Pc().vga().text_memory();
  s.cells.assign(memory, memory + s.rows * 80 * 2);
  // Straight from the BIOS data area: a BIOS call would spend virtual time.
  const uint8_t* data = vpc::Pc().bios_data();
  s.cursor_column = data[vpc::bios::kDataCursorPos] + 1;
  s.cursor_row = data[vpc::bios::kDataCursorPos + 1] + 1;
  s.cursor_hidden = data[vpc::bios::kDataCursorShape + 1] & 0x20;
  return s;
}

// Keeps each frame's text screen when it differs from the one before, and
// all the sound.
class TextRecordingHost final : public TestHost {
 public:
  TextRecordingHost(std::vector<TextScreen>* screens, std::vector<int16_t>* audio)
      : TestHost(false), screens_(screens), audio_(audio) {}
  void Present(const vpc::host::Frame& frame) override {
    TextScreen s = TextScreenNow();
    s.mode = frame.mode_name;
    s.dac = vpc::Pc().vga().dac();
    if (!screens_->empty()) {
      const TextScreen& last = screens_->back();
      if (last.cells == s.cells && last.cursor_column == s.cursor_column &&
          last.cursor_row == s.cursor_row && last.cursor_hidden == s.cursor_hidden &&
          last.mode == s.mode && last.dac == s.dac) {
        return;
      }
    }
    screens_->push_back(std::move(s));
  }
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    audio_->insert(audio_->end(), stereo, stereo + 2 * frames);
  }

 private:
  std::vector<TextScreen>* screens_;
  std::vector<int16_t>* audio_;
};

class ShellTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Start();
  }

  // A fresh PC with the units started and the screens recorded; `keys` as
  // VPC_KEYS writes them.
  void Start(const std::string& keys = "", uint32_t memory = vpc::kDefaultMemoryBytes,
             bool rows50 = false) {
    vpc::Settings settings;
    std::string error;
    EXPECT_TRUE(vpc::ParseKeyScript(keys, "test", &settings.keys, &error)) << error;
    settings.memory_bytes = memory;
    // A trace makes the machine put out its frames to the host.
    settings.trace_file = dir_ + "/trace";
    Boot(std::move(settings), 3, rows50);
    screens_.clear();
    audio_.clear();
    pc_->SetHost(std::make_unique<TextRecordingHost>(&screens_, &audio_));
    fonts::Digits.glyphs = {};
    soundkit::SoundStartup();
    rtl::console::Startup();
    video::Startup();
    keyboard::Startup();
  }

  void TearDown() override {
    soundkit::SoundStartup();
    MachineTest::TearDown();
  }

  // The exit status a step ended the program with (199 for the restart),
  // -1 when it returned.
  static int EndOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const vpc::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }

  void EmptyFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename() != "trace") std::filesystem::remove_all(entry.path());
    }
  }

  // Every data file present at its expected size.
  void StageDataFiles() {
    for (const init_screen::ExpectedSize& file : init_screen::ExpectedSizes) {
      MakeFile(file.name, std::string(file.size, '\0'));
    }
  }

  // The last recorded screen at or before `ms` of virtual time.
  const TextScreen& ScreenAt(double ms) const {
    const TextScreen* found = &screens_.front();
    for (const TextScreen& s : screens_) {
      if (s.Ms() <= ms) found = &s;
    }
    return *found;
  }
  // The first recorded screen from `after_ms` on for which `what` holds;
  // nullptr when none.
  const TextScreen* FirstScreen(const std::function<bool(const TextScreen&)>& what,
                                double after_ms = 0) const {
    for (const TextScreen& s : screens_) {
      if (s.Ms() >= after_ms && what(s)) return &s;
    }
    return nullptr;
  }
  double NowMs() const { return static_cast<double>(pc_->now()) / vpc::kNsPerMs; }

  std::vector<TextScreen> screens_;
  std::vector<int16_t> audio_;
};

// One frame of the 70 Hz text display, in milliseconds: how late a change
// can show in the recording.
inline constexpr double kFrameMs = 1000.0 / 70 + 0.1;
