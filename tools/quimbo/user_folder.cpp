#include "tools/quimbo/user_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/parts.h"
#include "installed_paths.h"
#include "tools/quimbo/demo_lock.h"
#include "vpc/dos_files.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigName = "MIDAS.CFG";

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool IsProgram(const std::string& name) {
  for (const engine::Part* part : {&engine::kPartOne, &engine::kPartTwo}) {
    if (name == std::string(part->name) + ".dat") return true;
  }
  return false;
}

// The name the user's copy of an installed file goes by. The programs
// read their files in any letter case, so a spelling already there is the
// one mended. A program that a stopped run left under its ".exe" name is
// mended there (the launcher gives it its ".dat" name back); an ".exe"
// beside its ".dat" is a stale second copy that the show would run instead,
// and goes.
fs::path CopyOf(const fs::path& folder, const std::string& name) {
  const vpc::DosFiles files(folder.string());
  if (IsProgram(name)) {
    const fs::path dat = folder / name;
    const fs::path exe = folder / (name.substr(0, name.size() - 4) + ".exe");
    std::error_code ec;
    const bool has_dat = fs::exists(fs::symlink_status(dat, ec));
    const bool has_exe = fs::exists(fs::symlink_status(exe, ec));
    if (has_exe && !has_dat) return exe;
    if (has_exe) fs::remove(exe, ec);
    return dat;
  }
  if (const auto found = files.HostPath(name)) return *found;
  return folder / name;
}

enum class Verdict { kSame, kMissing, kChanged };

// Whether the copy needs writing, and why. A program must also still be
// one that runs.
Verdict Compare(const fs::path& copy, const std::string& installed, const std::string& name,
                bool runs) {
  const vpc::host::PathLook look = vpc::host::LookAt(copy.string());
  if (look.kind == vpc::host::PathKind::kAbsent) return Verdict::kMissing;
  if (runs && access(copy.c_str(), X_OK) != 0) return Verdict::kChanged;
  const std::optional<std::string> bytes =
      look.kind == vpc::host::PathKind::kFile ? ReadWhole(copy) : std::nullopt;
  if (!bytes) return Verdict::kChanged;
  // setup writes the user's choice of sound card in the configuration's
  // own size: that one is theirs to keep.
  if (name == kConfigName && bytes->size() == installed.size()) return Verdict::kSame;
  return *bytes == installed ? Verdict::kSame : Verdict::kChanged;
}

bool BringIn(const fs::path& from, const fs::path& folder, bool quiet) {
  const std::string name = from.filename().string();
  const std::optional<std::string> installed = ReadWhole(from);
  if (!installed) {
    std::fprintf(stderr, "quimbo: cannot read the installed %s\n",
                 vpc::QuotedPath(from.string()).c_str());
    return false;
  }
  const fs::path copy = CopyOf(folder, name);
  struct stat st;
  const bool runs = stat(from.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
  const Verdict verdict = Compare(copy, *installed, name, runs);
  if (verdict == Verdict::kSame) return true;
  // The copy's names are the launcher's own: whatever stands at one that
  // is not a plain file is refused, never written through. A program is
  // made one that runs before a byte is in it.
  std::string why;
  vpc::host::NewFile file;
  bool ok = file.Open(copy.string(), vpc::host::AtName::kOwnName, &why);
  if (ok && runs && fchmod(file.fd(), 0755) != 0) {
    why = "cannot make " + vpc::QuotedPath(copy.string()) + " a program: " + std::strerror(errno);
    ok = false;
  }
  ok = ok && file.Write(installed->data(), installed->size(), &why) && file.Commit(&why);
  if (!ok) {
    std::fprintf(stderr, "quimbo: %s\n", why.c_str());
    return false;
  }
  if (!quiet) {
    std::fprintf(stderr, "quimbo: %s %s from the installed demo\n",
                 verdict == Verdict::kMissing ? "put back" : "renewed",
                 vpc::Quoted(copy.filename().string()).c_str());
  }
  return true;
}

std::vector<fs::path> InstalledFiles(const InstalledDemo& installed, std::string* why) {
  std::vector<fs::path> files;
  for (const fs::path& folder : {installed.programs, installed.data}) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    if (ec) {
      *why = "cannot read the installed demo in " + vpc::QuotedPath(folder.string()) + ": " +
             ec.message();
      return {};
    }
  }
  return files;
}

}  // namespace

std::optional<InstalledDemo> FindInstalledDemo(const fs::path& launcher_folder) {
  InstalledDemo installed{(launcher_folder / kInstalledPrograms).lexically_normal(),
                          (launcher_folder / kInstalledData).lexically_normal()};
  std::error_code ec;
  if (!fs::is_directory(installed.programs, ec) || !fs::is_directory(installed.data, ec))
    return std::nullopt;
  return installed;
}

fs::path UserDemoFolder(const char* xdg_data_home, const char* home, std::string* why) {
  if (xdg_data_home && fs::path(xdg_data_home).is_absolute())
    return fs::path(xdg_data_home) / kUserFolderName;
  if (home && fs::path(home).is_absolute())
    return fs::path(home) / ".local/share" / kUserFolderName;
  *why = "neither XDG_DATA_HOME nor HOME names a folder for the demo";
  return {};
}

bool MendUserDemoFolder(const InstalledDemo& installed, const fs::path& folder) {
  std::error_code ec;
  const bool first = !fs::exists(folder, ec);
  // The data folder above it is the user's private place, as the XDG rules
  // ask of a folder made for them.
  const mode_t mask = umask(077);
  fs::create_directories(folder, ec);
  umask(mask);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot make the demo folder %s: %s\n",
                 vpc::QuotedPath(folder.string()).c_str(), ec.message().c_str());
    return false;
  }
  std::string why;
  const std::vector<fs::path> files = InstalledFiles(installed, &why);
  if (files.empty()) {
    std::fprintf(stderr, "quimbo: %s\n", why.empty() ? "the installed demo is empty" : why.c_str());
    return false;
  }
  const int lock = LockDemoFolder(folder);
  if (lock < 0) return false;
  bool ok = true;
  for (const fs::path& file : files) ok = BringIn(file, folder, first) && ok;
  close(lock);
  if (first && ok)
    std::fprintf(stderr, "quimbo: the show plays from its own copy in %s\n",
                 vpc::QuotedPath(folder.string()).c_str());
  return ok;
}

}  // namespace qw
