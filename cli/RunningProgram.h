#pragma once

#include "cli/CliCommand.h"
#include "cli/CliOutput.h"

#include <functional>
#include <optional>

// tovalen-cli beside a running program: when the program works on the same folder, peers and send are asked
// of it over its local channel (its LAN layer, its peer list, its file queue) instead of a second LAN layer.
namespace RunningProgram {

// The exit status when the program running on command.folder did the command; nullopt when none runs there,
// or the command is not one it does (receive, known, forget): the command line then works alone. What the
// program reports is printed as tovalen-cli prints its own, --quiet and --json included. A text read from
// standard input is in command.text already.
std::optional<int> run(const CliCommand &command, const CliOutput &output);

} // namespace RunningProgram
