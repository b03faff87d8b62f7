/*
 * Maps DOS file names onto one host directory and keeps the open files in a fixed table of slots.
 * A name is first checked and lowercased, then matched against the directory listing, and an
 * existing file is reached by the spelling found there. Calls on an open file first turn the
 * handle into a slot, and an empty or out-of-range slot gives an invalid-handle error.
 */
#include "vpc/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vpc/runtime_support.h"

namespace vpc {
namespace {

bool ValidNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::strchr("_-!#$%&'()@^{}~", c) != nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string DosErrorText(int error) {
  switch (error) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "invalid handle";
    case kDosReadFault: return "read fault";
    default: return "DOS error " + std::to_string(error);
  }
}

DosFiles::DosFiles(std::string host_directory)
    : directory_(std::move(host_directory)), handles_(kMaxHandles, nullptr) {
  if (directory_.empty()) directory_ = ".";
}

DosFiles::~DosFiles() {
  for (std::FILE* f : handles_) {
    if (f) std::fclose(f);
  }
}

// Only the full root prefix is stripped: "C:\Name.Ext" becomes "name.ext", while "C:NAME" keeps
// its colon and fails the character check.
std::optional<std::string> DosFiles::Normalize(const std::string& name) const {
  std::string n = name;
  if (n.size() >= 3 && (n[0] == 'C' || n[0] == 'c') && n[1] == ':' &&
      n[2] == '\\') {
    n = n.substr(3);
  }
  // An 8.3 name: up to eight characters, optionally a dot and up to three.
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  // The empty-base test also turns away "." and "..".
  if (base.empty() || base.size() > 8 || ext.size() > 3 ||
      ext.find('.') != std::string::npos) {
    return std::nullopt;
  }
  // Slashes, backslashes and colons fail here, so a name cannot lead into another folder or drive.
  for (char c : base + ext) {
    if (!ValidNameChar(c)) return std::nullopt;
  }
  return Lower(n);
}

std::optional<std::string> DosFiles::FindEntry(const std::string& normalized) const {
  DIR* dir = opendir(directory_.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> hits;
  while (dirent* e = readdir(dir)) {
    if (Lower(e->d_name) == normalized) hits.push_back(e->d_name);
  }
  closedir(dir);
  if (hits.empty()) return std::nullopt;
  // Host names that differ only in case all match; sorting makes the choice independent of listing
  // order, so README.TXT wins over readme.txt.
  std::sort(hits.begin(), hits.end());
  const std::string path = directory_ + "/" + hits.front();
  struct stat st;
  // A directory bearing the name counts as not found.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

std::optional<std::string> DosFiles::HostPath(const std::string& name) const {
  const auto n = Normalize(name);
  if (!n) return std::nullopt;
  return FindEntry(*n);
}

bool DosFiles::Exists(const std::string& name) const {
  return HostPath(name).has_value();
}

// Null means not open or out of range; with 15 slots, handles 5 to 19 are in range.
std::FILE* DosFiles::FileOf(int handle) const {
  const int slot = handle - kFirstHandle;
  if (slot < 0 || slot >= kMaxHandles) return nullptr;
  return handles_[static_cast<size_t>(slot)];
}

int DosFiles::Open(const std::string& name, int* handle) {
  const auto n = Normalize(name);
  if (!n) return kDosPathNotFound;
  const auto path = FindEntry(*n);
  if (!path) return kDosFileNotFound;
  // The lowest free slot is taken, so closed handle numbers are reused. Checking before fopen
  // means a full table leaves no stream behind.
  auto slot = std::find(handles_.begin(), handles_.end(), nullptr);
  if (slot == handles_.end()) return kDosTooManyOpenFiles;
  std::FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return kDosAccessDenied;
  *slot = f;
  *handle = static_cast<int>(slot - handles_.begin()) + kFirstHandle;
  return kDosOk;
}

int DosFiles::Read(int handle, void* buffer, uint32_t count, uint32_t* done) {
  std::FILE* f = FileOf(handle);
  if (!f) return kDosInvalidHandle;
  const size_t got = std::fread(buffer, 1, count, f);
  *done = static_cast<uint32_t>(got);
  // A short count without a stream error is the end of the file and still succeeds; the caller
  // sees it in done.
  if (got < count && std::ferror(f)) return kDosReadFault;
  return kDosOk;
}

int DosFiles::Seek(int handle, uint32_t position) {
  std::FILE* f = FileOf(handle);
  if (!f) return kDosInvalidHandle;
  // A position past the end is accepted, and the next read then yields 0 bytes.
  if (std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return kDosReadFault;
  return kDosOk;
}

int DosFiles::Size(int handle, uint32_t* size) {
  std::FILE* f = FileOf(handle);
  if (!f) return kDosInvalidHandle;
  struct stat st;
  // Asking the host for the size leaves the read position alone; the result is capped at
  // 0x7FFFFFFF.
  if (fstat(fileno(f), &st) != 0) return kDosReadFault;
  *size = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
  return kDosOk;
}

int DosFiles::Close(int handle) {
  const int slot = handle - kFirstHandle;
  if (!FileOf(handle)) return kDosInvalidHandle;
  std::fclose(handles_[static_cast<size_t>(slot)]);
  // Emptying the slot frees the number for Open and makes a second Close fail instead of closing
  // the stream twice.
  handles_[static_cast<size_t>(slot)] = nullptr;
  return kDosOk;
}

int DosFiles::Rename(const std::string& from, const std::string& to) {
  const auto source_name = Normalize(from);
  const auto target_name = Normalize(to);
  if (!source_name || !target_name) return kDosPathNotFound;
  const auto source = FindEntry(*source_name);
  if (!source) return kDosFileNotFound;
  // DOS refuses to rename onto an existing name; the check and the rename
  // use the host's no-replace rename so nothing is lost even when another
  // process creates the target in between.
  if (FindEntry(*target_name)) return kDosAccessDenied;
  // The new name is created in lower case, whatever spelling the caller used.
  const std::string target = directory_ + "/" + *target_name;
#ifdef __EMSCRIPTEN__
  // The browser's in-memory folder belongs to this program alone, and its
  // C library has no no-replace rename.
  if (std::rename(source->c_str(), target.c_str()) != 0) return kDosAccessDenied;
#else
  if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) != 0) {
    return kDosAccessDenied;
  }
#endif
  return kDosOk;
}

}  // namespace vpc
