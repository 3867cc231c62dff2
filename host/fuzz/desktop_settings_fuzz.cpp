// The reader of desktop_settings.json over any bytes. Properties: a text is
// JSON or not whatever the current flags are; a boolean member sets its
// flag and anything else keeps it; what the reader gets is what the writer
// writes for it.
#include <string>

#include "desktop/desktop_prefs.h"
#include "fuzz_check.h"

namespace {

using velmor::DesktopSettings;
using velmor::fuzz::escaped;

bool same(const DesktopSettings& a, const DesktopSettings& b) {
  return a.close_to_tray == b.close_to_tray && a.start_minimized == b.start_minimized;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto from_off = velmor::parse_desktop_settings(text, DesktopSettings{false, false});
  const auto from_on = velmor::parse_desktop_settings(text, DesktopSettings{true, true});
  FUZZ_CHECK(from_off.has_value() == from_on.has_value(), "the flags decide whether %s is read", escaped(text).c_str());
  if (!from_off) return 0;

  const velmor::Json json = velmor::Json::parse(text, nullptr, false, false);
  const auto member = [&](const char* key) -> const velmor::Json* {
    if (!json.is_object()) return nullptr;
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() ? &*it : nullptr;
  };
  const auto expect = [&](const char* key, bool off, bool on) {
    if (const velmor::Json* value = member(key)) {
      FUZZ_CHECK(off == value->get<bool>() && on == value->get<bool>(), "%s not taken from %s", key,
                 escaped(text).c_str());
    } else {
      FUZZ_CHECK(!off && on, "%s changed by %s", key, escaped(text).c_str());
    }
  };
  expect("close_to_tray", from_off->close_to_tray, from_on->close_to_tray);
  expect("start_minimized", from_off->start_minimized, from_on->start_minimized);

  // What the reader got survives the writer and the reader again.
  const std::string written = velmor::desktop_settings_text(from_off->close_to_tray, from_off->start_minimized);
  const auto reread = velmor::parse_desktop_settings(written, DesktopSettings{!from_off->close_to_tray, true});
  FUZZ_CHECK(reread && same(*reread, *from_off), "%s does not read back", escaped(written).c_str());
  return 0;
}
