/*
 * Tests how paths are resolved, files replaced and a window's place kept, using real files, links,
 * FIFOs and the like. Every test works in a temporary folder of its own, so none depends on what
 * another left behind. The replacement tests judge by the disk afterwards: contents, permissions,
 * kinds of entry and whatever was left beside the file. One of them lowers the file size limit of
 * the whole process and has to put it back before it checks anything.
 */
#include "vpc/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "tests/host/test_files.h"
#include "tests/support/path_things.h"
#include "vpc/host/quoted.h"
#include "vpc/host/window_place.h"

namespace vpc::host {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using qw::testing::MakePathThing;
using qw::testing::PathThing;
using qw::testing::PathThingName;

// fs::status follows links, so the path of a link gives the permissions of its target.
fs::perms Mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(LookAt, FollowsLinksOneByOne) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  fs::create_directory(dir / "sub");
  fs::create_symlink("file", dir / "to_file");
  fs::create_symlink("sub/../to_file", dir / "to_link");  // a chain, relative to each link
  fs::create_symlink((dir / "sub").string(), dir / "to_folder");
  fs::create_symlink("gone", dir / "dangling");
  // The two links name each other, so following them never reaches an end; the look must give up
  // with an error.
  fs::create_symlink("loop_b", dir / "loop_a");
  fs::create_symlink("loop_a", dir / "loop_b");
  struct Case {
    const char* name;
    PathKind kind;
    const char* target;  // relative to the folder; "" when not reached
    bool through_link;
  };
  // A dangling link counts as absent, not unreachable, and its target is the path where the file
  // would be.
  const Case cases[] = {
      {"file", PathKind::kFile, "file", false},
      {"missing", PathKind::kAbsent, "missing", false},
      {"to_file", PathKind::kFile, "file", true},
      {"to_link", PathKind::kFile, "file", true},
      {"to_folder", PathKind::kFolder, "sub", true},
      {"dangling", PathKind::kAbsent, "gone", true},
      {"loop_a", PathKind::kUnreachable, "", true},
      {"file/below", PathKind::kUnreachable, "", false},  // a file is no folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PathLook look = LookAt((dir / c.name).string());
    EXPECT_EQ(look.kind, c.kind);
    EXPECT_EQ(look.through_link, c.through_link);
    if (*c.target) {
      // Both sides are made canonical because the temporary folder may itself lie behind a link;
      // the weak form also accepts targets that do not exist, such as "gone".
      EXPECT_EQ(fs::weakly_canonical(look.target), fs::weakly_canonical(dir / c.target));
    } else {
      EXPECT_NE(look.error, 0);
    }
  }
}

