/*
 * Drives the start-up checks against a staged folder and a chosen memory size, then compares the
 * text screen, the elapsed time, the exit code and the file names left behind. ShowInitScreen
 * judges the data files and CheckMemory follows it on the same screen, so the memory test runs
 * both in that order. EndOf gives -1 when the routine simply returns and the exit code when it
 * ends the program. Missing files are looked for before sizes are measured, and the two .exe parts
 * become .dat only on the wrong-size path.
 */
#include "shell/init_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/shell/shell_fixture.h"
#include "rtl/console.h"

namespace {

// 18 + 44 + 16 = 78 characters. ExpectHeading compares the first 70, because the version text
// stands on columns 71 to 80.
const std::string kTitle = std::string(18, ' ') +
                           "The Quimblewortian  -  Initialization Screen" +
                           std::string(16, ' ');
// Both check lines are 50 characters long, so from column 6 they end on column 55 and the verdict
// starts on column 56.
const std::string kFilesLine = " Checking Data Files in the Current Directory. \xFA\xFA\xFA";
const std::string kMemoryLine = " Checking for Conventional Free Memory.        \xFA\xFA\xFA";

// Text attributes: the low four bits are the text colour, the next three the background, and bit 7
// is blinking. 0x84 is therefore red, 0x04, with 0x80 added.
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlueOnRed = 0x41;
constexpr uint8_t kGreen = 0x02;
constexpr uint8_t kWhite = 0x0F;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kRed = 0x04;
constexpr uint8_t kBlinkingRed = 0x84;

class InitScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    StageDataFiles();
  }
  // Replaces the staged file with zero bytes, so the size is under the test's control and the
  // content is lost.
  void Resize(const std::string& name, uint32_t size) { MakeFile(name, std::string(size, '\0')); }
  // Wants the old names gone as well as the new ones present. A copy, or a rename of just one
  // file, satisfies neither this nor NotRenamed.
  bool Renamed() const {
    return HostFileExists("qwpart1.dat") && HostFileExists("qwpart2.dat") &&
           !HostFileExists("qwpart1.exe") && !HostFileExists("qwpart2.exe");
  }
  bool NotRenamed() const {
    return HostFileExists("qwpart1.exe") && HostFileExists("qwpart2.exe") &&
           !HostFileExists("qwpart1.dat") && !HostFileExists("qwpart2.dat");
  }
  // What stands above the verdicts on every path: the title bar and the
  // data-file line.
  void ExpectHeading(const TextScreen& s) {
    EXPECT_EQ(s.Text(1, 1, 70), kTitle.substr(0, 70));
    EXPECT_TRUE(s.AttrIs(1, 1, 70, kYellowOnRed));
    EXPECT_EQ(s.Text(71, 1, 10), " Ver  1.0 ");
    EXPECT_TRUE(s.AttrIs(71, 1, 10, kBlueOnRed));
    EXPECT_EQ(s.Row(2), "");
    EXPECT_EQ(s.Char(5, 3), 254);
    EXPECT_EQ(s.Attr(5, 3), kGreen);
    EXPECT_EQ(s.Text(6, 3, 50), kFilesLine);
    EXPECT_TRUE(s.AttrIs(6, 3, 50, kWhite));
  }
  // The last screen before the restart (the restart itself resets the card).
  const TextScreen& ScreenAtRestart() const { return screens_.back(); }
};

TEST_F(InitScreenTest, AllWellPassesAfterOneSecondAndStaysUp) {
  const double start = NowMs();
  EXPECT_EQ(EndOf(init_screen::ShowInitScreen), -1);
  // One second before the verdict and one after it. The verdict's own time is checked below to
  // within a frame, as it is read from the recorded screens.
  EXPECT_NEAR(NowMs() - start, 2000, 2);
  const TextScreen s = TextScreenNow();
  ExpectHeading(s);
  EXPECT_EQ(s.Text(56, 3, 20), "Passed Successfully!");
  EXPECT_TRUE(s.AttrIs(56, 3, 20, kYellow));
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
  EXPECT_TRUE(s.cursor_hidden);
  const TextScreen* verdict = FirstScreen([](const TextScreen& t) { return t.Char(56, 3) == 'P'; });
  ASSERT_NE(verdict, nullptr);
  EXPECT_NEAR(verdict->Ms() - start, 1000, kFrameMs);
  EXPECT_TRUE(NotRenamed());
}

struct MemoryCase {
  uint32_t bytes;
  int end;                  // -1: the program goes on
  const char* verdict;
  uint8_t verdict_attr;
  double ms;                // from the memory line to the end or return
};

