// The kinds of thing a path can name, made on demand in a test's own
// folder, for tables of what a program does when a setting or a file it
// writes names each of them; and a listing of a folder to show that a
// refusal touched nothing.
#pragma once

#include <filesystem>
#include <string>

namespace qw::testing {

enum class PathThing {
  kAbsent,
  kFile,
  kFolder,
  kLinkToFile,
  kLinkToFolder,
  kDanglingLink,
  kHardLink,  // a second name of `work`/target
  kDevice,
  kFifo,
  kSocket,
  kInUnwritableFolder,
  kUnwritableFolder,
  kInMissingFolder,
};

// "regular file", "dangling symlink", "FIFO", ...
const char* PathThingName(PathThing thing);

// Makes `thing` called `name` in `work` (`name` may hold folders, made as
// needed) and returns the path to name it
// by, or "" when this machine does not let the test make it (a device
// without the right, a socket path too long). The links point at the
// file `work`/target, which holds `contents` (written anew on every
// call), and at the folder `work`/place; both are open to everyone, so
// that a test dropped to another user can write them. A file made here
// holds `contents` too.
std::string MakePathThing(PathThing thing, const std::filesystem::path& work,
                          const std::string& name = "given", const std::string& contents = "old\n");

// What a folder holds, as a person listing it would see it: one sorted
// line per entry with its name relative to `folder`, its kind, a link's
// target and a file's contents.
std::string FolderListing(const std::filesystem::path& folder);

}  // namespace qw::testing
