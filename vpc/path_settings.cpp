#include "vpc/path_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/host/recorder.h"

namespace vpc {
namespace {

using host::LookAt;
using host::PathKind;
using host::PathLook;
using Problem = std::optional<std::string>;

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Problem Unwritable(const std::string& path, const char* what) {
  if (access(path.c_str(), W_OK) == 0) return std::nullopt;
  return std::string(what) + ": " + std::strerror(errno);
}

// A symlink must lead somewhere: what a link to nothing was meant to
// create is anybody's guess.
Problem Dangling(const PathLook& look) {
  if (look.kind == PathKind::kAbsent && look.through_link)
    return std::string("is a symlink to nothing");
  return std::nullopt;
}

// A new file or folder goes into a folder that is there and takes it.
Problem NotCreatableIn(const std::string& folder) {
  const PathLook look = LookAt(folder);
  if (look.kind == PathKind::kAbsent) return std::string("its folder does not exist");
  if (look.kind == PathKind::kUnreachable)
    return std::string("its folder cannot be reached: ") + std::strerror(look.error);
  if (look.kind != PathKind::kFolder)
    return std::string("its folder is ") + host::KindName(look.kind);
  if (access(look.target.c_str(), W_OK | X_OK) != 0)
    return std::string("cannot be created: ") + std::strerror(errno);
  return std::nullopt;
}

// A file the program writes: appended to or written afresh in place, or
// (`replaced`) written beside itself and renamed over the old one.
Problem FileProblem(const std::string& path, bool replaced) {
  if (path.back() == '/') return std::string("names a folder where a file belongs");
  const PathLook look = LookAt(path);
  switch (look.kind) {
    case PathKind::kAbsent:
      if (Problem p = Dangling(look)) return p;
      return NotCreatableIn(host::FolderOf(look.target));
    case PathKind::kFile:
      if (Problem p = Unwritable(look.target, "cannot be written")) return p;
      if (replaced) {
        if (Problem p = NotCreatableIn(host::FolderOf(look.target)))
          return "cannot be replaced: " + *p;
      }
      return std::nullopt;
    case PathKind::kUnreachable:
      return std::string("cannot be reached: ") + std::strerror(look.error);
    default:
      return "is " + std::string(host::KindName(look.kind)) + ", not a file";
  }
}

// A folder the program writes files in; made (one level) when absent.
Problem FolderProblem(const std::string& path) {
  const PathLook look = LookAt(Trimmed(path));
  switch (look.kind) {
    case PathKind::kAbsent:
      if (Problem p = Dangling(look)) return p;
      return NotCreatableIn(host::FolderOf(look.target));
    case PathKind::kFolder:
      if (access(look.target.c_str(), W_OK | X_OK) != 0)
        return std::string("cannot be written: ") + std::strerror(errno);
      return std::nullopt;
    case PathKind::kUnreachable:
      return std::string("cannot be reached: ") + std::strerror(look.error);
    default:
      return "is " + std::string(host::KindName(look.kind)) + ", not a folder";
  }
}

// A name the program makes inside a folder is never followed: only a
// regular file (replaced whole) or nothing may stand there.
Problem OwnNameProblem(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string("cannot be reached: ") + std::strerror(errno);
  }
  if (S_ISLNK(st.st_mode)) return std::string("is a symlink, not a file");
  if (!S_ISREG(st.st_mode)) {
    const PathLook look = LookAt(path);
    return "is " + std::string(host::KindName(look.kind)) + ", not a file";
  }
  return std::nullopt;
}

// What the program writes inside a folder it was given: a subfolder of its
// own (may be empty) and files in it that may already be there from an
// earlier run, by name or (`series`, a capture's frames) by the start and
// end of their names.
Problem ContentsProblem(const std::string& folder, const std::string& sub,
                        const std::vector<std::string>& files,
                        const std::pair<std::string, std::string>* series = nullptr) {
  const std::string base = Trimmed(folder);
  if (LookAt(base).kind != PathKind::kFolder) return std::nullopt;  // made afresh
  std::string inside = base;
  std::string shown;
  if (!sub.empty()) {
    inside = base + "/" + sub;
    shown = sub + "/";
    if (Problem p = FolderProblem(inside)) return sub + " in it " + *p;
    if (LookAt(inside).kind != PathKind::kFolder) return std::nullopt;
  }
  for (const std::string& file : files) {
    if (Problem p = OwnNameProblem(inside + "/" + file)) return shown + file + " in it " + *p;
  }
  if (series) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(inside, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() < series->first.size() + series->second.size() ||
          name.compare(0, series->first.size(), series->first) != 0 ||
          name.compare(name.size() - series->second.size(), series->second.size(),
                       series->second) != 0)
        continue;
      if (Problem p = OwnNameProblem(inside + "/" + name))
        return shown + Quoted(name) + " in it " + *p;
    }
  }
  return std::nullopt;
}

std::vector<std::string> DumpFiles(const Settings& s) {
  std::vector<std::string> files = {"final.png", "final.txt"};
  for (const uint64_t ns : s.dump_at_ns) {
    const std::string stem = std::to_string(ns / 1000000);
    files.push_back(stem + ".png");
    files.push_back(stem + ".txt");
  }
  return files;
}

}  // namespace

bool CheckPathSettings(const Settings& s, const std::string& program, std::string* error) {
  auto refuse = [&](const char* name, const std::string& value, const std::string& why) {
    *error = std::string(name) + "=\"" + QuotedPath(value) + "\": " + why;
    return false;
  };
  struct FileSetting {
    const char* name;
    const std::string& value;
    bool replaced;
  };
  const FileSetting files[] = {
      {"VPC_STATE", s.state_file, true},
      {"VPC_WINDOW", s.window_file, true},
      {"VPC_TRACE", s.trace_file, false},
      {"VPC_SCENES", s.scenes_file, false},
  };
  for (const FileSetting& f : files) {
    if (f.value.empty()) continue;
    if (Problem p = FileProblem(f.value, f.replaced)) return refuse(f.name, f.value, *p);
  }
  if (!s.dump_dir.empty()) {
    Problem p = FolderProblem(s.dump_dir);
    if (!p) p = ContentsProblem(s.dump_dir, program, DumpFiles(s));
    if (p) return refuse("VPC_DUMP_DIR", s.dump_dir, *p);
  }
  if (!s.window.shot_dir.empty()) {
    if (Problem p = FolderProblem(s.window.shot_dir))
      return refuse("VPC_SHOT_DIR", s.window.shot_dir, *p);
  }
  if (!s.capture.empty()) {
    Problem p;
    host::CaptureForm form = host::CaptureForm::kFolder;
    host::CaptureFormOf(s.capture, &form);
    if (host::CaptureIsVideoFile(s.capture) || form == host::CaptureForm::kWav) {
      p = FileProblem(s.capture, false);
    } else {
      p = FolderProblem(s.capture);
      const std::pair<std::string, std::string> frames = {"frame_", ".png"};
      if (!p) p = ContentsProblem(s.capture, "", {"audio.wav"}, &frames);
    }
    if (p) return refuse("VPC_CAPTURE", s.capture, *p);
  }
  return true;
}

}  // namespace vpc
