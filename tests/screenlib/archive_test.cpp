/*
 * Checks how ProbeArchive recognises a trailer at the end of the program's own file, and what it
 * does when there is none. Each test writes a stand-alone program file, runs the probe and looks
 * at the two globals it reports through, ArchivePresent and ArchiveTable. A whole trailer is a
 * table of 100 bytes, a length byte of 42 and the 42 characters of the signature, 143 bytes in
 * all.
 */
#include "screenlib/archive.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/screenlib/screen_fixture.h"

namespace {

const std::string kSignature = "(c) Zuduvuva 1995 The Zuduvuva File Packer";

class ArchiveTest : public ScreenTest {
 protected:
  void SetUp() override {
    program_path_ = "C:\\QWPART1.EXE";
    ScreenTest::SetUp();
    archive::ArchivePresent = false;
    // Both globals outlive a test, so they are put in a known state here; the filling shows
    // whether a failed probe wrote to the table.
    archive::ArchiveTable.fill(0x55);
  }
  static std::string Table() {
    std::string t;
    for (int i = 0; i < 100; ++i) t += static_cast<char>(i + 1);
    return t;
  }
};

TEST_F(ArchiveTest, TrailerIsFoundAndItsTableRead) {
  MakeFile("qwpart1.exe", std::string(500, 'M') + "\x99" + Table() + "\x2A" + kSignature);
  archive::ProbeArchive();
  EXPECT_TRUE(archive::ArchivePresent);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(archive::ArchiveTable[i], i + 1);
}

TEST_F(ArchiveTest, NoTrailer) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"as delivered", std::string(5000, 'M')},
      {"length byte 41", std::string(500, 'M') + "\x99" + Table() + "\x29" + kSignature},
      {"length byte 43", std::string(500, 'M') + "\x99" + Table() + "\x2B" + kSignature},
      {"one character off", std::string(500, 'M') + "\x99" + Table() + "\x2A" +
                                kSignature.substr(0, 41) + "R"},
      {"exactly the signature's size", std::string(43, 'M')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFile("qwpart1.exe", c.file);
    archive::ProbeArchive();
    EXPECT_FALSE(archive::ArchivePresent);
    for (uint8_t b : archive::ArchiveTable) ASSERT_EQ(b, 0x55);  // untouched
  }
}

TEST_F(ArchiveTest, UnreadableFilesStopWithTheIoError) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    std::string content;
    int exit_code;
  };
  // Length byte and signature take 43 bytes, so 42 are too few to read them. Once they match, the
  // table needs 143, and the last file has only 50 + 43 = 93.
  const Case cases[] = {
      {"missing", nullptr, "", 2},
      {"shorter than the signature", "qwpart1.exe", std::string(42, 'M'), 100},
      {"signature without room for the table", "qwpart1.exe",
       std::string(50, 'M') + "\x2A" + kSignature, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ + "/qwpart1.exe");
    if (c.file) MakeFile(c.file, c.content);
    EXPECT_EQ(ExitCodeOf(archive::ProbeArchive), c.exit_code);
  }
}

}  // namespace
