// The path settings against every kind of thing a path can name: each is
// either refused before the machine starts (status 125, one line, nothing
// touched) or used as it should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "access_codes.h"
#include "tests/e2e/demo_run.h"
#include "tests/support/media_probe.h"
#include "tests/support/path_things.h"

namespace fs = std::filesystem;

namespace {

// What the test's files hold before a run.
const char kOld[] = "old\n";

using qw::testing::FolderListing;
using Thing = qw::testing::PathThing;

const char* ThingName(Thing t) { return qw::testing::PathThingName(t); }

std::string Make(Thing thing, const fs::path& work, const std::string& name = "given") {
  return qw::testing::MakePathThing(thing, work, name, kOld);
}

// The demo folder, run as another user when the test is root: root may
// write where the folder's permissions say no one may.
void DropRootIn(DemoCopy& demo) {
  if (geteuid() == 0) demo.RunAs(kNobody, kNobody);
}

struct Expect {
  Thing thing;
  bool used;             // else refused
  const char* why = "";  // part of the refusal
};

// One path setting against its table: each case in a fresh folder `work`
// inside the demo copy. `check_use` says what a run that used the path left.
void RunTable(const char* setting, const std::vector<Expect>& table,
              const std::function<void(const fs::path& work, const std::string& given,
                                       Thing thing)>& check_use,
              const std::string& name = "given") {
  DemoCopy demo;
  DropRootIn(demo);
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  int n = 0;
  for (const Expect& e : table) {
    SCOPED_TRACE(std::string(setting) + " naming " + ThingName(e.thing));
    const fs::path work = demo.Path("work" + std::to_string(++n));
    fs::create_directory(work);
    fs::permissions(work, fs::perms::all);
    const std::string given = Make(e.thing, work, name);
    if (given.empty()) {
      std::printf("skipped: %s naming %s (this machine does not let the test make it)\n",
                  setting, ThingName(e.thing));
      continue;
    }
    const std::string before = FolderListing(work);
    const RunResult r = demo.Run("qwpart1.exe", {"wrong"}, {{setting, given}});
    if (e.used) {
      EXPECT_EQ(r.status, 199) << r.err;
      check_use(work, given, e.thing);
    } else {
      EXPECT_EQ(r.status, 125) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.rfind(std::string("qwpart1: ") + setting + "=", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(e.why), std::string::npos) << r.err;
      EXPECT_EQ(FolderListing(work), before);
      EXPECT_TRUE(demo.Has("qwpart1.exe"));  // nothing ran
    }
  }
}

// A file setting's refusals are the same for each of them.
std::vector<Expect> FileTable(std::vector<Expect> used) {
  std::vector<Expect> table = {
      {Thing::kFolder, false, "is a folder, not a file"},
      {Thing::kLinkToFolder, false, "is a folder, not a file"},
      {Thing::kDanglingLink, false, "symlink to nothing"},
      {Thing::kDevice, false, "is a device, not a file"},
      {Thing::kFifo, false, "is a FIFO, not a file"},
      {Thing::kSocket, false, "is a socket, not a file"},
      {Thing::kInUnwritableFolder, false, "cannot be created: Permission denied"},
      {Thing::kInMissingFolder, false, "its folder does not exist"},
  };
  table.insert(table.begin(), used.begin(), used.end());
  return table;
}

std::vector<Expect> FolderTable(std::vector<Expect> used) {
  std::vector<Expect> table = {
      {Thing::kFile, false, "is a file, not a folder"},
      {Thing::kLinkToFile, false, "is a file, not a folder"},
      {Thing::kDanglingLink, false, "symlink to nothing"},
      {Thing::kDevice, false, "is a device, not a folder"},
      {Thing::kFifo, false, "is a FIFO, not a folder"},
      {Thing::kSocket, false, "is a socket, not a folder"},
      {Thing::kUnwritableFolder, false, "cannot be written: Permission denied"},
      {Thing::kInUnwritableFolder, false, "cannot be created: Permission denied"},
      {Thing::kInMissingFolder, false, "its folder does not exist"},
  };
  table.insert(table.begin(), used.begin(), used.end());
  return table;
}

const char kMagic[] = "QWVPC-STATE 1\n";

}  // namespace

