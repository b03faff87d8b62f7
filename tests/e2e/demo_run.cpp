#include "tests/e2e/demo_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

DemoCopy::DemoCopy() {
  char pattern[] = "/tmp/qwdemo-XXXXXX";
  dir_ = mkdtemp(pattern);
  fs::copy(QW_DEMO_DIR, dir_, fs::copy_options::recursive);
}

DemoCopy::~DemoCopy() {
  std::error_code ec;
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
  env.emplace("VPC_DISPLAY", "headless");
  env.emplace("VPC_DUMP_DIR", dir_ + "/dump");
  env.emplace("VPC_TRACE", dir_ + "/trace");
  const std::string err_path = dir_ + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    // Only the settings given here reach the program.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    clearenv();
    setenv("PATH", path.c_str(), 1);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    const int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (run_as_ && (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 ||
                    setresuid(uid_, uid_, uid_) != 0)) {
      _exit(126);
    }
    std::vector<std::string> all = {"./" + program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadFile(err_path);
  return r;
}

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
    if (line.rfind("# ", 0) == 0) {
      section = line.substr(2);
      continue;
    }
    if (line.empty() || (!program.empty() && section != program)) continue;
    TraceLine t;
    t.program = section;
    std::istringstream fields(line);
    fields >> t.frame >> t.ms >> t.mode >> t.hash;
    lines.push_back(t);
  }
  return lines;
}
