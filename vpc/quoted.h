// Quoted and QuotedPath live with the host, whose own messages need them;
// this name stays for the layers above.
#pragma once

#include "vpc/host/quoted.h"
