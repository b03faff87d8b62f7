// A MIDAS.CFG that is there but cannot be read counts as missing for both
// parts' configuration checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"

namespace fs = std::filesystem;

namespace {

// Takes every permission from every spelling of MIDAS.CFG in the folder.
void LockSoundConfig(const DemoCopy& demo) {
  for (const auto& entry : fs::directory_iterator(demo.dir())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "midas.cfg") fs::permissions(entry.path(), fs::perms::none);
  }
}

}  // namespace

TEST(SoundConfig, AnUnreadableConfigurationIsAMissingOne) {
  struct Case {
    const char* part;
    std::string code;
    bool hint;  // part one says so; part two ends silently
  };
  const Case cases[] = {{"qwpart1", qw::kAccessCodePart1, true},
                        {"qwpart2", qw::kAccessCodePart2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    DemoCopy demo;
    // Root reads any file: the part must run as someone the mode shuts out.
    if (geteuid() == 0) demo.RunAs(kNobody, kNobody);
    const std::string exe = std::string(c.part) + ".exe";
    demo.Rename(std::string(c.part) + ".dat", exe);
    if (std::string(c.part) == "qwpart1") demo.Rename("qwpart2.dat", "qwpart2.exe");
    LockSoundConfig(demo);
    const RunResult r = demo.Run(exe, {c.code});
    if (r.status == 126 && geteuid() == 0) {
      GTEST_SKIP() << "cannot drop from root to another user here, so an unreadable file "
                      "cannot be shown to the part";
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The check comes before the part takes its ".dat" name.
    EXPECT_TRUE(demo.Has(exe));
    const auto screen = demo.TextDump(c.part);
    ASSERT_EQ(screen.size(), 25u);
    if (c.hint) {
      const std::string verdict = "1 error(s) found!";
      ASSERT_GE(screen[2].size(), verdict.size());
      EXPECT_EQ(screen[2].substr(screen[2].size() - verdict.size()), verdict);
      EXPECT_EQ(screen[5], "Configuration file not found - please run SETUP.EXE");
    } else {
      for (const std::string& row : screen) EXPECT_EQ(row, "");
    }
  }
}
