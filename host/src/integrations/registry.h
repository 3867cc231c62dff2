// The process-wide record of installed game-state integrations: the
// receiver's port, the shared token and the installed entries, guarded by
// one mutex; its file `integrations.json`, saved whole and in order; the
// token generator and the game configuration text.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/records.h"

namespace velmor {

inline constexpr std::uint16_t kDefaultGsiPort = 38291;

struct IntegrationRegistry {
  std::mutex mutex;
  Config config;
  // Bumped under the mutex on every change, so that a save of an older
  // snapshot never overwrites a newer one.
  std::uint64_t generation = 0;
};

// A copy of the registry's record taken under its mutex, for saving after
// the mutex is released.
struct ConfigSnapshot {
  Config config;
  std::uint64_t generation = 0;
};

// The process-wide registry, created on first use.
IntegrationRegistry& integration_registry();

// Call with the registry's mutex held: bumps the generation and copies.
ConfigSnapshot changed_snapshot(IntegrationRegistry& registry);

// Whether the loopback receiver runs (or is starting).
extern std::atomic<bool> gsi_receiver_running;

// "gamestate_integration_velmor_<id>.cfg"
std::string gsi_config_file_name(std::string_view integration_id);

// The game configuration file's text (line feeds, final line feed).
std::string gsi_config_text(std::string_view integration_id, std::uint16_t port, std::string_view token,
                            const GsiSpec& spec);

// 64 lower-case hexadecimal digits from four keyed 64-bit hashes of the time.
std::string new_integration_token();

// Writes a file readable by its owner only, through a temporary file beside
// it and a rename. Answers the system's error text on failure.
std::optional<std::string> write_private_file(const std::filesystem::path& file, std::string_view content);

// Writes the snapshot to `file` (parent folders created). Saves are
// serialised; a snapshot older than the last one written is dropped.
// Failures are silent.
void save_integrations_config(const std::filesystem::path& file, const ConfigSnapshot& snapshot);

// Reads `file` into the registry (a fresh record when it is missing or
// invalid, a new token when the one read is short), saving when something
// changed. Answers whether anything is installed.
bool load_integrations(IntegrationRegistry& registry, const std::filesystem::path& file);

}  // namespace velmor
