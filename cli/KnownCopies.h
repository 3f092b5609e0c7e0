#pragma once

#include "cli/CliCommand.h"

#include <functional>

class LanLayer;

// tovalen-cli known and forget: the copies this command trusts, seen and dropped without the network.
// Both give the exit status.
namespace KnownCopies {

using Print = std::function<void(const QString &)>;

int list(const LanLayer &lan, const Print &out, const Print &err);
int forget(LanLayer &lan, const CliCommand &command, const Print &out, const Print &err);

} // namespace KnownCopies
