// Commands of the game and media integrations: game state hooks, finding and
// starting games, the running games, the playing track and resource use.
#include <array>

#include "commands/command_table.h"

namespace velmor {
namespace {

constexpr RecordField kInstallGsiRequestFields[] = {
    {"integrationId", FieldKind::Text}, {"steamAppId", FieldKind::Text}, {"cfgDir", FieldKind::Text},
    {"blocks", FieldKind::TextList},    {"throttle", FieldKind::Number}, {"buffer", FieldKind::Number},
    {"heartbeat", FieldKind::Number},   {"timeout", FieldKind::Number},
};
constexpr RecordShape kInstallGsiRequest{"InstallGsiRequest", kInstallGsiRequestFields};

const std::array<CommandEntry, 9> kTable = {{
    {{"integrations_state", kInline, false}, unavailable},
    {{"integration_verify", kInline, false},
     [](Call& c) {
       c.args.text("content");
       c.args.text("signature");
       return unavailable(c);
     }},
    {{"integration_install_gsi", kDetached, false},
     [](Call& c) {
       c.args.record("req", kInstallGsiRequest);
       return unavailable(c);
     }},
    {{"integration_uninstall_gsi", kInline, false},
     [](Call& c) {
       c.args.text("integrationId");
       return unavailable(c);
     }},
    {{"integration_locate_game", kDetached, false},
     [](Call& c) {
       c.args.text("steamAppId");
       return unavailable(c);
     }},
    {{"launch_steam_app", kInline, false},
     [](Call& c) {
       c.args.text("steamAppId");
       return unavailable(c);
     }},
    {{"get_running_games", kDetached, false}, unavailable},
    {{"get_spotify_track", kDetached, false}, unavailable},
    {{"get_resource_stats", kDetached, false}, unavailable},
}};

}  // namespace

std::span<const CommandEntry> integration_commands() { return kTable; }

}  // namespace velmor
