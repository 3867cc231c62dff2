#include "commands/dispatcher.h"

#include <array>
#include <exception>
#include <unordered_map>

#include "app/runtime.h"
#include "commands/args.h"
#include "commands/outcome.h"
#include "desktop/desktop_prefs.h"
#include "ptt/ptt_keys.h"
#include "voice/capture_permissions.h"

namespace velmor {
namespace {

struct Call {
  Shell& shell;
  const Invocation& invocation;
  CommandArgs args;
};

using Body = Outcome (*)(Call&);

struct Entry {
  CommandInfo info;
  Body body;
};

constexpr CommandMode S = CommandMode::Sync;
constexpr CommandMode A = CommandMode::Async;

// Commands whose feature is not part of this build still read their
// arguments first, so that argument errors keep their texts.
Outcome unavailable(Call& call) { return Outcome::failure(not_available_text(call.invocation.command)); }

constexpr RecordField kInstallGsiRequestFields[] = {
    {"integrationId", FieldKind::Text}, {"steamAppId", FieldKind::Text}, {"cfgDir", FieldKind::Text},
    {"blocks", FieldKind::TextList},    {"throttle", FieldKind::Number}, {"buffer", FieldKind::Number},
    {"heartbeat", FieldKind::Number},   {"timeout", FieldKind::Number},
};
constexpr RecordShape kInstallGsiRequest{"InstallGsiRequest", kInstallGsiRequestFields};

const std::array<Entry, 36> kCommands = {{
    {{"greet", S, true},
     [](Call& c) {
       return Outcome::success("Hello, " + c.args.text("name") + "! You have been greeted from the Velmor host.");
     }},
    {{"ptt_hook_stop", S, true},
     [](Call&) {
       // The hook keeps running; only the key goes, then the latch.
       ptt_vk.store(0, std::memory_order_relaxed);
       ptt_key_held.store(false, std::memory_order_relaxed);
       return Outcome::success();
     }},
    {{"get_start_minimized", S, true}, [](Call&) { return get_start_minimized(); }},
    {{"get_autostart_enabled", S, true}, [](Call& c) { return get_autostart_enabled(c.shell); }},
    {{"set_autostart_enabled", S, true},
     [](Call& c) { return set_autostart_enabled(c.shell, c.args.boolean("enabled")); }},
    {{"get_close_to_tray", S, true}, [](Call&) { return get_close_to_tray(); }},
    {{"set_close_to_tray", S, true}, [](Call& c) { return set_close_to_tray(c.shell, c.args.boolean("enabled")); }},
    {{"handle_close_request", S, true}, [](Call& c) { return handle_close_request(c.shell); }},
    {{"set_start_minimized", S, true}, [](Call& c) { return set_start_minimized(c.shell, c.args.boolean("enabled")); }},
    {{"set_window_frame_color", S, true},
     [](Call& c) { return set_window_frame_color(c.shell, c.invocation.window_label, c.args.text("color")); }},
    {{"chat_overlay_hotkey_set", S, false},
     [](Call& c) {
       c.args.u32("vk");
       c.args.u32("mods");
       return unavailable(c);
     }},
    {{"chat_overlay_hotkey_clear", S, false}, unavailable},
    {{"ptt_hook_start", S, false},
     [](Call& c) {
       c.args.u32("vk");
       return unavailable(c);
     }},
    {{"chat_overlay_close", A, false}, unavailable},
    {{"chat_overlay_hide", A, false}, unavailable},
    {{"chat_overlay_toggle", A, false}, unavailable},
    {{"show_overlay", A, false},
     [](Call& c) {
       c.args.optional_text("position");
       return unavailable(c);
     }},
    {{"position_overlay", A, false},
     [](Call& c) {
       c.args.optional_text("position");
       return unavailable(c);
     }},
    {{"hide_overlay", A, false}, unavailable},
    {{"toggle_overlay", A, false}, unavailable},
    {{"set_overlay_clickthrough", A, false},
     [](Call& c) {
       c.args.boolean("ignore");
       return unavailable(c);
     }},
    {{"integrations_state", S, false}, unavailable},
    {{"integration_verify", S, false},
     [](Call& c) {
       c.args.text("content");
       c.args.text("signature");
       return unavailable(c);
     }},
    {{"integration_install_gsi", A, false},
     [](Call& c) {
       c.args.record("req", kInstallGsiRequest);
       return unavailable(c);
     }},
    {{"integration_uninstall_gsi", S, false},
     [](Call& c) {
       c.args.text("integrationId");
       return unavailable(c);
     }},
    {{"integration_locate_game", A, false},
     [](Call& c) {
       c.args.text("steamAppId");
       return unavailable(c);
     }},
    {{"launch_steam_app", S, false},
     [](Call& c) {
       c.args.text("steamAppId");
       return unavailable(c);
     }},
    {{"get_running_games", A, false}, unavailable},
    {{"get_spotify_track", A, false}, unavailable},
    {{"get_resource_stats", A, false}, unavailable},
    {{"get_update_status", S, false}, unavailable},
    {{"check_for_update_now", A, false}, unavailable},
    {{"install_update_now", A, false}, unavailable},
    {{"show_rich_notification", A, false},
     [](Call& c) {
       c.args.text("title");
       c.args.text("body");
       c.args.optional_text("iconUrl");
       c.args.optional_text("deepLink");
       return unavailable(c);
     }},
    {{"open_notification_settings", S, false}, unavailable},
    {{"open_microphone_settings", S, true}, [](Call&) { return open_microphone_settings(); }},
}};

constexpr std::size_t kMinNameLength = 5;
constexpr std::size_t kMaxNameLength = 26;

const Entry* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const Entry*> map;
    for (const auto& entry : kCommands) map.emplace(entry.info.name, &entry);
    return map;
  }();
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return nullptr;
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// Reads the arguments, runs the body and answers: exactly once, whatever
// the body does.
void run_command(Shell& shell, Invocation& invocation, Body body) {
  Outcome outcome;
  try {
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
    std::array<CommandInfo, kCommands.size()> out{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) out[i] = kCommands[i].info;
    return out;
  }();
  return infos;
}

std::string not_available_text(std::string_view command) {
  return std::string(command) + " is not available in this build";
}

bool dispatch_command(Shell& shell, Invocation& invocation) {
  const Entry* entry = find_command(invocation.command);
  if (!entry) return false;
  if (entry->info.mode == CommandMode::Sync) {
    run_command(shell, invocation, entry->body);
  } else {
    spawn_task([&shell, invocation = std::move(invocation), body = entry->body]() mutable {
      run_command(shell, invocation, body);
    });
  }
  return true;
}

}  // namespace velmor