TEST_F(InitScreenTest, MemoryCheckAtItsThresholds) {
  // Each limit is tried on both sides: 369999 bytes ends the program with code 0, 370000 only
  // warns, and the warning stops at 400000. The warned and refused cases take a second longer
  // because the verdict is held on screen.
  const MemoryCase cases[] = {
      {369999, 0, "Memory Below 370KBs...", kRed, 2000},
      {370000, -1, "Memory Below 420KBs...", kRed, 2000},
      {399999, -1, "Memory Below 420KBs...", kRed, 2000},
      {400000, -1, "Passed Successfully!", kYellow, 1000},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    Start("", c.bytes);
    // CheckMemory writes on row 5 of the screen left by this call. The clock is read afterwards so
    // that the file check's two seconds stay out of the measurement.
    ASSERT_EQ(EndOf(init_screen::ShowInitScreen), -1);
    const double start = NowMs();
    EXPECT_EQ(EndOf(init_screen::CheckMemory), c.end);
    EXPECT_NEAR(NowMs() - start, c.ms, 2);
    const TextScreen s = TextScreenNow();
    EXPECT_EQ(s.Char(5, 5), 254);
    EXPECT_EQ(s.Attr(5, 5), kGreen);
    EXPECT_EQ(s.Text(6, 5, 50), kMemoryLine);
    EXPECT_TRUE(s.AttrIs(6, 5, 50, kWhite));
    const std::string verdict = c.verdict;
    EXPECT_EQ(s.Text(56, 5, static_cast<int>(verdict.size())), verdict);
    EXPECT_TRUE(s.AttrIs(56, 5, static_cast<int>(verdict.size()), c.verdict_attr));
    EXPECT_EQ(s.Row(6), "");
    if (c.bytes < 400000) {
      // The verdict follows the memory line after a second; a pass is
      // written just before the return.
      const TextScreen* judged = FirstScreen(
          [](const TextScreen& t) { return t.Char(56, 5) != ' '; }, start);
      ASSERT_NE(judged, nullptr);
      EXPECT_NEAR(judged->Ms() - start, 1000, kFrameMs);
      const std::string figure = "Memory Available = " + std::to_string(c.bytes) + " bytes";
      EXPECT_EQ(s.Row(7), figure);
      EXPECT_TRUE(s.AttrIs(1, 7, static_cast<int>(figure.size()), kRed));
    } else {
      EXPECT_EQ(s.Row(7), "");
    }
    if (c.end == 0) {
      EXPECT_EQ(s.Row(9), "        Forget it better DuDe....");
      EXPECT_TRUE(s.AttrIs(9, 9, 25, kBlinkingRed));
    } else {
      EXPECT_EQ(s.Row(9), "");
    }
    // The fake crash screen after it relies on white.
    EXPECT_EQ(rtl::console::TextAttr(), kWhite);
    EXPECT_TRUE(NotRenamed());
  }
}

