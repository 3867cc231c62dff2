/*
 * Builds the command tables for windows, webviews, events and app information, keyed by area name.
 * Most window and webview commands go through one wrapper that finds the target window, runs a
 * small function on it and resolves the call with the result. Bad arguments and failures leave a
 * handler as exceptions before it resolves the call. Event commands check the event name first,
 * and listener commands work on the shell object given at construction, which must outlive the
 * tables.
 */
#include "shell/plugins/core_areas.h"

#include <cmath>

#include "shell/shell_core.h"

namespace velmor {
namespace {

Json size_json(const Rect& r) { return Json{{"width", r.width}, {"height", r.height}}; }
Json position_json(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}}; }

Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name}, {"position", position_json(m.bounds)}, {"size", size_json(m.bounds)}};
}

// Picks the window named by the `label` argument, or the calling page's own window when that is
// absent. A label without a window throws, so callers can use the reference without a null test.
Window& target_window(Shell& shell, const PluginCall& call) {
  const std::string label = call.optional_text("label").value_or(call.window_label());
  Window* window = shell.get_window(label);
  if (!window) throw std::runtime_error("window not found: " + label);
  return *window;
}

// A window command answered at once from the target window.
template <class F>
CommandTable::Handler on_window(F fn) {
  // The call is resolved only after fn returns. If fn throws, no answer has been sent yet and the
  // exception can still become the reply.
  return [fn](Shell& shell, PluginCall& call) {
    Window& window = target_window(shell, call);
    call.resolve(fn(window, call));
  };
}

std::int32_t logical_to_physical(double value, double scale) { return std::int32_t(std::lround(value * scale)); }

