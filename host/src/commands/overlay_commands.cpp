// Commands of push-to-talk and the overlays: the push-to-talk key hook, the
// chat overlay's hotkey and the in-game overlay window.
#include <array>

#include "commands/command_table.h"
#include "ptt/ptt_keys.h"

namespace velmor {
namespace {

const std::array<CommandEntry, 12> kTable = {{
    {{"ptt_hook_stop", kInline, true},
     [](Call&) {
       // The hook keeps running; only the key goes, then the latch.
       ptt_vk.store(0, std::memory_order_relaxed);
       ptt_key_held.store(false, std::memory_order_relaxed);
       return Outcome::success();
     }},
    {{"chat_overlay_hotkey_set", kInline, false},
     [](Call& c) {
       c.args.u32("vk");
       c.args.u32("mods");
       return unavailable(c);
     }},
    {{"chat_overlay_hotkey_clear", kInline, false}, unavailable},
    {{"ptt_hook_start", kInline, false},
     [](Call& c) {
       c.args.u32("vk");
       return unavailable(c);
     }},
    {{"chat_overlay_close", kDetached, false}, unavailable},
    {{"chat_overlay_hide", kDetached, false}, unavailable},
    {{"chat_overlay_toggle", kDetached, false}, unavailable},
    {{"show_overlay", kDetached, false},
     [](Call& c) {
       c.args.optional_text("position");
       return unavailable(c);
     }},
    {{"position_overlay", kDetached, false},
     [](Call& c) {
       c.args.optional_text("position");
       return unavailable(c);
     }},
    {{"hide_overlay", kDetached, false}, unavailable},
    {{"toggle_overlay", kDetached, false}, unavailable},
    {{"set_overlay_clickthrough", kDetached, false},
     [](Call& c) {
       c.args.boolean("ignore");
       return unavailable(c);
     }},
}};

}  // namespace

std::span<const CommandEntry> overlay_commands() { return kTable; }

}  // namespace velmor
