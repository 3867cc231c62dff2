// Commands of the notifications: a rich notification with an icon and a deep
// link, and the desktop's notification settings.
#include <array>

#include "commands/command_table.h"

namespace velmor {
namespace {

const std::array<CommandEntry, 2> kTable = {{
    {{"show_rich_notification", kDetached, false},
     [](Call& c) {
       c.args.text("title");
       c.args.text("body");
       c.args.optional_text("iconUrl");
       c.args.optional_text("deepLink");
       return unavailable(c);
     }},
    {{"open_notification_settings", kInline, false}, unavailable},
}};

}  // namespace

std::span<const CommandEntry> notification_commands() { return kTable; }

}  // namespace velmor
