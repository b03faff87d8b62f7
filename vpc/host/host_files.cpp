/*
 * Resolves what a path leads to and writes files so that a name changes hands only once the new
 * contents are ready. A NewFile goes through Open, which judges the name and creates a fresh file
 * beside it, then writes to a descriptor or a stdio stream, then Commit, which flushes, closes and
 * places. The members fd_, stream_, fresh_ and placed_ carry the state between these steps, and
 * Drop reads them to decide what to close and whether the fresh file must go. A failed write sets
 * failed_, which makes the later Flush fail too, so a damaged file is not placed by Commit.
 */
#include "vpc/host/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "vpc/host/quoted.h"

namespace vpc::host {
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

// The caller must rule out symlinks first: whatever matches none of the tests, a link included,
// would come out as a device.
PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kFile;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISFIFO(mode)) return PathKind::kFifo;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  return PathKind::kDevice;  // character and block devices
}

// write may take only part of the bytes, so the loop goes on from where it stopped: 10 bytes of
// which 4 were taken continue at offset 4. A signal before anything was written only repeats the
// call.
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

// Works on the text alone: "a/b" gives "a", "/x" gives "/" rather than an empty string, and "x"
// gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

PathLook LookAt(const std::string& path) {
  PathLook look;
  look.target = path;
  // The counter holds the links already followed, so 40 are followed and a 41st ends in ELOOP;
  // this is also what stops a ring of links.
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(look.target.c_str(), &st) != 0) {
      // Only ENOENT means the name is free. Other errors, such as a folder that may not be
      // searched, say nothing about what is there and must not pass for absent.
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
    // One byte more than the link's stated length, so that a result filling the buffer shows the
    // link may have been cut off. Some links, such as those in /proc, state a length of 0 and get
    // 256 bytes.
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(look.target.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
      look.kind = PathKind::kUnreachable;
      look.error = n < 0 ? errno : ENAMETOOLONG;
      return look;
    }
    const std::string link(buffer.data(), static_cast<size_t>(n));
    // A relative link counts from the folder that holds it, not from the working directory: "/a/b"
    // pointing to "c" leads to "/a/c".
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

namespace {

std::string Said(const std::string& path) { return QuotedPath(path); }

// Takes the errno value as an argument, so that building the message cannot change it.
std::string FailedTo(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + Said(path) + ": " + std::strerror(error);
}

// A few letters nobody else is likely to pick at once; O_EXCL makes sure.
std::string FreshLetters() {
  // Sets apart two calls made by one process within the same clock tick.
  static uint64_t count = 0;
  uint64_t mix = (static_cast<uint64_t>(getpid()) << 32) ^
                 static_cast<uint64_t>(
                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (++count * 0x9E3779B97F4A7C15ull);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (int i = 0; i < 6; ++i) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a multiply-and-add sequence repeat after short periods, so the letter
    // is drawn from the higher ones.
    letters.push_back(kLetters[(mix >> 33) % 36]);
  }
  return letters;
}

}  // namespace

NewFile::~NewFile() { Drop(); }

// Beside "a/log" with suffix ".new" the name becomes something like "a/log.k3x9qz.new". It lies in
// the target's folder because rename and link do not cross file systems. Only a name already taken
// is tried again. fd_ and fresh_ are set on success alone, so the failures in between must clean
// up by themselves.
bool NewFile::MakeFresh(const std::string& beside, const std::string& suffix,
                        std::string* why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = beside + "." + FreshLetters() + suffix;
    const int fd = open(name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *why = FailedTo("cannot write", shown_, errno);
      return false;
    }
    struct stat made;
    if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
      close(fd);
      *why = "cannot write " + Said(shown_) + ": " + Said(name) + " is not a regular file";
      return false;
    }
    // Blocking from here on: the file is a regular one of our own.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // fchmod is not cut by the umask as the mode given to open is. keep_mode_ still holds the file
    // type bits, so even an old file with permissions 0000 is not mistaken for no old file.
    if (keep_mode_ != 0 && fchmod(fd, keep_mode_ & 07777) != 0) {
      *why = FailedTo("cannot write", shown_, errno);
      close(fd);
      unlink(name.c_str());
      return false;
    }
    fd_ = fd;
    fresh_ = name;
    return true;
  }
  *why = "cannot write " + Said(shown_) + ": no fresh name beside it";
  return false;
}

