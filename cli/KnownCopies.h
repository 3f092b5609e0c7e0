#pragma once

#include "cli/CliCommand.h"
#include "cli/CliOutput.h"

#include <functional>

class LanLayer;

// tovalen-cli known and forget: the copies this command trusts, seen and dropped without the network.
// Both give the exit status.
namespace KnownCopies {

int list(const LanLayer &lan, const CliOutput &output);
int forget(LanLayer &lan, const CliCommand &command, const CliOutput &output);

} // namespace KnownCopies
