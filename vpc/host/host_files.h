// The virtual PC's own files on the host (the machine state, the window's
// place, the recordings): what a path names, and replacing a file whole.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vpc::host {

enum class PathKind {
  kAbsent,   // nothing there (a symlink to nothing included): it can be created
  kFile,     // a regular file
  kFolder,
  kDevice,   // a character or block device
  kFifo,
  kSocket,
  kUnreachable,  // the lookup itself failed: see `error`
};

struct PathLook {
  PathKind kind = PathKind::kAbsent;
  // The path with every symlink followed: what is read, written or created.
  std::string target;
  int error = 0;  // errno of a failed lookup (kUnreachable)
  bool through_link = false;  // `target` was reached through a symlink
};

// Follows symlinks one by one, so that a symlink to nothing still tells
// where its target would be.
PathLook LookAt(const std::string& path);

// "a folder", "a device", ...: what a message says a path is.
const char* KindName(PathKind kind);

// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// What may stand at the name a new file is written to.
enum class AtName {
  // A name the user gave: a symlink to a regular file is followed and stays
  // a link; a regular file or nothing is replaced; a symlink to nothing,
  // a folder, a device, a FIFO or a socket is refused.
  kUsersName,
  // A name the program makes in a folder (a dump, a frame): a regular file
  // or nothing is replaced; anything else, a symlink included, is refused.
  kOwnName,
  // A name the program takes only while it is free (a screenshot): Commit
  // fails with `Taken()` when anything at all stands there by then.
  kFreeName,
  // No name of its own: a scratch file beside `path`, under a fresh name,
  // removed when dropped.
  kScratch,
};

// The one door every file the virtual PC and its launcher write goes
// through. The file is created beside its target under a fresh name
// (O_CREAT|O_EXCL|O_NOFOLLOW, so nothing that stood there is written
// through), checked to be a regular file once open, and renamed over the
// target only when it is whole: a reader never sees half a file, a failed
// write leaves the old one, and a hard link at the name is parted from it
// rather than written through.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();  // drops the file unless it was committed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // False with `why` (naming the path) when `at` forbids what stands at
  // `path`, or the fresh file cannot be made.
  bool Open(const std::string& path, AtName at, std::string* why);
  // Opened as what a scratch file is: `suffix` ends its fresh name.
  bool OpenScratch(const std::string& path, const std::string& suffix, std::string* why);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // A stdio stream on the file, made on first use and owned here.
  FILE* Stream();
  // Whole writes, or false with `why`; later writes fail too.
  bool Write(const void* bytes, size_t size, std::string* why);
  // The fresh file's own name (what a scratch file is known by).
  const std::string& FreshName() const { return fresh_; }
  // Where it goes (the link's target for a user's symlink).
  const std::string& Target() const { return target_; }

  // Flushes, closes and renames over the target. False with `why` when
  // anything of it failed; then the fresh file is gone and the target
  // untouched.
  bool Commit(std::string* why);
  // Renames over the target now and goes on writing the same file, for a
  // file whose lines must outlive a killed program (the trace). Close
  // then only flushes and closes.
  bool CommitNow(std::string* why);
  bool Close(std::string* why);
  // kFreeName: Commit failed because something stood at the name.
  bool Taken() const { return taken_; }
  // Removes the fresh file (if not committed) and closes.
  void Drop();

 private:
  bool MakeFresh(const std::string& beside, const std::string& suffix, std::string* why);
  bool Flush(std::string* why);
  bool Place(std::string* why);

  AtName at_ = AtName::kOwnName;
  int fd_ = -1;
  FILE* stream_ = nullptr;
  std::string fresh_, target_;
  std::string shown_;  // what messages call it: the name it was opened by
  bool placed_ = false;  // renamed over the target
  bool failed_ = false;
  bool taken_ = false;
  mode_t keep_mode_ = 0;  // the replaced file's mode, 0 for a new file
};

// Replaces the file at `path` with `bytes` through the door. On any
// failure the old file is left as it was and `why` says what went wrong.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why,
                 AtName at = AtName::kUsersName);

// A write past the file size limit (`ulimit -f`) fails as on a full disk,
// so the door says in words which file could not be written, instead of
// SIGXFSZ killing the process with the fresh file left behind. Programs
// started from here on inherit it (ffmpeg then says "File too large" too).
void FailWritesPastTheSizeLimit();

// Whether a capture setting names a video file; anything else names a folder.
bool CaptureIsVideoFile(const std::string& capture);

}  // namespace vpc::host