TEST_F(InitScreenTest, FirstMissingFileIsTheOnlyMessageThenRestartAfter4s) {
  for (size_t i = 0; i < init_screen::RequiredFiles.size(); ++i) {
    const init_screen::RequiredFile& missing = init_screen::RequiredFiles[i];
    SCOPED_TRACE(missing.name);
    Start();
    EmptyFolder();
    // The folder outlasts a loop pass, so it is emptied and staged afresh; otherwise the deletions
    // of the pass before would still count.
    StageDataFiles();
    // Every later file is missing too, and a size is wrong: neither shows.
    for (size_t j = i; j < init_screen::RequiredFiles.size(); ++j) {
      std::filesystem::remove(dir_ + "/" + init_screen::RequiredFiles[j].name);
    }
    Resize("qwdfnt2.000", 767);
    EXPECT_EQ(EndOf(init_screen::ShowInitScreen), vpc::kRestartExitCode);
    const TextScreen& s = ScreenAtRestart();
    ExpectHeading(s);
    // The verdict is compared over 25 columns, 56 to 80, so that leftovers behind the 8 letters
    // would be noticed.
    EXPECT_EQ(s.Text(56, 3, 25), "ERROR!!!" + std::string(17, ' '));
    EXPECT_TRUE(s.AttrIs(56, 3, 8, kBlinkingRed));
    EXPECT_EQ(s.Row(4), missing.missing_message);
    EXPECT_TRUE(s.AttrIs(1, 4, static_cast<int>(std::string(missing.missing_message).size()),
                         kBlinkingRed));
    for (int row = 5; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_FALSE(s.cursor_hidden);
    EXPECT_EQ(rtl::console::TextAttr(), kRed);
    const TextScreen* shown = FirstScreen([](const TextScreen& t) { return t.Row(4) != ""; });
    ASSERT_NE(shown, nullptr);
    // Four seconds, then the restart's own half second of dark screen.
    EXPECT_GE(NowMs() - shown->Ms(), 4000);
    EXPECT_LE(NowMs() - shown->Ms(), 4500 + kFrameMs);
    // Asks only that no .dat name has appeared. NotRenamed would also want both .exe files
    // present, and this loop deletes staged files.
    EXPECT_FALSE(HostFileExists("qwpart1.dat") || HostFileExists("qwpart2.dat"));
  }
}

TEST_F(InitScreenTest, MissingSecondFontPaletteIsARunTimeError) {
  std::filesystem::remove(dir_ + "/qwdfnt2.000");
  // Unlike the files in RequiredFiles, this one has no message of its own: its absence ends the
  // program with code 2 and without a restart.
  EXPECT_EQ(EndOf(init_screen::ShowInitScreen), 2);
  EXPECT_TRUE(NotRenamed());
}

TEST_F(InitScreenTest, MissingSoundConfigurationEndsWithTheSetupHint) {
  // The missing configuration counts as one error and ends the check before the sizes. With
  // qwdat.001 measured too, the count would be 2 and row 4 would hold a message.
  std::filesystem::remove(dir_ + "/midas.cfg");
  Resize("qwdat.001", 1);  // never measured
  EXPECT_EQ(EndOf(init_screen::ShowInitScreen), 0);
  const TextScreen s = TextScreenNow();
  ExpectHeading(s);
  EXPECT_EQ(s.Text(56, 3, 25), "1 error(s) found!" + std::string(8, ' '));
  EXPECT_TRUE(s.AttrIs(56, 3, 17, kYellowOnRed));
  EXPECT_EQ(s.Row(4), "");
  EXPECT_EQ(s.Row(5), "");
  const std::string hint = "Configuration file not found - please run SETUP.EXE";
  EXPECT_EQ(s.Row(6), hint);
  EXPECT_TRUE(s.AttrIs(1, 6, static_cast<int>(hint.size()), kRed));
  for (int row = 7; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
  EXPECT_FALSE(s.cursor_hidden);
  EXPECT_EQ(s.cursor_row, 8);
  EXPECT_TRUE(NotRenamed());
}

TEST_F(InitScreenTest, OneSizeOffByOneByteGivesOneMessageRenamesAndRestarts) {
  struct Case {
    size_t entry;
    int delta;
  };
  // One byte too few and one too many must both be caught, so the comparison has to be exact.
  // Entries 0 and 12 are the two ends of the thirteen-entry table.
  const Case cases[] = {{0, -1}, {1, +1}, {5, +1}, {6, -1}, {9, +1}, {12, -1}};
  for (const Case& c : cases) {
    const init_screen::ExpectedSize& damaged = init_screen::ExpectedSizes[c.entry];
    SCOPED_TRACE(std::string(damaged.name) + (c.delta > 0 ? " +1" : " -1"));
    Start();
    EmptyFolder();
    StageDataFiles();
    Resize(damaged.name, damaged.size + c.delta);
    EXPECT_EQ(EndOf(init_screen::ShowInitScreen), vpc::kRestartExitCode);
    const TextScreen& s = ScreenAtRestart();
    ExpectHeading(s);
    EXPECT_EQ(s.Text(56, 3, 25), "1 error(s) found!" + std::string(8, ' '));
    EXPECT_TRUE(s.AttrIs(56, 3, 17, kYellowOnRed));
    EXPECT_EQ(s.Row(4), damaged.damaged_message);
    EXPECT_TRUE(s.AttrIs(1, 4, static_cast<int>(std::string(damaged.damaged_message).size()),
                         kBlinkingRed));
    for (int row = 5; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << row;
    EXPECT_FALSE(s.cursor_hidden);
    EXPECT_EQ(s.cursor_column, 1);
    EXPECT_EQ(s.cursor_row, 24);
    const TextScreen* counted = FirstScreen([](const TextScreen& t) { return t.Char(56, 3) == '1'; });
    ASSERT_NE(counted, nullptr);
    EXPECT_GE(NowMs() - counted->Ms(), 4000);
    // A wrong size does not stop the rename, whereas a missing file does.
    EXPECT_TRUE(Renamed());
  }
}

TEST_F(InitScreenTest, EverySizeWrongGivesThirteenMessagesAndScrolls) {
  for (const init_screen::ExpectedSize& file : init_screen::ExpectedSizes) {
    Resize(file.name, file.size + 3);
  }
  EXPECT_EQ(EndOf(init_screen::ShowInitScreen), vpc::kRestartExitCode);
  const TextScreen& s = ScreenAtRestart();
  // Thirteen messages two rows apart from row 4 end on row 28: the screen
  // scrolled up four rows, taking the title bar, the data-file line and the
  // first message with it.
  EXPECT_EQ(s.Row(1), "");
  // Message k is written on row 2k + 2. The line break after the last one leads to row 29, four
  // below the bottom, so message k ends on row 2(k - 1): message 2 moves from row 6 to 2, message
  // 13 from 28 to 24.
  for (size_t k = 2; k <= 13; ++k) {
    const int row = static_cast<int>(2 * (k - 1));
    EXPECT_EQ(s.Row(row), init_screen::ExpectedSizes[k - 1].damaged_message) << row;
  }
  EXPECT_EQ(s.Text(1, 3, 55), std::string(55, ' '));
  // The count is written after the scrolling, so it still lands on row 3 while the file line that
  // stood there is gone.
  EXPECT_EQ(s.Text(56, 3, 25), "13 error(s) found!" + std::string(7, ' '));
  EXPECT_TRUE(s.AttrIs(56, 3, 18, kYellowOnRed));
  for (int row = 5; row <= 25; row += 2) EXPECT_EQ(s.Row(row), "") << row;
  // The rows scrolled in take the attribute of the messages.
  EXPECT_TRUE(s.AttrIs(1, 25, 80, kBlinkingRed));
  EXPECT_EQ(init_screen::ErrorCount, 13);
  EXPECT_TRUE(Renamed());
}

}  // namespace
