// Commands of the setup and the desktop preferences: the greeting, start-up
// and autostart, closing to the tray and the window frame's colour.
#include <array>

#include "commands/command_table.h"
#include "desktop/desktop_prefs.h"

namespace velmor {
namespace {

// Each row ties a command name to a handler that takes what arguments it needs from the call and
// passes them on to a desktop preference function; only greet builds its answer here. The colour
// command takes its window from the invocation's label, not from an argument. The array's size is
// fixed at 9, so a tenth row needs that number raised.
const std::array<CommandEntry, 9> kTable = {{
    {{"greet", kInline, true},
     [](Call& c) {
       return Outcome::success("Hello, " + c.args.text("name") + "! You have been greeted from the Velmor host.");
     }},
    {{"get_start_minimized", kInline, true}, [](Call&) { return get_start_minimized(); }},
    {{"get_autostart_enabled", kInline, true}, [](Call& c) { return get_autostart_enabled(c.shell); }},
    {{"set_autostart_enabled", kInline, true},
     [](Call& c) { return set_autostart_enabled(c.shell, c.args.boolean("enabled")); }},
    {{"get_close_to_tray", kInline, true}, [](Call&) { return get_close_to_tray(); }},
    {{"set_close_to_tray", kInline, true},
     [](Call& c) { return set_close_to_tray(c.shell, c.args.boolean("enabled")); }},
    {{"handle_close_request", kInline, true}, [](Call& c) { return handle_close_request(c.shell); }},
    {{"set_start_minimized", kInline, true},
     [](Call& c) { return set_start_minimized(c.shell, c.args.boolean("enabled")); }},
    {{"set_window_frame_color", kInline, true},
     [](Call& c) { return set_window_frame_color(c.shell, c.invocation.window_label, c.args.text("color")); }},
}};

}  // namespace

// The span refers to a constant with static storage, so it stays valid after the return.
std::span<const CommandEntry> setup_commands() { return kTable; }

}  // namespace velmor