TEST(PathSettings, MachineState) {
  RunTable("VPC_STATE",
           FileTable({{Thing::kAbsent, true}, {Thing::kFile, true}, {Thing::kLinkToFile, true}}),
           [](const fs::path& work, const std::string& given, Thing thing) {
             EXPECT_EQ(ReadFile(given).rfind(kMagic, 0), 0u);
             if (thing == Thing::kLinkToFile) {
               // The link stays a link; its target holds the state.
               EXPECT_TRUE(fs::is_symlink(given));
               EXPECT_EQ(ReadFile((work / "target").string()).rfind(kMagic, 0), 0u);
             } else {
               EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(given)));
               EXPECT_EQ(ReadFile((work / "target").string()), kOld);
             }
             EXPECT_FALSE(fs::exists(given + ".tmp"));
           });
}

TEST(PathSettings, WindowPlace) {
  // Headless, no window keeps a place: a usable path is left as it was.
  RunTable("VPC_WINDOW",
           FileTable({{Thing::kAbsent, true}, {Thing::kFile, true}, {Thing::kLinkToFile, true}}),
           [](const fs::path& work, const std::string& given, Thing thing) {
             EXPECT_EQ(fs::exists(given), thing != Thing::kAbsent);
             EXPECT_EQ(ReadFile((work / "target").string()), kOld);
           });
}

TEST(PathSettings, Trace) {
  RunTable("VPC_TRACE",
           FileTable({{Thing::kAbsent, true}, {Thing::kFile, true}, {Thing::kLinkToFile, true}}),
           [](const fs::path& work, const std::string& given, Thing thing) {
             // Appended to: what was there stays in front.
             const std::string expected_start =
                 thing == Thing::kAbsent ? "# qwpart1\n" : "old\n# qwpart1\n";
             EXPECT_EQ(ReadFile(given).rfind(expected_start, 0), 0u) << ReadFile(given);
             EXPECT_FALSE(ParseTrace(ReadFile(given), "qwpart1").empty());
             if (thing == Thing::kLinkToFile) {
               EXPECT_TRUE(fs::is_symlink(given));
               EXPECT_EQ(ReadFile((work / "target").string()), ReadFile(given));
             }
           });
}

TEST(PathSettings, DumpFolder) {
  RunTable("VPC_DUMP_DIR",
           FolderTable({{Thing::kAbsent, true}, {Thing::kFolder, true},
                        {Thing::kLinkToFolder, true}}),
           [](const fs::path& work, const std::string& given, Thing thing) {
             const std::string text = ReadFile(given + "/qwpart1/final.txt");
             EXPECT_EQ(text.rfind("ACCESS DENIED\n", 0), 0u) << text;
             if (thing == Thing::kLinkToFolder) {
               EXPECT_TRUE(fs::is_symlink(given));
               EXPECT_TRUE(fs::exists(work / "place" / "qwpart1" / "final.png"));
             }
           });
}

TEST(PathSettings, ScreenshotFolder) {
  // Headless, no screenshot is taken: a usable folder is left as it was.
  RunTable("VPC_SHOT_DIR",
           FolderTable({{Thing::kAbsent, true}, {Thing::kFolder, true},
                        {Thing::kLinkToFolder, true}}),
           [](const fs::path&, const std::string& given, Thing thing) {
             EXPECT_EQ(fs::exists(given), thing != Thing::kAbsent);
           });
}

TEST(PathSettings, CaptureFolder) {
  RunTable("VPC_CAPTURE",
           FolderTable({{Thing::kAbsent, true}, {Thing::kFolder, true},
                        {Thing::kLinkToFolder, true}}),
           [](const fs::path&, const std::string& given, Thing) {
             EXPECT_TRUE(fs::is_regular_file(given + "/frame_000001.png"));
             EXPECT_GT(fs::file_size(given + "/audio.wav"), 44u);
           });
}

