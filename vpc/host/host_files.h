// The virtual PC's own files on the host (the machine state, the window's
// place, the recordings): what a path names, and replacing a file whole.
#pragma once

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

// Replaces the file at `path` with `bytes`. A symlink is followed: the new
// file is written beside its target and renamed over it, so that the link
// stays a link and a reader never sees half a file. Only a regular file or
// nothing is replaced. On any failure the old file is left as it was and
// `why` says what went wrong.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why);

// Whether a capture setting names a video file; anything else names a folder.
bool CaptureIsVideoFile(const std::string& capture);

}  // namespace vpc::host
