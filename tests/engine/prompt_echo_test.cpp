// What COMMAND.COM's line input writes for the keys left waiting when the
// show ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dos_prompt.h"

namespace {

// A key known by its character alone, with scan code 0.
vpc::host::KeyStroke Char(char c) { return {0, static_cast<uint8_t>(c)}; }

struct EchoCase {
  const char* what;
  std::vector<vpc::host::KeyStroke> keys;
  std::string screen;  // everything written, in order
  std::string line;    // what stands typed at the end
};

class PromptEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(PromptEcho, WritesWhatDosWrites) {
  const EchoCase& c = GetParam();
  std::string line;
  std::string screen;
  // The typed line is carried from key to key, since what Enter and Backspace write depends on it.
  for (const vpc::host::KeyStroke& key : c.keys) screen += engine::EchoAtPrompt(key, &line);
  EXPECT_EQ(screen, c.screen);
  EXPECT_EQ(line, c.line);
}

// Scan code first, then the character. Extended keys such as Up and F1 have character 0.
const vpc::host::KeyStroke kEnter = {0x1C, '\r'};
const vpc::host::KeyStroke kBackspace = {0x0E, '\b'};
const vpc::host::KeyStroke kEsc = {0x01, 0x1B};
const vpc::host::KeyStroke kUp = {0x48, 0};
const vpc::host::KeyStroke kF1 = {0x3B, 0};

// Backspace steps back, writes a blank over the character and steps back again, but writes nothing
// on an empty line. Esc writes a backslash and a line break without a new prompt; the "a" before
// it is forgotten, so Enter then judges "b" alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, PromptEcho,
    ::testing::Values(
        EchoCase{"letters echo", {Char('d'), Char('i'), Char('R')}, "diR", "diR"},
        EchoCase{"a command is not found",
                 {Char('d'), Char('i'), Char('r'), kEnter},
                 "dir\r\nBad command or file name\r\n\r\nC:\\QUIMBO>",
                 ""},
        EchoCase{"Enter on an empty line is a new prompt", {kEnter}, "\r\n\r\nC:\\QUIMBO>", ""},
        EchoCase{"Backspace rubs out the last character",
                 {Char('a'), Char('b'), kBackspace},
                 "ab\b \b",
                 "a"},
        EchoCase{"Backspace at the prompt does nothing", {kBackspace, Char('x')}, "x", "x"},
        EchoCase{"Esc drops the line and goes below it",
                 {Char('a'), kEsc, Char('b'), kEnter},
                 "a\\\r\nb\r\nBad command or file name\r\n\r\nC:\\QUIMBO>",
                 ""},
        EchoCase{"extended keys write nothing", {kUp, kF1, Char('q')}, "q", "q"},
        EchoCase{"control characters write nothing",
                 {Char('\x07'), Char('\x7F'), Char('\t')},
                 "",
                 ""},
        EchoCase{"bytes above 127 are characters",
                 {Char('\x81')},
                 "\x81",
                 "\x81"}),
    [](const ::testing::TestParamInfo<EchoCase>& info) {
      // A gtest name may hold only letters, digits and underscores, so each blank in the
      // description becomes an underscore.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
