#include "vpc/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vpc::host {
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kFile;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISFIFO(mode)) return PathKind::kFifo;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  return PathKind::kDevice;  // character and block devices
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

PathLook LookAt(const std::string& path) {
  PathLook look;
  look.target = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(look.target.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        look.kind = PathKind::kAbsent;
      } else {
        look.kind = PathKind::kUnreachable;
        look.error = errno;
      }
      return look;
    }
    if (!S_ISLNK(st.st_mode)) {
      look.kind = KindOf(st.st_mode);
      return look;
    }
    if (links == kMostLinks) {
      look.kind = PathKind::kUnreachable;
      look.error = ELOOP;
      return look;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(look.target.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
      look.kind = PathKind::kUnreachable;
      look.error = n < 0 ? errno : ENAMETOOLONG;
      return look;
    }
    const std::string link(buffer.data(), static_cast<size_t>(n));
    look.target = link[0] == '/' ? link : FolderOf(look.target) + "/" + link;
    look.through_link = true;
  }
}

const char* KindName(PathKind kind) {
  switch (kind) {
    case PathKind::kAbsent: return "nothing";
    case PathKind::kFile: return "a file";
    case PathKind::kFolder: return "a folder";
    case PathKind::kDevice: return "a device";
    case PathKind::kFifo: return "a FIFO";
    case PathKind::kSocket: return "a socket";
    case PathKind::kUnreachable: break;
  }
  return "out of reach";
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why) {
  const PathLook look = LookAt(path);
  if (look.kind == PathKind::kUnreachable) {
    *why = "cannot reach " + path + ": " + std::strerror(look.error);
    return false;
  }
  if (look.kind != PathKind::kFile && look.kind != PathKind::kAbsent) {
    *why = "will not replace " + path + ": it is " + KindName(look.kind);
    return false;
  }
  // A temporary name left by a run that was killed is taken over, but only
  // as a regular file: never through a link, never a FIFO that would block.
  const std::string temp = look.target + ".tmp";
  struct stat left;
  if (lstat(temp.c_str(), &left) == 0 && !S_ISREG(left.st_mode)) {
    *why = "cannot write " + temp + ": it is not a regular file";
    return false;
  }
  const int fd = open(temp.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = "cannot write " + temp + ": " + std::strerror(errno);
    return false;
  }
  struct stat made;
  if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
    close(fd);
    *why = "cannot write " + temp + ": it is not a regular file";
    return false;
  }
  // The new file keeps the old one's permissions (set before anything is
  // written into it); a new one gets the usual ones.
  struct stat old;
  bool ok = true;
  if (look.kind == PathKind::kFile && stat(look.target.c_str(), &old) == 0)
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    *why = "cannot write " + temp + ": " + std::strerror(error);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), look.target.c_str()) != 0) {
    *why = "cannot replace " + look.target + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool CaptureIsVideoFile(const std::string& capture) {
  const std::filesystem::path file(capture);
  if (file.stem().empty()) return false;
  for (const char* video : {".mp4", ".mkv", ".webm"}) {
    if (file.extension() == video) return true;
  }
  return false;
}

}  // namespace vpc::host
