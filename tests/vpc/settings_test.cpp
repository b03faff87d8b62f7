/*
 * Checks how settings are read from environment variables, and that the README table and the help
 * text agree with the settings table. Read feeds the reader from a map in place of the real
 * environment, so each test states the variables it sets and the rest count as unset. A good value
 * is checked in the filled Settings; a bad one must make the reader return false with an error
 * that names the variable. The tests of the texts take vpc::SettingsTable() as the reference, so a
 * new setting has to appear in both texts as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vpc/host/quoted.h"
#include "vpc/settings.h"

namespace {

// The lookup returns nullptr for an absent name, as getenv does, and otherwise a pointer into the
// map, which outlives the call. The program name is fixed as qwpart1, which decides the key script
// items that apply.
bool Read(const std::map<std::string, std::string>& env, vpc::Settings* s,
          std::string* error) {
  return vpc::ReadSettings(
      [&](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      "qwpart1", s, error);
}

}  // namespace

TEST(Settings, DefaultsWithAnEmptyEnvironment) {
  vpc::Settings s;
  std::string error;
  ASSERT_TRUE(Read({}, &s, &error)) << error;
  EXPECT_EQ(s.display, vpc::DisplayChoice::kAuto);
  EXPECT_EQ(s.start_mode, 3);
  EXPECT_FALSE(s.start_mode_50_rows);
  EXPECT_EQ(s.memory_bytes, vpc::kDefaultMemoryBytes);
  EXPECT_EQ(s.profile.name, vpc::DefaultMachineProfile().name);
  EXPECT_FALSE(s.clock.has_value());
  EXPECT_EQ(s.window.scale, vpc::host::ScaleMode::kSharp);
  EXPECT_EQ(s.window.volume, 100);
  EXPECT_EQ(s.window.shot_dir, "");
}

TEST(Settings, ReadsEachVariable) {
  vpc::Settings s;
  std::string error;
  ASSERT_TRUE(Read({{"VPC_DISPLAY", "headless"},
                    {"VPC_START_MODE", "3x50"},
                    {"VPC_MEMORY", "370000"},
                    {"VPC_MACHINE", "fast"},
                    {"VPC_CLOCK", "23:59:58.50"},
                    {"VPC_DUMP_DIR", "/tmp/d"},
                    {"VPC_DUMP_AT", "2,0.5"},
                    {"VPC_KEYS", "qwpart1@1:Esc qwpart2@1:Enter"},
                    {"VPC_SCALE", "integer"},
                    {"VPC_CAPTURE_SIZE", "640x480"},
                    {"VPC_VOLUME", "0"},
                    {"VPC_SHOT_DIR", "/tmp/shots"},
                    {"VPC_VERBOSE", "1"}},
                   &s, &error))
      << error;
  EXPECT_EQ(s.display, vpc::DisplayChoice::kHeadless);
  EXPECT_TRUE(s.start_mode_50_rows);
  EXPECT_EQ(s.memory_bytes, 370000u);
  EXPECT_EQ(s.capture_size.width, 640);
  EXPECT_EQ(s.capture_size.height, 480);
  EXPECT_EQ(s.profile.video_byte_ns, 0u);
  ASSERT_TRUE(s.clock.has_value());
  EXPECT_EQ(s.clock->hundredths, 50);
  // The times were given as 2 and 0.5 seconds and come out in rising order, in nanoseconds.
  EXPECT_EQ(s.dump_at_ns, (std::vector<uint64_t>{500000000, 2000000000}));
  // Only the item for qwpart1 is kept, because Read passes that name; the Enter for qwpart2 is
  // dropped.
  ASSERT_EQ(s.keys.size(), 1u);
  EXPECT_EQ(s.keys[0].key.ascii, 27);
  EXPECT_EQ(s.window.scale, vpc::host::ScaleMode::kInteger);
  EXPECT_EQ(s.window.volume, 0);
  EXPECT_EQ(s.window.shot_dir, "/tmp/shots");
  EXPECT_TRUE(s.window.verbose);
}

TEST(Settings, ScaleAndVolumeTakeEachValue) {
  const std::pair<const char*, vpc::host::ScaleMode> scales[] = {
      {"sharp", vpc::host::ScaleMode::kSharp},
      {"integer", vpc::host::ScaleMode::kInteger},
      {"nearest", vpc::host::ScaleMode::kNearest}};
  for (const auto& [text, mode] : scales) {
    vpc::Settings s;
    std::string error;
    ASSERT_TRUE(Read({{"VPC_SCALE", text}}, &s, &error)) << error;
    EXPECT_EQ(s.window.scale, mode) << text;
  }
  // 0 and 100 are the ends of the range; 101 and -5 are among the malformed values below.
  for (const int level : {0, 1, 55, 100}) {
    vpc::Settings s;
    std::string error;
    ASSERT_TRUE(Read({{"VPC_VOLUME", std::to_string(level)}}, &s, &error)) << error;
    EXPECT_EQ(s.window.volume, level);
  }
}

TEST(Settings, MalformedValuesNameTheirVariable) {
  // Several of these miss by a little: 655361 is one more than 640 * 1024, words must match in
  // case and without a trailing blank, and each clock field needs two digits, so a blank or a sign
  // in place of one is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"VPC_DISPLAY", "tv"},          {"VPC_START_MODE", "12"},
      {"VPC_MEMORY", "-1"},           {"VPC_MEMORY", "655361"},
      {"VPC_MEMORY", "1e5"},          {"VPC_MACHINE", "386"},
      {"VPC_CLOCK", "24:00:00.00"},   {"VPC_CLOCK", "12:00"},
      {"VPC_CLOCK", "12: 3:45.67"},   {"VPC_CLOCK", "+1:02:03.04"},
      {"VPC_CLOCK", " 1:02:03.04"},   {"VPC_CLOCK", "12:60:00.00"},
      {"VPC_CLOCK", "12-00-00.00"},
      {"VPC_DUMP_AT", "soon"},        {"VPC_DUMP_AT", "1,,2"},
      {"VPC_DUMP_AT", "1,"},          {"VPC_DUMP_AT", ",1"},        {"VPC_KEYS", "1:Whatever"},
      {"VPC_SCALE", "smooth"},        {"VPC_SCALE", "Sharp"},       {"VPC_SCALE", "sharp "},
      {"VPC_VOLUME", "101"},          {"VPC_VOLUME", "-5"},         {"VPC_VOLUME", "50%"},
      {"VPC_VOLUME", "loud"},         {"VPC_VERBOSE", "yes"},       {"VPC_VERBOSE", "2"},
      {"VPC_SEEK", "soon"},           {"VPC_SEEK", "1,2"},          {"VPC_SEEK", "-1"},
      {"VPC_CAPTURE_SIZE", "800x600"}, {"VPC_CAPTURE_SIZE", "1280X960"},
      {"VPC_CAPTURE_SIZE", "640"},
  };
  for (const auto& [name, value] : cases) {
    vpc::Settings s;
    std::string error;
    std::map<std::string, std::string> env = {{name, value}};
    // Dump times are tried with a folder set, so that a missing folder cannot be the cause of the
    // refusal.
    if (std::string(name) == "VPC_DUMP_AT") env["VPC_DUMP_DIR"] = "/tmp/x";
    EXPECT_FALSE(Read(env, &s, &error)) << name << "=" << value;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST(Settings, QuotedValuesAreShortAndHarmless) {
  // Forty bytes is the longest value shown whole; the limit counts bytes, not characters.
  const std::string forty(40, 'a');
  const std::string e_acute = "\xC3\xA9";  // two bytes
  // Control bytes, 7Fh included, turn into question marks, so a quoted value cannot send escape
  // sequences to the terminal. For the cuts, 39 letters and the two-byte character make 41 bytes:
  // a cut at 40 would split the character, so it falls at 39. With 38 letters the character ends
  // exactly at 40 and stays.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"window", "window"},
      {forty, forty},
      {forty + "b", forty + "..."},
      {"\x1b]0;x\x07\x1b[2J", "?]0;x??[2J"},
      {std::string("tab\there\rdel\x7F"), "tab?here?del?"},
      {e_acute + "t\xC3\xA9", e_acute + "t\xC3\xA9"},  // bytes above 7Fh stay
      // A cut falls before a character that would not fit whole.
      {std::string(39, 'a') + e_acute, std::string(39, 'a') + "..."},
      {std::string(38, 'a') + e_acute + "z", std::string(38, 'a') + e_acute + "..."},
  };
  for (const auto& [value, shown] : cases) EXPECT_EQ(vpc::Quoted(value), shown) << value;
}

// The README promises users the settings; its table must say what the
// reader reads, row for row and in the same order.
TEST(Settings, TheReadmeTableIsTheSettingsTable) {
  std::ifstream readme(QW_README);
  ASSERT_TRUE(readme) << QW_README;
  std::vector<std::string> rows;
  std::string line;
  bool in_table = false;
  while (std::getline(readme, line)) {
    if (line == "| variable | meaning | default |") {
      // Rows count only after this exact heading. If the heading is reworded, rows stays empty and
      // the comparison at the end fails.
      in_table = true;
    } else if (in_table && line.rfind("|---", 0) == 0) {
      // The separator lacks the blank after its first bar, so without this branch it would end the
      // table before its first row.
      continue;
    } else if (in_table && line.rfind("| ", 0) == 0) {
      rows.push_back(line);
    } else if (in_table) {
      // The first line that is no row ends the table, which keeps later tables of the README out.
      break;
    }
  }
  std::vector<std::string> expected;
  for (const vpc::SettingInfo& setting : vpc::SettingsTable()) {
    expected.push_back(std::string("| `") + setting.name + "` | " + setting.meaning + " | " +
                       setting.fallback + " |");
  }
  EXPECT_EQ(rows, expected);
}

// Each setting in the help, once, at the start of its line, and no line
// wider than a terminal.
TEST(Settings, TheHelpNamesEverySettingOnce) {
  const std::string help = vpc::SettingsHelp();
  std::istringstream lines(help);
  std::string line;
  std::map<std::string, int> named;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_EQ(line.find('`'), std::string::npos) << line;
    // Cuts the name out between the indent and the next blank: for "  VPC_KEYS " the blank is at
    // 10, so 8 characters are taken from position 2.
    if (line.rfind("  VPC_", 0) == 0) ++named[line.substr(2, line.find(' ', 2) - 2)];
  }
  for (const vpc::SettingInfo& setting : vpc::SettingsTable()) {
    // A name the help lacks is created here with a count of 0 and so fails.
    EXPECT_EQ(named[setting.name], 1) << setting.name;
  }
  // With each table name found once, equal sizes mean that the help names no setting the table
  // lacks.
  EXPECT_EQ(named.size(), vpc::SettingsTable().size());
}
