// DOS files of the current directory. Names are matched without regard to
// letter case, as DOS does; the current directory is the root of drive C,
// so "C:\NAME.EXT" and "name.ext" are the same file. Anything that would
// reach outside that one folder (other folders, other drives, devices) is
// refused as "path not found", so a program can only touch its own folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vpc {

// DOS error numbers, which the run-time also uses as exit codes.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosReadFault = 30,
};

class DosFiles {
 public:
  explicit DosFiles(std::string host_directory);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Each returns kDosOk or a DOS error number.
  int Open(const std::string& name, int* handle);          // read only
  int Read(int handle, void* buffer, uint32_t count, uint32_t* done);
  int Seek(int handle, uint32_t position);
  int Size(int handle, uint32_t* size);
  int Close(int handle);
  int Rename(const std::string& from, const std::string& to);
  bool Exists(const std::string& name) const;

  // The host path of a DOS name, when the file exists.
  std::optional<std::string> HostPath(const std::string& name) const;
  const std::string& host_directory() const { return directory_; }

 private:
  static constexpr int kMaxHandles = 15;
  // DOS handles 0-4 are the standard devices; files start at 5.
  static constexpr int kFirstHandle = 5;
  std::optional<std::string> Normalize(const std::string& name) const;
  std::optional<std::string> FindEntry(const std::string& normalized) const;
  std::FILE* FileOf(int handle) const;

  std::string directory_;
  std::vector<std::FILE*> handles_;
};

}  // namespace vpc
