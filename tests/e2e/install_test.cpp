// The installed show: `cmake --install` into a scratch prefix, then the
// installed launcher started as an ordinary user with a fresh home, from a
// folder that has nothing to do with the demo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/demo_run.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

// Every file of a tree by its path below the root: its permission bits and
// its bytes.
struct Entry {
  fs::perms perms;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string below = fs::relative(entry.path(), root).string();
    tree[below] = {entry.symlink_status().permissions(),
                   entry.is_regular_file() ? ReadFile(entry.path().string()) : std::string()};
  }
  return tree;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qwinstall-XXXXXX";
    top_ = mkdtemp(pattern);
    // The ordinary user must reach the prefix; the rest is theirs.
    fs::permissions(top_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    prefix_ = top_ + "/prefix";
    home_ = top_ + "/home";
    start_ = top_ + "/home/somewhere";
    const std::string install = std::string(QW_CMAKE) + " --install " + QW_BUILD_DIR +
                                " --prefix " + prefix_ + " >" + top_ + "/install.log 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << ReadFile(top_ + "/install.log");
    fs::create_directories(start_);
    if (geteuid() == 0) {
      // Root may write anywhere, the installed tree too: the show runs as
      // nobody, whose home is the only place it may write.
      as_nobody_ = true;
      for (const fs::path& p : {fs::path(home_), fs::path(start_)}) {
        ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
      }
    }
    installed_ = Snapshot(prefix_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  // `program` in the folder the user started it from, with only PATH and
  // `env` set, as the ordinary user.
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env) {
    qw::testing::ChildSpec child;
    child.program = program;
    child.args = args;
    child.cwd = start_;
    child.only_env = env;
    child.stderr_path = top_ + "/stderr";
    if (as_nobody_) child.uid = child.gid = kNobody;
    RunResult r;
    r.status = qw::testing::RunChild(child);
    r.err = ReadFile(child.stderr_path);
    return r;
  }
  RunResult Play(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", home_);
    env.emplace("VPC_DISPLAY", "headless");
    return Run(prefix_ + "/bin/quimbo", args, env);
  }
  std::string Copy(const std::string& name) const { return UserFolder() + "/" + name; }
  std::string UserFolder() const { return home_ + "/.local/share/quimblewortian"; }
  std::string InstalledBytes(const std::string& name) const {
    for (const char* folder : {"/libexec/quimblewortian/", "/share/quimblewortian/"}) {
      if (fs::exists(prefix_ + folder + name)) return ReadFile(prefix_ + folder + name);
    }
    ADD_FAILURE() << name << " is not installed";
    return {};
  }
  // The files the user's copy must hold: every one the installation keeps
  // in its two demo folders.
  std::vector<std::string> DemoFiles() const {
    std::vector<std::string> names;
    for (const auto& [path, entry] : installed_) {
      if (path.rfind("libexec/quimblewortian/", 0) == 0 ||
          path.rfind("share/quimblewortian/", 0) == 0)
        names.push_back(fs::path(path).filename().string());
    }
    return names;
  }

  std::string top_, prefix_, home_, start_;
  bool as_nobody_ = false;
  Tree installed_;
};

