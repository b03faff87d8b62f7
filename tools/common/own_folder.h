// Where a tool's own program file lies: quimbo and setup work in the demo
// folder they were staged in, wherever the user started them from.
#pragma once

#include <filesystem>

namespace qw {

// The folder of the running program, as a whole path; from `argv0` when
// /proc cannot say.
std::filesystem::path OwnFolder(const char* argv0);

}  // namespace qw