TEST(PathSettings, CaptureVideoFile) {
  // The video is written in place by ffmpeg, through a link to its target.
  RunTable("VPC_CAPTURE",
           FileTable({{Thing::kAbsent, true}, {Thing::kFile, true}, {Thing::kLinkToFile, true}}),
           [](const fs::path& work, const std::string& given, Thing thing) {
             const std::string video = ReadFile(given);
             ASSERT_GT(video.size(), 8u);
             EXPECT_EQ(video.substr(4, 4), "ftyp");  // an MP4 box
             if (thing == Thing::kLinkToFile) {
               EXPECT_TRUE(fs::is_symlink(given));
               EXPECT_EQ(ReadFile((work / "target").string()), video);
             }
           },
           "given.mp4");
}

TEST(PathSettings, WhatARunWritesInsideItsFoldersIsCheckedToo) {
  // A FIFO where the final picture goes, or where the capture's sound goes,
  // would hold the run at its end; a file where the program's own dump
  // folder goes would leave it with nothing.
  struct Case {
    const char* setting;
    const char* inside;  // made in the given folder
    bool fifo;           // else a regular file
    const char* why;
  };
  const Case cases[] = {
      {"VPC_DUMP_DIR", "qwpart1/final.png", true, "qwpart1/final.png in it is a FIFO"},
      {"VPC_DUMP_DIR", "qwpart1", false, "qwpart1 in it is a file, not a folder"},
      {"VPC_CAPTURE", "audio.wav", true, "audio.wav in it is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " with " + c.inside);
    DemoCopy demo;
    demo.Rename("qwpart1.dat", "qwpart1.exe");
    const fs::path folder = demo.Path("given");
    const fs::path inside = folder / c.inside;
    fs::create_directories(inside.parent_path());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(inside.c_str(), 0666), 0);
    } else {
      std::ofstream(inside) << "old";
    }
    const std::string before = FolderListing(folder);
    const RunResult r = demo.Run("qwpart1.exe", {"wrong"}, {{c.setting, folder.string()}});
    EXPECT_EQ(r.status, 125) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(FolderListing(folder), before);
  }
}

