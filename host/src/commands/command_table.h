// One command table per area of the host. Each area's file lists its
// commands (name, inline or detached, built or not) with the body that reads
// the arguments and runs the command; the dispatcher joins the tables.
// A new area adds `<area>_commands.cpp` with a function below and joins it
// in `dispatcher.cpp`'s list of tables.
#pragma once

#include <span>
#include <string_view>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/outcome.h"

namespace velmor {

// What a command body gets: the shell, the invocation it answers and the
// reader of its arguments.
struct Call {
  Shell& shell;
  const Invocation& invocation;
  CommandArgs args;
};

using CommandBody = Outcome (*)(Call&);

struct CommandEntry {
  CommandInfo info;
  CommandBody body;
};

inline constexpr CommandMode kInline = CommandMode::Sync;
inline constexpr CommandMode kDetached = CommandMode::Async;

// The body of a command whose feature is not part of this build. Commands
// with arguments read them first, so that argument errors keep their texts.
inline Outcome unavailable(Call& call) { return Outcome::failure(not_available_text(call.invocation.command)); }

// The areas' tables, in the order the dispatcher joins them.
std::span<const CommandEntry> setup_commands();         // setup and desktop preferences
std::span<const CommandEntry> overlay_commands();       // push-to-talk and overlays
std::span<const CommandEntry> integration_commands();   // game and media integrations
std::span<const CommandEntry> updater_commands();       // the updater
std::span<const CommandEntry> notification_commands();  // rich notifications
std::span<const CommandEntry> capture_commands();       // microphone capture

}  // namespace velmor