CommandTable window_area() {
  CommandTable t;
  // Queries return their value as JSON. Actions use the comma operator to run a call without a
  // result and then answer null.
  t.on("is_visible", on_window([](Window& w, PluginCall&) { return Json(w.is_visible()); }))
      .on("is_minimized", on_window([](Window& w, PluginCall&) { return Json(w.is_minimized()); }))
      .on("is_maximized", on_window([](Window& w, PluginCall&) { return Json(w.placement().maximized); }))
      .on("is_fullscreen", on_window([](Window& w, PluginCall&) { return Json(w.placement().fullscreen); }))
      .on("is_focused", on_window([](Window& w, PluginCall&) { return Json(w.is_focused()); }))
      .on("is_decorated", on_window([](Window& w, PluginCall&) { return Json(w.placement().decorated); }))
      .on("is_always_on_top", on_window([](Window& w, PluginCall&) { return Json(w.is_always_on_top()); }))
      .on("title", on_window([](Window& w, PluginCall&) { return Json(w.title()); }))
      .on("scale_factor", on_window([](Window& w, PluginCall&) { return Json(w.scale_factor()); }))
      .on("inner_size", on_window([](Window& w, PluginCall&) { return size_json(w.inner_rect()); }))
      .on("outer_size", on_window([](Window& w, PluginCall&) { return size_json(w.outer_rect()); }))
      .on("inner_position", on_window([](Window& w, PluginCall&) { return position_json(w.inner_rect()); }))
      .on("outer_position", on_window([](Window& w, PluginCall&) { return position_json(w.outer_rect()); }))
      .on("show", on_window([](Window& w, PluginCall&) { return w.show(), Json(); }))
      .on("hide", on_window([](Window& w, PluginCall&) { return w.hide(), Json(); }))
      .on("set_focus", on_window([](Window& w, PluginCall&) { return w.set_focus(), Json(); }))
      .on("minimize", on_window([](Window& w, PluginCall&) { return w.minimize(), Json(); }))
      .on("maximize", on_window([](Window& w, PluginCall&) { return w.set_maximized(true), Json(); }))
      .on("unmaximize", on_window([](Window& w, PluginCall&) { return w.set_maximized(false), Json(); }))
      .on("close", on_window([](Window& w, PluginCall&) { return w.request_close(), Json(); }))
      .on("set_fullscreen",
          on_window([](Window& w, PluginCall& c) { return w.set_fullscreen(c.boolean("value")), Json(); }))
      .on("set_always_on_top",
          on_window([](Window& w, PluginCall& c) { return w.set_always_on_top(c.boolean("value")), Json(); }))
      .on("set_ignore_cursor_events",
          on_window([](Window& w, PluginCall& c) { return w.set_ignore_cursor_events(c.boolean("value")), Json(); }))
      .on("set_size", on_window([](Window& w, PluginCall& c) {
            // Both numbers are read before anything is changed, so a missing or non-finite height
            // leaves the window as it was.
            const double width = c.number("width"), height = c.number("height");
            // The upper bound keeps the scaled size well inside the 32-bit range: 100000 at scale
            // 2 is 200000 pixels.
            if (width <= 0 || width > 100000) throw c.error("width", "expected a positive size");
            if (height <= 0 || height > 100000) throw c.error("height", "expected a positive size");
            // The scale is taken from the target window at the time of the call, since windows on
            // different monitors may differ.
            const double scale = w.scale_factor();
            w.set_size(std::uint32_t(logical_to_physical(width, scale)),
                       std::uint32_t(logical_to_physical(height, scale)));
            return Json();
          }))
      .on("set_position", on_window([](Window& w, PluginCall& c) {
            const double x = c.number("x"), y = c.number("y");
            // Negative coordinates are valid, because a monitor can lie left of or above the
            // origin, so only the magnitude is limited.
            if (std::fabs(x) > 1e6) throw c.error("x", "out of range");
            if (std::fabs(y) > 1e6) throw c.error("y", "out of range");
            const double scale = w.scale_factor();
            w.set_position(logical_to_physical(x, scale), logical_to_physical(y, scale));
            return Json();
          }))
      .on("start_dragging", on_window([](Window& w, PluginCall&) {
            // A returned error text means that the drag did not start; throwing it makes it the
            // call's answer.
            if (auto error = w.start_dragging()) throw std::runtime_error(*error);
            return Json();
          }));
  // One handler serves both toggle commands, so they cannot drift apart. It reads the current
  // placement on each call and keeps no state of its own.
  auto toggle = on_window([](Window& w, PluginCall&) {
    w.set_maximized(!w.placement().maximized);
    return Json();
  });
  t.on("toggle_maximize", toggle).on("internal_toggle_maximize", toggle);
  t.on("get_all_windows", [](Shell& shell, PluginCall& call) {
    Json labels = Json::array();
    // Goes through a fixed list of labels and reports those that have a window now, in this order.
    // A window with a new label has to be added here, and in the webview list, to be reported.
    for (const char* label : {"main", "overlay", "chat-overlay", "updater"}) {
      if (shell.get_window(label)) labels.push_back(label);
    }
    call.resolve(labels);
  });
  t.on("available_monitors", [](Shell& shell, PluginCall& call) {
    Json out = Json::array();
    for (const auto& m : shell.monitors()) out.push_back(monitor_json(m));
    call.resolve(out);
  });
  t.on("primary_monitor", [](Shell& shell, PluginCall& call) {
    // The first monitor the shell lists is taken as the primary one; an empty list answers null.
    auto monitors = shell.monitors();
    call.resolve(monitors.empty() ? Json() : monitor_json(monitors.front()));
  });
  t.on("current_monitor", [](Shell& shell, PluginCall& call) {
    // The window belongs to the monitor that holds its centre. A window at x 1800 with width 400
    // has its centre at 2000, so it counts as on a second monitor that starts at 1920 even though
    // its left edge is on the first.
    const Rect r = target_window(shell, call).outer_rect();
    const std::int32_t cx = r.x + std::int32_t(r.width / 2), cy = r.y + std::int32_t(r.height / 2);
    // Stays null when no monitor contains the centre, for instance when the window is mostly off
    // screen. If monitors overlap, the last match in the list is the answer.
    Json found;
    for (const auto& m : shell.monitors()) {
      if (m.bounds.contains(cx, cy)) found = monitor_json(m);
    }
    call.resolve(found);
  });
  return t;
}