TEST(PathSettings, NoNameARunWritesIsWrittenThrough) {
  // Whatever stands at a name the run writes (a link to a file of the
  // user's, the "victim", a hard link to it, a FIFO that would block, a
  // device, a socket): the victim keeps its bytes, and the run either
  // refuses before it starts or writes a file of its own in its place.
  // Names the run makes in a folder are never followed; scratch and
  // temporary names are fresh each run, so nothing standing at the names
  // of old is touched.
  enum class At { kOwnName, kScratch, kUsersName };
  struct Name {
    const char* setting;
    const char* value;   // in the work folder
    const char* inside;  // where the thing stands, in the work folder
    At at;
  };
  const Name names[] = {
      {"VPC_STATE", "st", "st.tmp", At::kScratch},
      {"VPC_STATE", "st", "st", At::kUsersName},
      {"VPC_TRACE", "tr", "tr", At::kUsersName},
      {"VPC_DUMP_DIR", "d", "d/qwpart1/final.png", At::kOwnName},
      {"VPC_DUMP_DIR", "d", "d/qwpart1/final.txt", At::kOwnName},
      {"VPC_CAPTURE", "c", "c/audio.wav", At::kOwnName},
      {"VPC_CAPTURE", "c", "c/frame_000001.png", At::kOwnName},
      {"VPC_CAPTURE", "c", "c/frame_000009.png", At::kOwnName},
      {"VPC_CAPTURE", "s.mp4", "s.mp4.part-audio.wav", At::kScratch},
      {"VPC_CAPTURE", "s.mp4", "s.mp4.part-video.nut", At::kScratch},
      {"VPC_CAPTURE", "s.mp4", "s.mp4.part", At::kScratch},
  };
  const Thing things[] = {Thing::kLinkToFile, Thing::kDanglingLink, Thing::kHardLink,
                          Thing::kFifo, Thing::kDevice, Thing::kSocket};
  DemoCopy demo;
  demo.Rename("qwpart1.dat", "qwpart1.exe");
  int n = 0;
  for (const Name& name : names) {
    for (const Thing thing : things) {
      // A user's own link to a file is followed (the PathSettings tables
      // above); a dangling link, a FIFO, ... are refused there too.
      if (name.at == At::kUsersName && thing != Thing::kHardLink) continue;
      SCOPED_TRACE(std::string(name.setting) + "=" + name.value + " with a " + ThingName(thing) +
                   " at " + name.inside);
      const fs::path work = demo.Path("names" + std::to_string(++n));
      fs::create_directory(work);
      if (Make(thing, work, name.inside).empty()) {
        std::printf("skipped: a %s at %s (this machine does not let the test make one)\n",
                    ThingName(thing), name.inside);
        continue;
      }
      const fs::path at = work / name.inside;
      const fs::file_type type = fs::symlink_status(at).type();
      const std::string before = FolderListing(work);
      const RunResult r =
          demo.Run("qwpart1.exe", {"wrong"}, {{name.setting, (work / name.value).string()}});
      EXPECT_EQ(ReadFile((work / "target").string()), kOld) << "the victim was written";
      const bool refused = name.at == At::kOwnName && thing != Thing::kHardLink;
      if (refused) {
        EXPECT_EQ(r.status, 125) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(FolderListing(work), before);
        EXPECT_TRUE(demo.Has("qwpart1.exe"));  // nothing ran
        continue;
      }
      EXPECT_EQ(r.status, 199) << r.err;
      if (name.at == At::kScratch) {
        EXPECT_EQ(fs::symlink_status(at).type(), type) << "what stood there was replaced";
      } else {
        // Its own file in the place of the link, parted from the victim.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_NE(ReadFile(at.string()), kOld);
      }
    }
  }
}

