/*
 * Gives a test its own throwaway demo directory, runs programs in it and turns what they leave
 * into values a test can compare. A DemoCopy owns the directory from constructor to destructor,
 * and runs of the same copy share its files. Run starts a child there and returns its status and
 * stderr; Trace and TextDump then read the files under the default output paths, and ParseTrace
 * splits the trace into frames.
 */
#include "tests/e2e/demo_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// A file that cannot be opened reads as an empty string, so a missing trace or dump looks like an
// empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The complaint stands in single quotes in the shell script, so it must hold none itself.
std::string PutDyingEncoder(const DemoCopy& demo, const std::string& complaint) {
  const std::string bin = demo.Path("bin");
  fs::create_directories(bin);
  std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\nhead -c 8000000 >/dev/null\necho '" << complaint
                                 << "' >&2\nexit 1\n";
  // The temporary stream above is already closed here, so the script is complete before it is made
  // executable.
  fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The rest of PATH must stay, since the script itself looks up head there.
  return bin + ":" + (path ? path : "/usr/bin:/bin");
}

DemoCopy::DemoCopy() {
  char pattern[] = "/tmp/qwdemo-XXXXXX";
  dir_ = mkdtemp(pattern);
  fs::copy(QW_DEMO_DIR, dir_, fs::copy_options::recursive);
}

DemoCopy::~DemoCopy() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

bool DemoCopy::Has(const std::string& name) const { return fs::exists(Path(name)); }
void DemoCopy::Rename(const std::string& from, const std::string& to) {
  fs::rename(Path(from), Path(to));
}
void DemoCopy::Remove(const std::string& name) {
  // DOS names match in any letter case, so every spelling goes.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (Lower(entry.path().filename().string()) == Lower(name)) fs::remove(entry.path());
  }
}
void DemoCopy::Write(const std::string& name, const std::string& content) {
  std::ofstream(Path(name), std::ios::binary) << content;
}

RunResult DemoCopy::Run(const std::string& program, const std::vector<std::string>& args,
                        std::map<std::string, std::string> env) {
  // emplace leaves a key that is already there alone, so the caller's value wins over these three
  // defaults.
  env.emplace("VPC_DISPLAY", "headless");
  env.emplace("VPC_DUMP_DIR", dir_ + "/dump");
  env.emplace("VPC_TRACE", dir_ + "/trace");
  qw::testing::ChildSpec child;
  child.program = "./" + program;
  child.args = args;
  child.cwd = dir_;
  // Only the settings given here reach the program.
  child.only_env = std::move(env);
  child.stderr_path = dir_ + "/stderr";
  child.file_size_limit = file_size_limit_;
  if (run_as_) {
    child.uid = uid_;
    child.gid = gid_;
  }
  RunResult r;
  r.status = qw::testing::RunChild(child);
  r.err = ReadFile(child.stderr_path);
  return r;
}

// Only notes the ids; Run hands them to each later child.
void DemoCopy::RunAs(unsigned uid, unsigned gid) {
  run_as_ = true;
  uid_ = uid;
  gid_ = gid;
  fs::permissions(dir_, fs::perms::all);
}

std::string DemoCopy::Trace() const { return ReadFile(dir_ + "/trace"); }

std::vector<std::string> DemoCopy::TextDump(const std::string& program,
                                            const std::string& name) const {
  std::istringstream in(ReadFile(dir_ + "/dump/" + program + "/" + name + ".txt"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<TraceLine> ParseTrace(const std::string& text, const std::string& program) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    // A heading such as "# qwpart2" makes "qwpart2" the section of the lines after it, until the
    // next heading.
    if (line.rfind("# ", 0) == 0) {
      section = line.substr(2);
      continue;
    }
    // Lines ahead of any heading have an empty section, so they are kept only when no program is
    // asked for.
    if (line.empty() || (!program.empty() && section != program)) continue;
    TraceLine t;
    t.program = section;
    std::istringstream fields(line);
    // Fields are split at blanks: "12 171.2 13h 9f" gives frame 12, ms 171.2, mode "13h" and hash
    // "9f". A short line leaves the rest at their defaults.
    fields >> t.frame >> t.ms >> t.mode >> t.hash;
    lines.push_back(t);
  }
  return lines;
}