bool NewFile::Open(const std::string& path, AtName at, std::string* why) {
  // Must come before the flags are reset, since it reads placed_ to tell whether the previous
  // fresh file is still to be removed.
  Drop();
  at_ = at;
  keep_mode_ = 0;
  placed_ = failed_ = taken_ = false;
  target_ = shown_ = path;
  if (at == AtName::kScratch) return MakeFresh(path, "", why);
  if (at == AtName::kUsersName) {
    const PathLook look = LookAt(path);
    if (look.kind == PathKind::kUnreachable) {
      *why = FailedTo("cannot reach", path, look.error);
      return false;
    }
    if (look.kind == PathKind::kAbsent && look.through_link) {
      *why = "will not write " + Said(path) + ": it is a symlink to nothing";
      return false;
    }
    if (look.kind != PathKind::kFile && look.kind != PathKind::kAbsent) {
      *why = "will not write " + Said(path) + ": it is " + KindName(look.kind);
      return false;
    }
    // Renaming onto the link's end replaces the file there and leaves the user's link standing.
    target_ = look.target;
  } else {
    struct stat st;
    // lstat looks at the name itself, so a symlink is seen as one and refused.
    if (lstat(path.c_str(), &st) == 0) {
      // An early answer only: the name may still be taken before the commit, and the link call in
      // Place settles it.
      if (at == AtName::kFreeName) {
        taken_ = true;
        *why = "will not write " + Said(path) + ": something is there";
        return false;
      }
      if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        *why = "will not write " + Said(path) + ": it is " +
               (S_ISLNK(st.st_mode) ? "a symlink" : KindName(KindOf(st.st_mode)));
        return false;
      }
    } else if (errno != ENOENT) {
      *why = FailedTo("cannot reach", path, errno);
      return false;
    }
  }
  // The new file keeps the old one's permissions (set before anything is
  // written into it); a new one gets the usual ones.
  struct stat old;
  if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) keep_mode_ = old.st_mode;
  return MakeFresh(target_, ".new", why);
}

bool NewFile::OpenScratch(const std::string& path, const std::string& suffix, std::string* why) {
  Drop();
  at_ = AtName::kScratch;
  keep_mode_ = 0;
  placed_ = failed_ = taken_ = false;
  // Target() is therefore empty for a file opened this way, while Open with kScratch leaves the
  // path in it.
  target_.clear();
  shown_ = path;
  return MakeFresh(path, suffix, why);
}

FILE* NewFile::Stream() {
  // From here on the stream owns the descriptor, and closing the stream closes fd_ as well; Flush
  // and Drop therefore close one or the other, not both. Mode "w" truncates nothing in fdopen.
  if (!stream_ && fd_ >= 0) stream_ = fdopen(fd_, "w");
  return stream_;
}

bool NewFile::Write(const void* bytes, size_t size, std::string* why) {
  if (fd_ < 0 || failed_) {
    *why = "cannot write " + Said(shown_);
    return false;
  }
  // Once a stream exists, writes go through it to stay in order with what it has buffered. Success
  // may then mean only that the bytes are buffered; a full disk can show up as late as Flush.
  if (stream_) {
    if (std::fwrite(bytes, 1, size, stream_) == size) return true;
    failed_ = true;
    *why = FailedTo("cannot write", shown_, errno);
    return false;
  }
  if (WriteAll(fd_, std::string(static_cast<const char*>(bytes), size))) return true;
  failed_ = true;
  *why = FailedTo("cannot write", shown_, errno);
  return false;
}

