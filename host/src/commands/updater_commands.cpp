// Commands of the updater: its status, a check now and installing the
// downloaded update.
#include <array>

#include "commands/command_table.h"

namespace velmor {
namespace {

const std::array<CommandEntry, 3> kTable = {{
    {{"get_update_status", kInline, false}, unavailable},
    {{"check_for_update_now", kDetached, false}, unavailable},
    {{"install_update_now", kDetached, false}, unavailable},
}};

}  // namespace

std::span<const CommandEntry> updater_commands() { return kTable; }

}  // namespace velmor
