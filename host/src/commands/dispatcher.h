// The dispatcher of the application's own commands: joins the areas' command
// tables (commands/command_table.h), matches an invoked name exactly, reads
// the command's arguments, runs it inline (synchronous commands) or as a
// detached task on the shell task runtime (asynchronous ones), and answers
// every known invocation once.
#pragma once

#include <span>
#include <string_view>

#include "shell/shell.h"

namespace velmor {

enum class CommandMode { Sync, Async };

struct CommandInfo {
  std::string_view name;
  CommandMode mode;
  bool available;  // false: the command's feature is not part of this build
};

// The 36 commands, area by area in the order the dispatcher joins them.
std::span<const CommandInfo> command_table();

// Answers false, leaving the invocation untouched, for a name that is not in
// the table; otherwise takes the invocation over and answers true once it is
// answered (synchronous) or handed to its task (asynchronous).
bool dispatch_command(Shell& shell, Invocation& invocation);

// The text answered by commands whose feature is not built yet.
std::string not_available_text(std::string_view command);

}  // namespace velmor
