/*
 * Routes an invoked command name to its table entry and turns what the body returns or throws into
 * the page's answer. `dispatch_command` looks the name up in an index built on first use from the
 * joined area tables. It then calls `run_command` directly or moves the invocation into a task
 * that does. The lists and the index hold pointers and views into the areas' tables, so those
 * tables must live as long as the program.
 */
#include "commands/dispatcher.h"

#include <exception>
#include <unordered_map>
#include <vector>

#include "app/runtime.h"
#include "commands/command_table.h"

namespace velmor {
namespace {

// The areas' tables, joined in this order.
using AreaTable = std::span<const CommandEntry> (*)();
constexpr AreaTable kAreas[] = {
    setup_commands, overlay_commands, integration_commands, updater_commands, notification_commands, capture_commands,
};

const std::vector<const CommandEntry*>& joined_commands() {
  static const auto all = [] {
    std::vector<const CommandEntry*> out;
    for (AreaTable area : kAreas)
      for (const auto& entry : area()) out.push_back(&entry);
    return out;
  }();
  return all;
}

constexpr std::size_t kMinNameLength = 5;
// Names outside these lengths are refused before the lookup. A new command with a shorter or
// longer name stays unreachable until the bounds include it.
constexpr std::size_t kMaxNameLength = 26;

const CommandEntry* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandEntry*> map;
    // `emplace` keeps the first entry for a name, so with a duplicate the area joined earlier
    // wins.
    for (const CommandEntry* entry : joined_commands()) map.emplace(entry->info.name, entry);
    return map;
  }();
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// Reads the arguments, runs the body and answers: exactly once, whatever
// the body does.
void run_command(Shell& shell, Invocation& invocation, CommandBody body) {
  Outcome outcome;
  try {
    // The reader points at `invocation.args`, so the invocation must stay in place while the body
    // runs.
    Call call{shell, invocation, CommandArgs(invocation.command, invocation.args, invocation.raw_body.has_value())};
    outcome = body(call);
  } catch (const ArgError& e) {
    outcome = Outcome::failure(format_arg_error(invocation.command, e));
  } catch (const std::exception& e) {
    outcome = Outcome::failure(e.what());
  }
  if (!outcome.ok) {
    invocation.responder.reject(outcome.error);
    return;
  }
  // Ready-made JSON text takes precedence over `value` and is sent without passing through a JSON
  // object.
  if (outcome.json_text) {
    invocation.responder.resolve_json_text(std::move(*outcome.json_text));
    return;
  }
  try {
    invocation.responder.resolve(outcome.value);
  } catch (const std::exception& e) {
    // A value that cannot be written as JSON (text that is not UTF-8).
    invocation.responder.reject(e.what());
  }
}

}  // namespace

std::span<const CommandInfo> command_table() {
  static const auto infos = [] {
    std::vector<CommandInfo> out;
    for (const CommandEntry* entry : joined_commands()) out.push_back(entry->info);
    return out;
  }();
  return infos;
}

std::string not_available_text(std::string_view command) {
  return std::string(command) + " is not available in this build";
}

bool dispatch_command(Shell& shell, Invocation& invocation) {
  const CommandEntry* entry = find_command(invocation.command);
  if (!entry) return false;
  if (entry->info.mode == CommandMode::Sync) {
    run_command(shell, invocation, entry->body);
  } else {
    // The task outlives this call, so it owns the invocation; the caller's is moved from and must
    // not be answered. The shell is held by reference and must outlive the task.
    spawn_task([&shell, invocation = std::move(invocation), body = entry->body]() mutable {
      run_command(shell, invocation, body);
    });
  }
  return true;
}

}  // namespace velmor
