// The bodies of the integration commands: install and uninstall a
// game-state integration, report the registry, find a Steam game's folder.
// Each works on a registry and a file path given to it, so that tests run it
// without the process-wide state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "integrations/records.h"
#include "integrations/registry.h"

namespace velmor {

bool valid_integration_id(std::string_view id);
bool valid_install_app_id(std::string_view id);  // 1 to 12 decimal digits
// The config folder rebuilt from its plain parts, or nothing when it is
// empty, has a drive, a leading separator, a ".." part or a leading "." part.
std::optional<std::filesystem::path> rebuild_cfg_dir(std::string_view cfg_dir);
bool valid_blocks(const std::vector<std::string>& blocks);
// The four settings kept within their ranges.
GsiSpec clamp_spec(const InstallGsiRequest& request);

struct IntegrationsPlace {
  IntegrationRegistry* registry = nullptr;
  std::filesystem::path config_file;
  std::function<std::optional<std::filesystem::path>(std::string_view)> locate;  // the Steam locator
  std::function<void()> ensure_receiver;
};

std::variant<InstallGsiResult, std::string> install_gsi(const IntegrationsPlace& place,
                                                        const InstallGsiRequest& request);
// Nothing, or "Invalid integration id.".
std::optional<std::string> uninstall_gsi(const IntegrationsPlace& place, std::string_view integration_id);
IntegrationsSnapshot integrations_snapshot(IntegrationRegistry& registry, bool receiver_running);
std::optional<std::string> locate_game(
    std::string_view steam_app_id, const std::function<std::optional<std::filesystem::path>(std::string_view)>& locate);

}  // namespace velmor