bool NewFile::Flush(std::string* why) {
  const std::string& name = shown_;
  int error = 0;
  if (stream_) {
    // ferror also catches failed writes that a caller made directly on Stream(), which failed_
    // knows nothing of.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) error = errno ? errno : EIO;
    // Closes even after a failed flush, so nothing leaks, and keeps the first error as the one to
    // report.
    if (std::fclose(stream_) != 0 && error == 0) error = errno;
    stream_ = nullptr;
  } else if (fd_ >= 0) {
    if (close(fd_) != 0) error = errno;
  }
  fd_ = -1;
  if (failed_ && error == 0) error = EIO;
  if (error != 0) {
    *why = FailedTo("cannot write", name, error);
    return false;
  }
  return true;
}

bool NewFile::Place(std::string* why) {
  // Being placed already counts as success, which lets Commit follow CommitNow without a second
  // rename.
  if (at_ == AtName::kScratch || placed_) return true;
  if (at_ == AtName::kFreeName) {
    // A link fails when anything stands at the name, and never follows it.
    if (link(fresh_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      taken_ = error == EEXIST;
      *why = FailedTo("cannot write", shown_, error);
      return false;
    }
    // The file now has two names, the target and the fresh one; the fresh one goes.
    unlink(fresh_.c_str());
  } else if (rename(fresh_.c_str(), target_.c_str()) != 0) {
    *why = FailedTo("cannot replace", shown_, errno);
    return false;
  }
  placed_ = true;
  return true;
}

bool NewFile::Commit(std::string* why) {
  if (fd_ < 0 && !placed_) {
    *why = "cannot write " + Said(shown_) + ": not open";
    return false;
  }
  // Flushing comes first because a late write error must be known before the old file is replaced.
  if (!Flush(why) || !Place(why)) {
    Drop();
    return false;
  }
  return true;
}

// Flushes the stream without closing it. The descriptor refers to the file and not to its name, so
// writing goes on undisturbed after the rename.
bool NewFile::CommitNow(std::string* why) {
  if (fd_ < 0) {
    *why = "cannot write " + Said(shown_) + ": not open";
    return false;
  }
  if (stream_ && std::fflush(stream_) != 0) {
    *why = FailedTo("cannot write", shown_, errno);
    Drop();
    return false;
  }
  if (!Place(why)) {
    Drop();
    return false;
  }
  return true;
}

bool NewFile::Close(std::string* why) {
  if (fd_ < 0) return !failed_;
  // A named file not yet in place is committed by closing it. A scratch file is only flushed and
  // closed, and stays on disk until Drop.
  if (!placed_ && at_ != AtName::kScratch) return Commit(why);
  return Flush(why);
}

void NewFile::Drop() {
  if (stream_) std::fclose(stream_);
  else if (fd_ >= 0) close(fd_);
  stream_ = nullptr;
  fd_ = -1;
  if (!fresh_.empty() && !placed_) unlink(fresh_.c_str());
  // With the name forgotten, a second Drop, such as the destructor's, has nothing left to remove.
  fresh_.clear();
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why,
                 AtName at) {
  NewFile file;
  // When Open or Write fails, the chain stops there and the destructor of `file` removes the fresh
  // file.
  return file.Open(path, at, why) && file.Write(bytes.data(), bytes.size(), why) &&
         file.Commit(why);
}

void FailWritesPastTheSizeLimit() {
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
}

bool CaptureIsVideoFile(const std::string& capture) {
  const std::filesystem::path file(capture);
  // A path ending in a slash has no file name, so "clips.mp4/" is a folder. A bare ".mp4" is one
  // too, since its leading dot starts no extension, and so is "out.MP4", as case counts.
  if (file.stem().empty()) return false;
  for (const char* video : {".mp4", ".mkv", ".webm"}) {
    if (file.extension() == video) return true;
  }
  return false;
}

}  // namespace vpc::host
