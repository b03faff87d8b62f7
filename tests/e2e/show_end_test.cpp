// Every way a show ends, as the user is left with it: quimbo plays it on
// a machine state the test keeps, then COMMAND.COM's prompt runs on that
// state as the launcher runs it in a window, and its last screen is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dos_prompt.h"
#include "tests/e2e/demo_run.h"
#include "tests/host/test_files.h"
#include "tests/support/test_host.h"
#include "vpc/exit_status.h"
#include "vpc/program.h"
#include "vpc/rom_font.h"

namespace {

using vpc::host::testing::Picture;
using vpc::host::testing::ReadPng;

const char kPrompt[] = "C:\\QUIMBO>";

// The window as the prompt sees it: one key pressed while it waits.
class OneKeyHost final : public TestHost {
 public:
  std::vector<vpc::host::KeyStroke> TakeKeys() override {
    if (pressed_) return {};
    pressed_ = true;
    return {{0x39, ' '}};
  }

 private:
  bool pressed_ = false;
};

// Runs the prompt on the machine state `state`, its dumps under `dumps`.
void RunThePrompt(const std::string& state, const std::string& dumps, bool after_restart) {
  setenv("VPC_STATE", state.c_str(), 1);
  setenv("VPC_DUMP_DIR", dumps.c_str(), 1);
  char name[] = "quimbo";
  char* argv[] = {name, nullptr};
  vpc::RunProgram({"quimbo", "The Quimblewortian"}, 1, argv,
                  after_restart ? engine::CommandPromptAfterRestart : engine::CommandPrompt,
                  std::make_unique<OneKeyHost>());
  unsetenv("VPC_STATE");
  unsetenv("VPC_DUMP_DIR");
}

std::vector<std::string> NonBlank(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.find_first_not_of(' ') != std::string::npos) kept.push_back(line);
  }
  return kept;
}

// Whether text row `row` of a 320 x 200 picture (the BIOS's 8 x 8 cells)
// begins with `text`, drawn in one colour on another.
bool GraphicsRowBegins(const Picture& shot, int row, const std::string& text) {
  if (!shot.ok || shot.width != 320 || shot.height != 200) return false;
  uint32_t lit = 0, unlit = 0;
  bool seen_lit = false, seen_unlit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = &vpc::kRomFont8x8[static_cast<uint8_t>(text[i]) * 8];
    for (int line = 0; line < 8; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        const bool on = (glyph[line] >> (7 - bit)) & 1;
        const uint32_t p = shot.pixels[(row * 8 + line) * 320 + i * 8 + bit];
        uint32_t& want = on ? lit : unlit;
        bool& seen = on ? seen_lit : seen_unlit;
        if (seen && want != p) return false;
        want = p;
        seen = true;
      }
    }
  }
  return seen_lit && seen_unlit && lit != unlit;
}

struct EndCase {
  const char* what;
  std::function<void(DemoCopy&)> stage;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;  // the launcher's
  // The screen at the prompt: the last non-blank text lines, the prompt
  // last; or, for a graphics screen, the text rows drawn over the picture.
  std::vector<std::string> text_tail;
  std::vector<std::string> graphics_rows;
};

TEST(ShowEnd, ThePromptStandsOnWhatEachEndLeaves) {
  const std::string taunt = "Trying to CHEAT eh?? ... Buhahahahahhahaha.......";
  const EndCase cases[] = {
      {"orderly: Esc on part two's closing screen",
       [](DemoCopy&) {},
       {"--part=2"},
       {{"VPC_KEYS", "qwpart2@200:Esc"}},
       0,
       // The Esc only ended the screen's wait: it is still waiting when the
       // part ends, and DOS's line input reads it.
       {"                            \u263B Happy Zundering 1996 \u263B", "C:\\QUIMBO>\\"},
       {}},
      {"a restart: Esc during part two",
       [](DemoCopy&) {},
       {"--part=2"},
       {{"VPC_KEYS", "qwpart2@5:Esc"}},
       vpc::kRestartExitCode,
       {kPrompt},
       {}},
      {"a missing data file: the restart after the check",
       [](DemoCopy& d) { d.Remove("qwdat.002"); },
       {},
       {},
       vpc::kRestartExitCode,
       {kPrompt},
       {}},
      {"a fool part's taunt and restart",
       [](DemoCopy&) {},
       {"-ZOMBRIX"},
       {},
       vpc::kRestartExitCode,
       {kPrompt},
       {}},
      {"a run-time error over part two's picture",
       [](DemoCopy& d) { d.Remove("qwdfnt1.fnt"); },
       {"--part=2"},
       {},
       2,
       {},
       // COMMAND.COM begins with a line end: a blank row between.
       {"Runtime error 2", "", kPrompt}},
      {"the sound kit's error on the text screen",
       [](DemoCopy& d) { ASSERT_EQ(d.Run("setup", {"--device=gus"}).status, 0); },
       {},
       {},
       vpc::kShowFaultExitCode,
       {"MIDAS Error: Sound Device hardware failure", kPrompt},
       {}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    DemoCopy demo;
    c.stage(demo);
    auto env = c.env;
    env["VPC_STATE"] = demo.Path("machine.state");
    const RunResult r = demo.Run("quimbo", c.args, env);
    EXPECT_EQ(r.status, c.status) << r.err;
    RunThePrompt(demo.Path("machine.state"), demo.Path("dump"),
                 r.status == vpc::kRestartExitCode);
    if (!c.graphics_rows.empty()) {
      const Picture shot = ReadPng(demo.Path("dump/quimbo/final.png"));
      for (size_t row = 0; row < c.graphics_rows.size(); ++row) {
        if (c.graphics_rows[row].empty()) continue;
        EXPECT_TRUE(GraphicsRowBegins(shot, static_cast<int>(row), c.graphics_rows[row]))
            << "row " << row << " does not begin with " << c.graphics_rows[row];
      }
      continue;
    }
    std::vector<std::string> lines = NonBlank(demo.TextDump("quimbo"));
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    ASSERT_GE(lines.size(), c.text_tail.size());
    // After a restart the prompt stands alone on a fresh screen.
    if (c.status == vpc::kRestartExitCode) {
      EXPECT_EQ(lines.size(), 1u);
      for (const std::string& line : lines) EXPECT_EQ(line.find(taunt), std::string::npos);
    }
    const std::vector<std::string> tail(lines.end() - static_cast<long>(c.text_tail.size()),
                                        lines.end());
    EXPECT_EQ(tail, c.text_tail) << ::testing::PrintToString(lines);
  }
}

}  // namespace