CommandTable webview_area() {
  CommandTable t;
  t.on("set_webview_zoom", on_window([](Window& w, PluginCall& c) {
         const double factor = c.number("value");
         // Both ends of the range are accepted, and a refused factor leaves the zoom unchanged.
         if (factor < 0.25 || factor > 5) throw c.error("value", "expected a zoom factor from 0.25 to 5");
         w.set_zoom(factor);
         return Json();
       }))
      .on("webview_size", on_window([](Window& w, PluginCall&) { return size_json(w.inner_rect()); }))
      .on("webview_position", on_window([](Window&, PluginCall&) {
            // The webview is reported as filling the window's inner area: its size is the inner
            // size and its offset in the window is zero.
            return Json{{"x", 0}, {"y", 0}};
          }))
      .on("get_all_webviews", [](Shell& shell, PluginCall& call) {
        Json out = Json::array();
        for (const char* label : {"main", "overlay", "chat-overlay", "updater"}) {
          // Each window is reported with one webview that carries the same label.
          if (shell.get_window(label)) out.push_back(Json{{"label", label}, {"windowLabel", label}});
        }
        call.resolve(out);
      });
  return t;
}

// Shared by the event commands, so a name is refused before a listener is added or removed or an
// event is sent.
std::string event_name(const PluginCall& call) {
  std::string name = call.text("event");
  if (!is_valid_event_name(name)) {
    throw call.error("event", "event names may hold only letters, digits, `-`, `/`, `:` and `_`");
  }
  return name;
}

CommandTable event_area(ShellBase& base) {
  CommandTable t;
  t.on("listen",
       [&base](Shell&, PluginCall& call) { call.resolve(base.add_listener(call.window_label(), event_name(call))); })
      .on("unlisten",
          [&base](Shell&, PluginCall& call) {
            const std::string name = event_name(call);
            // Removal uses the calling window's label, the name and the id together. The id must
            // be an integer from 0 upwards, otherwise the argument reader throws.
            base.remove_listener(call.window_label(), name, call.id("eventId"));
            call.resolve(nullptr);
          })
      .on("emit",
          [](Shell& shell, PluginCall& call) {
            const std::string name = event_name(call);
            // A missing payload and a null payload both reach listeners as null.
            shell.emit(name, call.has("payload") ? call.value("payload") : Json());
            call.resolve(nullptr);
          })
      .on("emit_to", [](Shell& shell, PluginCall& call) {
        const std::string name = event_name(call);
        const Json& target = call.value("target");
        std::string label;
        // The target may be a plain label or an object with a text `label`. The contains test has
        // to come first, because indexing a constant JSON object with a missing key is undefined.
        if (target.is_string()) {
          label = target.get<std::string>();
        } else if (target.is_object() && target.contains("label") && target["label"].is_string()) {
          label = target["label"].get<std::string>();
        } else {
          throw call.error("target", "expected a window label or {label}");
        }
        shell.emit_to(label, name, call.has("payload") ? call.value("payload") : Json());
        call.resolve(nullptr);
      });
  return t;
}

CommandTable app_area() {
  CommandTable t;
  t.on("version", [](Shell& shell, PluginCall& call) { call.resolve(shell.context().config.version); })
      .on("name", [](Shell& shell, PluginCall& call) { call.resolve(shell.context().config.product_name); })
      .on("identifier", [](Shell& shell, PluginCall& call) { call.resolve(shell.context().config.identifier); })
      .on("toolkit_version", [](Shell&, PluginCall& call) { call.resolve(VELMOR_TOOLKIT_VERSION); })
      .on("supports_multiple_windows", [](Shell&, PluginCall& call) { call.resolve(true); });
  return t;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::map<std::string, CommandTable, std::less<>> make_core_areas(ShellBase& shell) {
  std::map<std::string, CommandTable, std::less<>> areas;
  areas.emplace("window", window_area());
  areas.emplace("webview", webview_area());
  areas.emplace("event", event_area(shell));
  areas.emplace("app", app_area());
  // These areas get empty tables, so looking up the area succeeds while handling any command in it
  // returns false. That lets the caller tell an unprovided command from an unknown area.
  for (const char* name : {"image", "menu", "path", "resources", "tray"}) areas.emplace(name, CommandTable{});
  return areas;
}

}  // namespace velmor
