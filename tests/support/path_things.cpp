/*
 * Puts one entry of a requested kind into a test's work folder, and renders a folder's state as
 * sorted text for comparison. MakePathThing first lays down a target file and a place folder, then
 * adds the entry or hands back a path under a locked or missing folder. Filesystem calls without
 * an error code throw on failure, while a refused device, FIFO or socket gives an empty string.
 */
#include "tests/support/path_things.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace qw::testing {

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool MakeSocket(const fs::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The strict bound leaves a byte for the terminating zero that strcpy writes: with the 108 bytes
  // Linux gives sun_path, 107 characters fit and 108 are refused.
  if (p.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, p.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // Closing the descriptor leaves the bound name in the folder, so the path still names a socket.
  close(fd);
  return bound;
}

}  // namespace

const char* PathThingName(PathThing t) {
  switch (t) {
    case PathThing::kAbsent: return "absent";
    case PathThing::kFile: return "regular file";
    case PathThing::kFolder: return "folder";
    case PathThing::kLinkToFile: return "symlink to a file";
    case PathThing::kLinkToFolder: return "symlink to a folder";
    case PathThing::kDanglingLink: return "dangling symlink";
    case PathThing::kHardLink: return "hard link to a file";
    case PathThing::kDevice: return "device";
    case PathThing::kFifo: return "FIFO";
    case PathThing::kSocket: return "socket";
    case PathThing::kInUnwritableFolder: return "in an unwritable folder";
    case PathThing::kUnwritableFolder: return "unwritable folder";
    case PathThing::kInMissingFolder: return "in a missing folder";
  }
  return "?";
}

std::string MakePathThing(PathThing thing, const fs::path& work, const std::string& name,
                          const std::string& contents) {
  const fs::path p = work / name;
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // a copy below reads them.
  std::ofstream(work / "target", std::ios::binary | std::ios::trunc) << contents;
  // Set outright because the umask trims a new file's mode, for example 0666 to 0644 under 022.
  fs::permissions(work / "target", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::group_write |
                                       fs::perms::others_read | fs::perms::others_write);
  fs::create_directory(work / "place");
  fs::permissions(work / "place", fs::perms::all);
  switch (thing) {
    case PathThing::kAbsent: break;
    case PathThing::kFile:
      fs::copy_file(work / "target", p);
      fs::permissions(p, fs::status(work / "target").permissions());
      break;
    case PathThing::kFolder:
      fs::create_directory(p);
      fs::permissions(p, fs::perms::all);
      break;
    case PathThing::kLinkToFile: fs::create_symlink("target", p); break;
    case PathThing::kLinkToFolder: fs::create_symlink("place", p); break;
    case PathThing::kDanglingLink: fs::create_symlink("nowhere", p); break;
    // Both names share one inode, so a write through either shows in both, and so does the mode
    // set above.
    case PathThing::kHardLink: fs::create_hard_link(work / "target", p); break;
    case PathThing::kDevice:
      // A node of our own, in our own folder, as /dev/null is made.
      if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return "";
      break;
    case PathThing::kFifo:
      if (mkfifo(p.c_str(), 0666) != 0) return "";
      break;
    case PathThing::kSocket:
      if (!MakeSocket(p)) return "";
      break;
    // Nothing is made at the returned path; creating it is what meets the folder's mode 0555.
    case PathThing::kInUnwritableFolder:
      fs::create_directory(work / "locked");
      fs::permissions(work / "locked", kReadOnlyFolder);
      return (work / "locked" / name).string();
    case PathThing::kUnwritableFolder:
      fs::create_directory(p);
      fs::permissions(p, kReadOnlyFolder);
      break;
    case PathThing::kInMissingFolder: return (work / "missing" / name).string();
  }
  return p.string();
}

std::string FolderListing(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  // With the error code a missing folder gives an empty listing instead of an exception. Links to
  // folders are listed but not entered.
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::end(it);
       it.increment(ec)) {
    const fs::path& p = it->path();
    std::string line = fs::relative(p, folder).string() + " ";
    // The link itself is examined, since following a dangling one would report nothing there.
    // Contents are read only for regular files: opening a FIFO would block until a writer came.
    switch (fs::symlink_status(p).type()) {
      case fs::file_type::symlink: line += "-> " + fs::read_symlink(p).string(); break;
      case fs::file_type::regular: line += "file " + Contents(p); break;
      case fs::file_type::directory: line += "folder"; break;
      case fs::file_type::character: line += "device"; break;
      case fs::file_type::fifo: line += "fifo"; break;
      case fs::file_type::socket: line += "socket"; break;
      default: line += "other"; break;
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

}  // namespace qw::testing
