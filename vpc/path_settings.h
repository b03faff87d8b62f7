// The path settings (VPC_STATE, VPC_WINDOW, VPC_TRACE, VPC_DUMP_DIR,
// VPC_CAPTURE, VPC_SHOT_DIR) checked against the host's files before the
// virtual PC starts, so that a run never blocks on a FIFO, never replaces a
// device and never plays to its end recording nothing.
#pragma once

#include <string>

#include "vpc/settings.h"

namespace vpc {

// True when every path the settings give can be used as the program will
// use it: a file is absent or a regular file, a folder absent or a folder,
// what is written can be written, what is created can be created in a
// folder that exists (no chain of folders is made). Otherwise false with
// one line in `error` naming the setting and why. Changes nothing.
bool CheckPathSettings(const Settings& settings, const std::string& program,
                       std::string* error);

}  // namespace vpc