TEST_F(Installed, TheWholeShowPlaysFromTheUsersCopyAsFromTheBuild) {
  DemoCopy build;
  const RunResult built = build.Run("quimbo", {});
  ASSERT_EQ(built.status, 0) << built.err;

  const std::string trace = home_ + "/trace";
  const RunResult r = Play({}, {{"VPC_TRACE", trace}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFile(trace) == build.Trace()) << "the installed show's trace differs";
  EXPECT_NE(r.err.find("plays from its own copy in"), std::string::npos) << r.err;

  EXPECT_TRUE(Snapshot(prefix_) == installed_) << "the installed tree changed";
  ASSERT_GE(DemoFiles().size(), 14u);
  for (const std::string& name : DemoFiles()) {
    EXPECT_TRUE(ReadFile(Copy(name)) == InstalledBytes(name)) << name;
  }
  EXPECT_FALSE(fs::exists(Copy("qwpart1.exe")));
  EXPECT_FALSE(fs::exists(Copy("qwpart2.exe")));
  struct stat st;
  ASSERT_EQ(stat(Copy("qwpart2.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the copied program does not run";
  if (as_nobody_) {
    EXPECT_EQ(st.st_uid, kNobody);
  }
}

// What may become of the user's copy between two starts, and what the next
// start must say about it.
struct Harm {
  const char* name;
  std::function<void(const std::string& path)> harm;
  const char* said;  // on stderr, or "" when nothing need be said
};

TEST_F(Installed, ALaterStartMendsTheCopyAndKeepsTheUsersSoundConfig) {
  // Esc at once in part two: a short first start that makes the copy.
  const std::map<std::string, std::string> quick = {{"VPC_KEYS", "qwpart2@0.5:Esc"}};
  ASSERT_EQ(Play({"--part=2"}, quick).status, 199);
  ASSERT_TRUE(fs::exists(Copy("qwdat.003")));

  const std::vector<Harm> harms = {
      {"qwdat.002", [](const std::string& p) { fs::remove(p); }, "put back qwdat.002"},
      {"qwdmus1.dat",  // the same size, other bytes
       [](const std::string& p) {
         std::string bytes = ReadFile(p);
         bytes[bytes.size() / 2] ^= 0x55;
         std::ofstream(p, std::ios::binary) << bytes;
       },
       "renewed qwdmus1.dat"},
      {"qwdfnt1.fnt", [](const std::string& p) { fs::resize_file(p, 1000); },
       "renewed qwdfnt1.fnt"},
      // Its bytes intact, but no longer a program: part two would not run.
      {"qwpart2.dat",
       [](const std::string& p) { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); },
       "renewed qwpart2.dat"},
      // A launcher killed while part one ran left it under its ".exe" name,
      // and the file was damaged too: mended there, then named back.
      {"qwpart1.dat",
       [](const std::string& p) {
         fs::resize_file(p, 10);
         fs::rename(p, p.substr(0, p.size() - 4) + ".exe");
       },
       "renewed qwpart1.exe"},
  };
  for (const Harm& h : harms) h.harm(Copy(h.name));
  // The user's own choice of card, written by the copy's setup.
  const RunResult setup = Run(Copy("setup"), {"--device=sb", "--rate=22050"}, {});
  ASSERT_EQ(setup.status, 0) << setup.err;
  const std::string config = ReadFile(Copy("MIDAS.CFG"));
  ASSERT_NE(config, InstalledBytes("MIDAS.CFG"));

  const RunResult r = Play({"--part=2"}, quick);
  EXPECT_EQ(r.status, 199) << r.err;
  for (const Harm& h : harms) {
    EXPECT_TRUE(ReadFile(Copy(h.name)) == InstalledBytes(h.name)) << h.name;
    EXPECT_NE(r.err.find(h.said), std::string::npos) << h.said << " in\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(Copy("qwpart1.exe")));
  EXPECT_EQ(ReadFile(Copy("MIDAS.CFG")), config);
  EXPECT_EQ(r.err.find("MIDAS.CFG"), std::string::npos) << r.err;
  EXPECT_TRUE(Snapshot(prefix_) == installed_) << "the installed tree changed";
}

TEST_F(Installed, AConfigOfTheWrongSizeIsRenewedAndAnIntactCopyIsLeftAlone) {
  const std::map<std::string, std::string> quick = {{"VPC_KEYS", "qwpart2@0.5:Esc"}};
  ASSERT_EQ(Play({"--part=2"}, quick).status, 199);
  const auto before = fs::last_write_time(Copy("qwdat.001"));
  std::ofstream(Copy("MIDAS.CFG"), std::ios::binary) << "too short";

  const RunResult r = Play({"--part=2"}, quick);
  EXPECT_EQ(r.status, 199) << r.err;
  EXPECT_EQ(ReadFile(Copy("MIDAS.CFG")), InstalledBytes("MIDAS.CFG"));
  EXPECT_NE(r.err.find("renewed MIDAS.CFG"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("qwdat"), std::string::npos) << r.err;
  EXPECT_EQ(fs::last_write_time(Copy("qwdat.001")), before) << "an intact file was written";
}

TEST_F(Installed, ALinkInTheCopyIsNeverWrittenThrough) {
  const std::map<std::string, std::string> quick = {{"VPC_KEYS", "qwpart2@0.5:Esc"}};
  ASSERT_EQ(Play({"--part=2"}, quick).status, 199);
  // Someone's file elsewhere, linked in where a data file was.
  const std::string victim = home_ + "/notes.txt";
  std::ofstream(victim) << "mine";
  if (as_nobody_) {
    ASSERT_EQ(chown(victim.c_str(), kNobody, kNobody), 0);
  }
  fs::remove(Copy("qwdat.002"));
  fs::create_symlink(victim, Copy("qwdat.002"));

  const RunResult r = Play({"--part=2"}, quick);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("qwdat.002"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(victim), "mine");
  EXPECT_TRUE(fs::is_symlink(Copy("qwdat.002")));
}

TEST_F(Installed, XdgDataHomeNamesTheFolderOfTheCopy) {
  const std::string data = home_ + "/data";
  const RunResult r =
      Play({"--part=2"}, {{"VPC_KEYS", "qwpart2@0.5:Esc"}, {"XDG_DATA_HOME", data}});
  EXPECT_EQ(r.status, 199) << r.err;
  EXPECT_TRUE(ReadFile(data + "/quimblewortian/qwdat.003") == InstalledBytes("qwdat.003"));
  EXPECT_FALSE(fs::exists(UserFolder()));
}

}  // namespace
