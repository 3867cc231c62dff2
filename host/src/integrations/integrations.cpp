/*
 * Answers the game commands by calling the functions that do the work and wrapping what they
 * return as an Outcome. Results that already come as JSON text go out through success_json_text,
 * and a returned error string becomes a failure. Install and uninstall work through an
 * IntegrationsPlace that is built anew for each call around the process-wide registry, the same
 * one that init_integrations fills at start-up and the state command takes its snapshot from.
 */
#include "integrations/integrations.h"

#include "commands/args.h"
#include "integrations/commands.h"
#include "integrations/games.h"
#include "integrations/now_playing.h"
#include "integrations/receiver.h"
#include "integrations/registry.h"
#include "integrations/signature.h"
#include "integrations/stats.h"
#include "integrations/steam.h"

namespace velmor {
namespace {

std::filesystem::path config_file(Shell& shell) { return shell.data_dir() / "integrations.json"; }

IntegrationsPlace place_of(Shell& shell) {
  IntegrationsPlace place;
  place.registry = &integration_registry();
  place.config_file = config_file(shell);
  place.locate = [](std::string_view id) { return locate_steam_game(id); };
  // The lambda holds the shell by reference, so a place must not outlive it; the callers here pass
  // the place as a temporary that ends with the call.
  place.ensure_receiver = [&shell] { ensure_gsi_receiver(shell); };
  return place;
}

}  // namespace

void init_integrations(Shell& shell) {
  // The receiver is started only when the load answers true, so otherwise start-up opens no port;
  // a later install can still start it through ensure_receiver.
  if (load_integrations(integration_registry(), config_file(shell))) ensure_gsi_receiver(shell);
}

Outcome integrations_state_command() {
  return Outcome::success_json_text(
      write_snapshot(integrations_snapshot(integration_registry(), gsi_receiver_running.load())));
}

Outcome integration_verify_command(const std::string& content, const std::string& signature) {
  return Outcome::success(check_integration_signature(content, signature));
}

Outcome integration_install_gsi_command(Shell& shell, const Json& req) {
  auto read = read_install_gsi_request(req);
  // A request that does not read is thrown as an argument error, while an install that fails is
  // returned as an ordinary failure.
  if (auto* error = std::get_if<ReadError>(&read)) throw ArgError("req", error->message);
  auto result = install_gsi(place_of(shell), std::get<InstallGsiRequest>(read));
  if (auto* error = std::get_if<std::string>(&result)) return Outcome::failure(*error);
  return Outcome::success_json_text(write_install_result(std::get<InstallGsiResult>(result)));
}

Outcome integration_uninstall_gsi_command(Shell& shell, const std::string& integration_id) {
  if (auto error = uninstall_gsi(place_of(shell), integration_id)) return Outcome::failure(*error);
  return Outcome::success();
}

Outcome integration_locate_game_command(const std::string& steam_app_id) {
  auto folder = locate_game(steam_app_id, [](std::string_view id) { return locate_steam_game(id); });
  // A game that is not found is a success with a null value, so the caller can tell it from a
  // failed command.
  return Outcome::success(folder ? Json(*folder) : Json(nullptr));
}

Outcome launch_steam_app_command(const std::string& steam_app_id) {
  if (auto error = launch_steam_app(steam_app_id)) return Outcome::failure(*error);
  return Outcome::success();
}

Outcome get_running_games_command() { return Outcome::success_json_text(write_running_games(scan_running_games())); }

Outcome get_spotify_track_command() { return Outcome::success_json_text(write_now_playing(detect_now_playing())); }

Outcome get_resource_stats_command() {
  auto sample = sample_system_stats();
  if (auto* error = std::get_if<std::string>(&sample)) return Outcome::failure(*error);
  return Outcome::success_json_text(write_resource_stats(std::get<ResourceStats>(sample)));
}

}  // namespace velmor
