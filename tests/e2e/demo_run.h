// Runs a staged program headless in a scratch copy of the demo directory
// and collects what it left: exit status, stderr, trace, dumps, the files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;
  std::string err;
};

class DemoCopy {
 public:
  // A fresh copy of the staged demo directory; the programs lie under
  // their ".dat" names as the build staged them.
  DemoCopy();
  ~DemoCopy();
  DemoCopy(const DemoCopy&) = delete;
  DemoCopy& operator=(const DemoCopy&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool Has(const std::string& name) const;
  void Rename(const std::string& from, const std::string& to);
  void Remove(const std::string& name);
  void Write(const std::string& name, const std::string& content);

  // Runs ./program with the arguments and VPC_* settings (headless is
  // added unless given); dumps go to dir()/dump, the trace to dir()/trace.
  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                std::map<std::string, std::string> env = {});

  // Later runs start as this user and group instead (the test must be root
  // to ask): the folder is opened to everyone so that they can work in it.
  void RunAs(unsigned uid, unsigned gid);
  // Later runs may write no file longer than `bytes`, as under `ulimit -f`.
  void LimitFileSize(uint64_t bytes) { file_size_limit_ = bytes; }

  std::string Trace() const;
  // final.txt or <ms>.txt of a program, as lines.
  std::vector<std::string> TextDump(const std::string& program,
                                    const std::string& name = "final") const;

 private:
  std::string dir_;
  bool run_as_ = false;
  unsigned uid_ = 0, gid_ = 0;
  std::optional<uint64_t> file_size_limit_;
};

// The user a test drops to when it runs as root and needs permissions to
// hold (root may write anywhere): nobody.
inline constexpr unsigned kNobody = 65534;

std::string ReadFile(const std::string& path);

// An ffmpeg in a folder of the demo copy's own that takes the stream's
// head and a few pictures, then gives up as ffmpeg does, saying
// `complaint`. Returns a PATH that finds it first.
std::string PutDyingEncoder(const DemoCopy& demo, const std::string& complaint);

// One line of a frame trace, with the program whose section it stands in.
struct TraceLine {
  std::string program;
  int frame = 0;
  double ms = 0;
  std::string mode;
  std::string hash;
};
// The frames of a trace; with a program name only that program's.
std::vector<TraceLine> ParseTrace(const std::string& text, const std::string& program = "");
