// Game integrations as the rest of the host sees them: the start-up step
// that loads the integrations file and starts the loopback receiver, and the
// game commands' bodies (their arguments already read by the dispatcher).
#pragma once

#include <string>

#include "commands/outcome.h"
#include "shell/shell.h"

namespace velmor {

// Loads integrations.json into the registry and starts the receiver when
// something is installed. Never fails.
void init_integrations(Shell& shell);

Outcome integrations_state_command();
Outcome integration_verify_command(const std::string& content, const std::string& signature);
// `req` is the argument's parsed value; a value that does not read as the
// request throws the argument error of the key "req".
Outcome integration_install_gsi_command(Shell& shell, const Json& req);
Outcome integration_uninstall_gsi_command(Shell& shell, const std::string& integration_id);
Outcome integration_locate_game_command(const std::string& steam_app_id);
Outcome launch_steam_app_command(const std::string& steam_app_id);
Outcome get_running_games_command();
Outcome get_spotify_track_command();
Outcome get_resource_stats_command();

}  // namespace velmor