TEST(PathSettings, ATraceThatCannotBeWrittenEndsTheRunWithOneLine) {
  // A disk that fills: a size limit on the program's files, with the
  // signal that would kill it at the limit ignored, so that a write fails
  // as on a full disk. The trace stops at its last whole line, what it
  // held before stays, and the status says the run was not recorded.
  DemoCopy demo;
  demo.Rename("qwpart2.dat", "qwpart2.exe");
  demo.Write("full.trace", "old\n");
  const std::string command = "cd '" + demo.dir() +
                              "' && trap '' XFSZ && ulimit -f 64 && "
                              "exec env -i VPC_DISPLAY=headless VPC_TRACE=full.trace "
                              "VPC_KEYS=40:Esc ./qwpart2.exe " +
                              std::string(qw::kAccessCodePart2) + " 2>full.err";
  const int status = std::system(("bash -c \"" + command + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 196);
  const std::string err = ReadFile(demo.Path("full.err"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("qwpart2: trace: cannot write ", 0), 0u) << err;
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  const std::string trace = ReadFile(demo.Path("full.trace"));
  EXPECT_EQ(trace.rfind("old\n# qwpart2\n", 0), 0u);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n') << "a line cut in half";
  EXPECT_LE(trace.size(), 64u * 1024);
  EXPECT_GT(ParseTrace(trace, "qwpart2").size(), 1000u);
}

// Any record a run is asked for that cannot be written whole (a /proc
// file that takes no such writes, a disk that fills) ends the run with one
// line naming it and the status of a lost write, however many files of
// the kind the run went on to try.
TEST(PathSettings, ARecordThatCannotBeWrittenEndsTheRunWithOneLine) {
  struct Case {
    const char* settings;
    int disk_kb;  // 0: no limit
    const char* told;
  };
  const std::string part_two = "./qwpart2.exe " + std::string(qw::kAccessCodePart2);
  const Case cases[] = {
      {"VPC_TRACE=/proc/self/mem", 0, "qwpart2: trace: cannot write /proc/self/mem: "},
      {"VPC_DUMP_DIR=dumps VPC_DUMP_AT=1,2,3", 4, "qwpart2: dump: cannot write dumps/qwpart2/"},
      {"VPC_CAPTURE=frames", 64, "qwpart2: capture: cannot write frames/"},
      // A frame outgrows the limit before the sound does: libpng says
      // nothing of its own, and the sound is given up with the frames.
      {"VPC_CAPTURE=frames", 4, "qwpart2: capture: cannot write frames/frame_"},
      {"VPC_CAPTURE=sound.wav", 64, "qwpart2: capture: cannot write sound.wav"},
      // ffmpeg's own complaints are its reason, not more lines. Which of
      // its files fills first, the encoder's or the sound's, is the host's
      // affair: the line says either, and the reason only for the sound.
      {"VPC_CAPTURE=video.mp4", 256, "qwpart2: capture: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    if (std::string(c.settings).find(".mp4") != std::string::npos && !qw::testing::HaveFfmpeg())
      continue;
    DemoCopy demo;
    demo.Rename("qwpart2.dat", "qwpart2.exe");
    // As on a full disk: a size limit on the program's files, with the
    // signal that would kill it at the limit ignored.
    const std::string limit =
        c.disk_kb > 0 ? "trap '' XFSZ && ulimit -f " + std::to_string(c.disk_kb) + " && " : "";
    const std::string command = "cd '" + demo.dir() + "' && " + limit +
                                "exec env -i PATH=/usr/bin:/bin VPC_DISPLAY=headless " +
                                c.settings + " VPC_KEYS=5:Esc " + part_two + " 2>run.err";
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = ReadFile(demo.Path("run.err"));
    EXPECT_EQ(WEXITSTATUS(status), 196) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind(c.told, 0), 0u) << err;
    if (c.disk_kb > 0 && err.find("ffmpeg stopped taking frames") == std::string::npos) {
      EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    }
  }
}

TEST(PathSettings, QuimboRefusesBeforeRenamingAnything) {
  DemoCopy demo;
  ASSERT_EQ(mkfifo(demo.Path("fifo").c_str(), 0666), 0);
  const RunResult r = demo.Run("quimbo", {}, {{"VPC_TRACE", demo.Path("fifo")}});
  EXPECT_EQ(r.status, 125) << r.err;
  EXPECT_EQ(r.err.rfind("quimbo: VPC_TRACE=", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(demo.Has("qwpart1.dat"));
  EXPECT_TRUE(demo.Has("qwpart2.dat"));
}

TEST(PathSettings, QuimboTakesRelativePathsFromTheFolderItWasStartedIn) {
  // quimbo works in its own folder; a relative path still means the folder
  // the user was in, whichever setting names it.
  DemoCopy demo;
  demo.Write("midas.cfg", std::string(14, '\0'));
  const fs::path user = demo.Path("user");
  fs::create_directory(user);
  const fs::path quimbo = demo.Path("quimbo");
  const std::string command = "cd '" + user.string() +
                              "' && VPC_DISPLAY=headless VPC_TRACE=mine.trace "
                              "VPC_SCENES=mine.scenes VPC_DUMP_DIR=dumps VPC_STATE=mine.state "
                              "VPC_KEYS=qwpart2@1:Esc '" +
                              quimbo.string() + "' --part=2 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 199);
  EXPECT_FALSE(ParseTrace(ReadFile((user / "mine.trace").string()), "qwpart2").empty());
  EXPECT_NE(ReadFile((user / "mine.scenes").string()).find("qwpart2 "), std::string::npos);
  EXPECT_TRUE(fs::exists(user / "dumps" / "qwpart2" / "final.png"));
  EXPECT_TRUE(fs::exists(user / "mine.state"));
  for (const char* name : {"mine.trace", "mine.scenes", "dumps", "mine.state"}) {
    EXPECT_FALSE(demo.Has(name)) << name;
  }
}
