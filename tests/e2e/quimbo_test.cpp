#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/demo_run.h"

TEST(Quimbo, AWholeRunLeavesBothProgramsUnderTheirDatNames) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  const RunResult r = demo.Run("quimbo", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart1.exe"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
  const std::string trace = demo.Trace();
  EXPECT_NE(trace.find("# qwpart1\n"), std::string::npos);
  EXPECT_NE(trace.find("# qwpart2\n"), std::string::npos);
}

TEST(Quimbo, PartTwoIsNotStartedAfterPartOneStopsWithAnError) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  // A leftover ".exe" is used as it is; the ".dat" in the way makes part
  // one's self-rename fail.
  demo.Write("qwpart1.exe", ReadFile(demo.Path("qwpart1.dat")));
  std::filesystem::permissions(demo.Path("qwpart1.exe"), std::filesystem::perms::owner_all);
  const RunResult r = demo.Run("quimbo", {});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("part two is not started"), std::string::npos) << r.err;
  EXPECT_EQ(demo.Trace().find("# qwpart2"), std::string::npos);
  // Part two, never started, is back under its ".dat" name; part one's
  // ".exe" stays beside the ".dat" that was in its way.
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
  EXPECT_FALSE(demo.Has("qwpart2.exe"));
  EXPECT_TRUE(demo.Has("qwpart1.exe"));
}

TEST(Quimbo, PartTwoAlone) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  const RunResult r = demo.Run("quimbo", {"--part=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(demo.Trace().find("# qwpart1"), std::string::npos);
  EXPECT_NE(demo.Trace().find("# qwpart2"), std::string::npos);
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

TEST(Quimbo, HelpAndBadFlags) {
  DemoCopy demo;
  RunResult r = demo.Run("quimbo", {"--help"});
  EXPECT_EQ(r.status, 0);
  r = demo.Run("quimbo", {"--bogus"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--bogus"), std::string::npos);
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
}

TEST(Quimbo, EachPartKeepsItsOwnCaptureAndTheWaitAtThePromptRecordsNothing) {
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  // No display: the parts fall back to headless, and so does the wait at
  // the prompt, which then ends at once.
  const RunResult r = demo.Run("quimbo", {"--part=2"},
                               {{"VPC_DISPLAY", ""},
                                {"SDL_VIDEODRIVER", "dummy"},
                                {"VPC_CAPTURE", demo.Path("capture")},
                                {"VPC_KEYS", "qwpart2@1:Esc"}});
  EXPECT_EQ(r.status, 199) << r.err;
  const auto frames = ParseTrace(demo.Trace(), "qwpart2");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(demo.Trace().find("# quimbo"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(demo.Path("dump/quimbo")));

  const std::string part_capture = demo.Path("capture/qwpart2");
  size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(part_capture)) {
    if (entry.path().extension() == ".png") ++pictures;
  }
  EXPECT_EQ(pictures, frames.size());
  // 48 kHz, 16-bit stereo, behind a 44-byte header: at least the time of
  // the last traced frame.
  const auto wav_bytes = std::filesystem::file_size(part_capture + "/audio.wav");
  EXPECT_GE(wav_bytes, 44 + static_cast<uintmax_t>(frames.back().ms * 48) * 4);
}
