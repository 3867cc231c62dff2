// Per-user folders of the application.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmor {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. A relative
// XDG_DATA_HOME is ignored, as the base-directory rules require. The folder
// is not created here.
std::filesystem::path app_data_dir(std::string_view identifier);

// $XDG_CONFIG_HOME, else ~/.config (a relative XDG_CONFIG_HOME is ignored).
std::filesystem::path xdg_config_home();

// The running program's file.
std::filesystem::path program_path();

}  // namespace velmor
