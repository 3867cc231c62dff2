// Commands of the game and media integrations: game state hooks, finding and
// starting games, the running games, the playing track and resource use.
#include <array>

#include "commands/command_table.h"
#include "integrations/integrations.h"

namespace velmor {
namespace {

// Bodies read their arguments inside the call expression, so a missing or mistyped one throws
// before the command function is entered. "req" is passed on as raw JSON, with only its presence
// checked here.
const std::array<CommandEntry, 9> kTable = {{
    {{"integrations_state", kInline, true}, [](Call&) { return integrations_state_command(); }},
    {{"integration_verify", kInline, true},
     [](Call& c) {
       // Read into a local first because C++ leaves the evaluation order of function arguments
       // open; with both keys missing, the error names "content" in every build.
       const std::string content = c.args.text("content");
       return integration_verify_command(content, c.args.text("signature"));
     }},
    {{"integration_install_gsi", kDetached, true},
     [](Call& c) { return integration_install_gsi_command(c.shell, c.args.value("req")); }},
    {{"integration_uninstall_gsi", kInline, true},
     [](Call& c) { return integration_uninstall_gsi_command(c.shell, c.args.text("integrationId")); }},
    {{"integration_locate_game", kDetached, true},
     [](Call& c) { return integration_locate_game_command(c.args.text("steamAppId")); }},
    {{"launch_steam_app", kInline, true}, [](Call& c) { return launch_steam_app_command(c.args.text("steamAppId")); }},
    {{"get_running_games", kDetached, true}, [](Call&) { return get_running_games_command(); }},
    {{"get_spotify_track", kDetached, true}, [](Call&) { return get_spotify_track_command(); }},
    {{"get_resource_stats", kDetached, true}, [](Call&) { return get_resource_stats_command(); }},
}};

}  // namespace

// The span views a static table, as the dispatcher keeps pointers to its entries.
std::span<const CommandEntry> integration_commands() { return kTable; }

}  // namespace velmor
