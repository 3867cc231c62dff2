// Commands of the microphone capture: the desktop's microphone settings.
#include <array>

#include "commands/command_table.h"
#include "voice/capture_permissions.h"

namespace velmor {
namespace {

const std::array<CommandEntry, 1> kTable = {{
    {{"open_microphone_settings", kInline, true}, [](Call&) { return open_microphone_settings(); }},
}};

}  // namespace

std::span<const CommandEntry> capture_commands() { return kTable; }

}  // namespace velmor
