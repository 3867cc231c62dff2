/*
 * Carries out the integration commands on the registry, paths and callbacks passed in by the
 * caller. Install checks the whole request first, then finds the game, writes its config file and
 * records the entry; uninstall undoes the file and the entry. Both change the registry under its
 * mutex and take a snapshot there, and the save to disk works from that snapshot once the lock is
 * released. The two query functions leave the registry unchanged.
 */
#include "integrations/commands.h"

#include <algorithm>
#include <cstring>

namespace velmor {
namespace {

bool is_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

}  // namespace

// The id becomes part of a file name, so no dot or separator passes. The first character must be a
// letter or digit: "cs2-main" is accepted, "-main" and "_main" are not.
bool valid_integration_id(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  const char first = id[0];
  if (!((first >= 'a' && first <= 'z') || (first >= '0' && first <= '9'))) return false;
  return std::all_of(id.begin(), id.end(), is_id_char);
}

bool valid_install_app_id(std::string_view id) {
  return !id.empty() && id.size() <= 12 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both kinds of slash split parts, and empty parts vanish: "game\\csgo//cfg/" gives game/csgo/cfg.
std::optional<std::filesystem::path> rebuild_cfg_dir(std::string_view cfg_dir) {
  if (cfg_dir.empty() || cfg_dir[0] == '/' || cfg_dir[0] == '\\') return std::nullopt;
  if (cfg_dir.size() >= 2 && cfg_dir[1] == ':' &&
      ((cfg_dir[0] >= 'a' && cfg_dir[0] <= 'z') || (cfg_dir[0] >= 'A' && cfg_dir[0] <= 'Z'))) {
    return std::nullopt;  // a drive
  }
  std::filesystem::path out;
  std::string part;
  bool first = true;
  auto take = [&]() -> bool {
    if (part.empty()) return true;
    if (part == "..") return false;
    // A "." is refused only as the first part; later it is dropped, so "a/./b" gives a/b.
    if (part == ".") {
      if (first) return false;
    } else {
      out /= part;
    }
    first = false;
    part.clear();
    return true;
  };
  for (char c : cfg_dir) {
    if (c == '/' || c == '\\') {
      if (!take()) return std::nullopt;
    } else {
      part += c;
    }
  }
  // The last part has no separator after it, so it is taken here.
  if (!take()) return std::nullopt;
  if (out.empty()) return std::nullopt;
  return out;
}

bool valid_blocks(const std::vector<std::string>& blocks) {
  if (blocks.empty() || blocks.size() > 16) return false;
  for (const auto& b : blocks) {
    if (b.empty() || b.size() > 32) return false;
    for (char c : b) {
      if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
    }
  }
  return true;
}

// Values outside a range move to the nearest bound instead of failing the install: a throttle of
// 0.02 becomes 0.1, a heartbeat of 300 becomes 120.
GsiSpec clamp_spec(const InstallGsiRequest& r) {
  return GsiSpec{r.blocks, std::clamp(r.throttle, 0.1f, 5.0f), std::clamp(r.buffer, 0.0f, 2.0f),
                 std::clamp(r.heartbeat, 5.0f, 120.0f), std::clamp(r.timeout, 1.0f, 10.0f)};
}

std::variant<InstallGsiResult, std::string> install_gsi(const IntegrationsPlace& place, const InstallGsiRequest& r) {
  if (!valid_integration_id(r.integrationId)) return std::string("Invalid integration id.");
  if (!valid_install_app_id(r.steamAppId)) return std::string("Invalid Steam app id.");
  const auto cfg_dir = rebuild_cfg_dir(r.cfgDir);
  if (!cfg_dir) return std::string("Invalid config folder.");
  if (!valid_blocks(r.blocks)) return std::string("Invalid data blocks.");
  const auto game = place.locate(r.steamAppId);
  if (!game) return std::string("The game isn't installed through Steam on this computer.");
  const std::filesystem::path folder = *game / *cfg_dir;
  std::error_code ec;
  // With the error code, a folder that cannot be examined counts as not found instead of throwing.
  if (!std::filesystem::is_directory(folder, ec)) {
    return std::string("The game's config folder wasn't found. Try verifying the game files in Steam.");
  }
  const std::filesystem::path file = folder / gsi_config_file_name(r.integrationId);
  const GsiSpec spec = clamp_spec(r);
  IntegrationRegistry& registry = *place.registry;
  ConfigSnapshot snapshot;
  std::uint16_t port;
  {
    // One lock covers reading the port and token, writing the file and recording it, so the file
    // and the registry agree. A failed write returns before the registry is touched.
    std::lock_guard lock(registry.mutex);
    port = registry.config.port;
    if (auto error = write_private_file(file, gsi_config_text(r.integrationId, port, registry.config.token, spec))) {
      return "Couldn't write to the game's folder: " + *error;
    }
    // Installing the same id again replaces its earlier entry.
    registry.config.installed[r.integrationId] = Installed{r.steamAppId, file.string(), spec};
    snapshot = changed_snapshot(registry);
  }
  save_integrations_config(place.config_file, snapshot);
  // Runs after the lock is released, so the callback may take the registry mutex itself. An empty
  // callback is skipped.
  if (place.ensure_receiver) place.ensure_receiver();
  return InstallGsiResult{file.string(), port};
}

std::optional<std::string> uninstall_gsi(const IntegrationsPlace& place, std::string_view id) {
  if (!valid_integration_id(id)) return std::string("Invalid integration id.");
  IntegrationRegistry& registry = *place.registry;
  ConfigSnapshot snapshot;
  {
    std::lock_guard lock(registry.mutex);
    auto it = registry.config.installed.find(std::string(id));
    if (it != registry.config.installed.end()) {
      const std::filesystem::path cfg(it->second.cfgPath);
      // The file is deleted only if its name is the one this id produces; otherwise just the entry
      // goes. A failed delete does not stop the uninstall.
      if (cfg.filename() == gsi_config_file_name(id)) {
        std::error_code ec;
        std::filesystem::remove(cfg, ec);
      }
      registry.config.installed.erase(it);
    }
    // Reached for an unknown id as well, which therefore still saves and reports success.
    snapshot = changed_snapshot(registry);
  }
  save_integrations_config(place.config_file, snapshot);
  return std::nullopt;
}

IntegrationsSnapshot integrations_snapshot(IntegrationRegistry& registry, bool receiver_running) {
  IntegrationsSnapshot out;
  std::lock_guard lock(registry.mutex);
  out.port = registry.config.port;
  out.receiverRunning = receiver_running;
  for (const auto& [id, entry] : registry.config.installed) {
    std::error_code ec;
    // Presence is checked on disk at each call, so an entry whose file was deleted by hand stays
    // listed with false.
    out.installed[id] =
        InstalledStatus{entry.steamAppId, entry.cfgPath, std::filesystem::is_regular_file(entry.cfgPath, ec)};
  }
  return out;
}

std::optional<std::string> locate_game(
    std::string_view id, const std::function<std::optional<std::filesystem::path>(std::string_view)>& locate) {
  if (!valid_install_app_id(id)) return std::nullopt;
  if (auto folder = locate(id)) return folder->string();
  return std::nullopt;
}

}  // namespace velmor
