// The reader of .window-state.json over any bytes. Properties: the text is
// refused with std::runtime_error or read; every record read survives the
// writer's text and the reader again; a restore plan takes the saved size
// only when it has one and the saved position only when a monitor holds it.
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "shell/plugins/window_state.h"

namespace {

using velmor::WindowStateRecord;
using velmor::WindowStates;
using velmor::fuzz::escaped;

bool same(const WindowStateRecord& a, const WindowStateRecord& b) {
  return a.width == b.width && a.height == b.height && a.x == b.x && a.y == b.y && a.prev_x == b.prev_x &&
         a.prev_y == b.prev_y && a.maximized == b.maximized && a.visible == b.visible && a.decorated == b.decorated &&
         a.fullscreen == b.fullscreen;
}

const std::vector<velmor::Monitor> kMonitors = {
    {"left", {-1920, 0, 1920, 1080}},
    {"primary", {0, 0, 2560, 1440}},
    {"far", {2147480000, -2147483648, 4294967295u, 4294967295u}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WindowStates states;
  try {
    states = velmor::parse_window_states(text, ".window-state.json");
  } catch (const std::runtime_error&) {
    return 0;
  }

  // The writer's text: one JSON object of every record.
  velmor::Json json = velmor::Json::object();
  for (const auto& [label, record] : states) json[label] = record;
  const std::string written = json.dump();
  const WindowStates reread = velmor::parse_window_states(written, "the written text");
  FUZZ_CHECK(reread.size() == states.size(), "%zu records read, %zu after writing %s", states.size(), reread.size(),
             escaped(text).c_str());
  for (const auto& [label, record] : states) {
    auto it = reread.find(label);
    FUZZ_CHECK(it != reread.end() && same(it->second, record), "the record of %s changed by writing",
               escaped(label).c_str());

    const unsigned all = velmor::kStateSize | velmor::kStatePosition | velmor::kStateMaximized;
    const velmor::RestorePlan plan = velmor::plan_restore(record, kMonitors, all);
    FUZZ_CHECK(plan.size.has_value() == (record.width > 0 && record.height > 0), "size of %s", escaped(label).c_str());
    if (plan.position) {
      bool held = false;
      for (const auto& m : kMonitors) {
        held = held || (std::int64_t(record.x) >= m.bounds.x && std::int64_t(record.y) >= m.bounds.y &&
                        std::int64_t(record.x) < std::int64_t(m.bounds.x) + std::int64_t(m.bounds.width) &&
                        std::int64_t(record.y) < std::int64_t(m.bounds.y) + std::int64_t(m.bounds.height));
      }
      FUZZ_CHECK(held, "position %d,%d of %s is on no monitor", record.x, record.y, escaped(label).c_str());
    }
    FUZZ_CHECK(plan.maximize == record.maximized, "maximised state of %s", escaped(label).c_str());
  }
  return 0;
}