TEST(ReplaceFile, ALinkStaysALinkAndItsTargetKeepsItsMode) {
  TempDir dir;
  WriteFile(dir / "real", "old contents");
  // Others may not read the file, so a replacement made with the common 0644 mode would show.
  fs::permissions(dir / "real", fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read);
  fs::create_symlink("real", dir / "first");
  fs::create_symlink("first", dir / "second");
  std::string why;
  ASSERT_TRUE(ReplaceFile((dir / "second").string(), "new", &why)) << why;
  EXPECT_TRUE(fs::is_symlink(dir / "second"));
  EXPECT_TRUE(fs::is_symlink(dir / "first"));
  EXPECT_EQ(ReadFile(dir / "real"), "new");
  EXPECT_EQ(Mode(dir / "real"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The three entries are the file and its two links; a temporary file left behind would make
  // four.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(ReplaceFile, OnlyARegularFileOrNothingIsReplaced) {
  TempDir dir;
  struct Case {
    PathThing thing;
    fs::file_type type;
  };
  const Case cases[] = {{PathThing::kFolder, fs::file_type::directory},
                        {PathThing::kFifo, fs::file_type::fifo},
                        {PathThing::kDevice, fs::file_type::character},
                        {PathThing::kSocket, fs::file_type::socket}};
  for (const Case& c : cases) {
    SCOPED_TRACE(PathThingName(c.thing));
    // The name contains a blank, and the error message must give it whole.
    const std::string name = std::string("the ") + PathThingName(c.thing);
    if (MakePathThing(c.thing, dir.path(), name).empty()) {
      std::printf("skipped the %s: this machine does not let the test make one\n",
                  PathThingName(c.thing));
      continue;
    }
    std::string why;
    EXPECT_FALSE(ReplaceFile((dir / name).string(), "new", &why));
    EXPECT_NE(why.find(name), std::string::npos) << why;
    // Looks at the entry without opening it or following links, so a FIFO cannot block the test.
    EXPECT_EQ(fs::symlink_status(dir / name).type(), c.type);
    EXPECT_FALSE(fs::exists(dir / (name + ".tmp")));
  }
  std::string why;
  ASSERT_TRUE(ReplaceFile((dir / "fresh").string(), "made", &why)) << why;
  EXPECT_EQ(ReadFile(dir / "fresh"), "made");
}

TEST(ReplaceFile, WhatStandsBesideTheFileIsNeverWrittenThrough) {
  // A FIFO would block the write; a link would send it elsewhere; a hard
  // link would carry the new contents to its other name, the "target".
  TempDir dir;
  WriteFile(dir / "state", "old");
  for (const PathThing thing : {PathThing::kFifo, PathThing::kLinkToFile,
                                PathThing::kDanglingLink, PathThing::kHardLink}) {
    SCOPED_TRACE(PathThingName(thing));
    for (const char* beside : {"state.tmp", "state.new"}) {
      // Clears what the previous round left. Removing a link takes away the link and leaves its
      // target.
      fs::remove(dir / beside);
      ASSERT_NE(MakePathThing(thing, dir.path(), beside, "untouched"), "");
    }
    std::string why;
    // The contents are the name of this round's thing, so a file still holding the previous
    // round's text cannot pass.
    ASSERT_TRUE(ReplaceFile((dir / "state").string(), PathThingName(thing), &why)) << why;
    EXPECT_EQ(ReadFile(dir / "state"), PathThingName(thing));
    EXPECT_EQ(ReadFile(dir / "target"), "untouched");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  // The hard link at the file's own name is parted from it, not written through.
  fs::remove(dir / "state");
  // Both names now share one file, so writing into it in place would change "target" too.
  fs::create_hard_link(dir / "target", dir / "state");
  std::string why;
  ASSERT_TRUE(ReplaceFile((dir / "state").string(), "new", &why)) << why;
  EXPECT_EQ(ReadFile(dir / "state"), "new");
  EXPECT_EQ(ReadFile(dir / "target"), "untouched");
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  WriteFile(dir / "state", "the old state");
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The default action of SIGXFSZ ends the process. It must be ignored before the limit is set, so
  // that the write fails with EFBIG instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  // Of the 100 bytes offered only 40 fit, so the write breaks off part way. Only the soft limit is
  // lowered, which an ordinary process may raise again.
  limit.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string why;
  const bool written = ReplaceFile((dir / "state").string(), std::string(100, 'n'), &why);
  // Limit and handler are restored before the checks, since they hold for the whole process,
  // including any log the test run writes to a file.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_NE(why.find(QuotedPath((dir / "state").string())), std::string::npos) << why;
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_EQ(ReadFile(dir / "state"), "the old state");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WindowPlaceFile, KeptThroughALinkAndNeverReadFromAFifo) {
  TempDir dir;
  WriteFile(dir / "real.place", "");
  fs::create_symlink("real.place", dir / "window.place");
  std::string why;
  ASSERT_TRUE(WriteWindowPlace((dir / "window.place").string(), {5, 6, 640, 480, false}, &why))
      << why;
  EXPECT_TRUE(fs::is_symlink(dir / "window.place"));
  // The fields stand in the order x, y, width, height, and the false flag is written as 0.
  EXPECT_EQ(ReadFile(dir / "real.place"), "5 6 640 480 0\n");
  WindowPlace place;
  EXPECT_TRUE(ReadWindowPlace((dir / "window.place").string(), &place));
  EXPECT_EQ(place.w, 640);

  // Opening a FIFO for reading would wait for a writer for ever.
  ASSERT_NE(MakePathThing(PathThing::kFifo, dir.path(), "fifo"), "");
  EXPECT_FALSE(ReadWindowPlace((dir / "fifo").string(), &place));
}

}  // namespace
}  // namespace vpc::host
