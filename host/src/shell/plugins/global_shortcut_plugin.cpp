// Global shortcuts for pages: a window's page registers accelerators, the
// desktop's shortcut service grabs them system-wide, and each press and
// release reaches that window as kGlobalShortcutEvent.
#include <cctype>
#include <map>
#include <mutex>

#include "shell/desktop_services.h"
#include "shell/plugins/desktop_plugins.h"

namespace velmor {
namespace {

// Maps lower-case key names to their canonical spelling. Aliases share one result, so "esc" and
// "escape" both give "Escape" and count as the same shortcut in the owner table. An alias added
// here must be lower case, because canonical_key lowers the text before looking it up.
const std::map<std::string, std::string, std::less<>>& named_keys() {
  static const std::map<std::string, std::string, std::less<>> keys = {{"backquote", "Backquote"},
                                                                       {"`", "Backquote"},
                                                                       {"minus", "Minus"},
                                                                       {"-", "Minus"},
                                                                       {"equal", "Equal"},
                                                                       {"=", "Equal"},
                                                                       {"bracketleft", "BracketLeft"},
                                                                       {"bracketright", "BracketRight"},
                                                                       {"backslash", "Backslash"},
                                                                       {"semicolon", "Semicolon"},
                                                                       {"quote", "Quote"},
                                                                       {"comma", "Comma"},
                                                                       {"period", "Period"},
                                                                       {"slash", "Slash"},
                                                                       {"space", "Space"},
                                                                       {"enter", "Enter"},
                                                                       {"return", "Enter"},
                                                                       {"tab", "Tab"},
                                                                       {"escape", "Escape"},
                                                                       {"esc", "Escape"},
                                                                       {"backspace", "Backspace"},
                                                                       {"delete", "Delete"},
                                                                       {"insert", "Insert"},
                                                                       {"home", "Home"},
                                                                       {"end", "End"},
                                                                       {"pageup", "PageUp"},
                                                                       {"pagedown", "PageDown"},
                                                                       {"arrowup", "ArrowUp"},
                                                                       {"up", "ArrowUp"},
                                                                       {"arrowdown", "ArrowDown"},
                                                                       {"down", "ArrowDown"},
                                                                       {"arrowleft", "ArrowLeft"},
                                                                       {"left", "ArrowLeft"},
                                                                       {"arrowright", "ArrowRight"},
                                                                       {"right", "ArrowRight"},
                                                                       {"pause", "Pause"},
                                                                       {"printscreen", "PrintScreen"},
                                                                       {"scrolllock", "ScrollLock"}};
  return keys;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters because std::tolower is undefined for negative values, which a plain char
  // holds for bytes above 127 where char is signed.
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Tries the forms from the narrowest to the table: a single letter or digit, "KeyK" (gives "K"),
// "Digit5" (gives "5"), F1 to F24, then the named keys. Case does not matter, and a token that
// fits no form gives nothing.
std::optional<std::string> canonical_key(std::string_view token) {
  const std::string t = lower(token);
  if (t.size() == 1 && std::isalnum(static_cast<unsigned char>(t[0]))) return std::string(1, char(std::toupper(t[0])));
  if (t.size() == 4 && t.starts_with("key") && std::isalpha(static_cast<unsigned char>(t[3]))) {
    return std::string(1, char(std::toupper(t[3])));
  }
  if (t.size() == 6 && t.starts_with("digit") && std::isdigit(static_cast<unsigned char>(t[5]))) return t.substr(5);
  // A lone "f" has already been answered as a letter. No named key starts with "f", so a two- or
  // three-character token that does is either a function key or refused: "f5" and "f05" both give
  // "F5", while "f0" and "f25" give nothing.
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
      n = n * 10 + (t[i] - '0');
    }
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  auto it = named_keys().find(t);
  if (it != named_keys().end()) return it->second;
  return std::nullopt;
}

// Ties each canonical accelerator to the one window that registered it. Commands fill and empty
// the owner table, and the service's sink reads it to find out where a press or release goes.
class GlobalShortcutPlugin final : public CommandPlugin {
 public:
  GlobalShortcutPlugin() : CommandPlugin("global-shortcut") {
    commands_.on("register", [this](Shell& shell, PluginCall& c) {
      // The whole list is parsed before the first grab, so one malformed text makes the command
      // fail with nothing registered.
      for (const auto& accel : accelerators(c)) {
        // The lock spans the lookup, the grab and the store, so two windows registering the same
        // accelerator at once cannot both find it free.
        std::lock_guard lock(mutex_);
        auto it = owners_.find(accel);
        if (it != owners_.end()) {
          // The same page may register again, for instance after a reload.
          if (it->second == c.window_label()) continue;
          throw std::runtime_error("Shortcut " + accel + " is already registered");
        }
        // A returned text is the reason the grab failed. The owner is stored only after a
        // successful grab, so owners_ lists no shortcut that the service refused.
        if (auto error = shell.services().shortcuts().grab(accel)) throw std::runtime_error(*error);
        owners_[accel] = c.window_label();
      }
      c.resolve(nullptr);
    });
    commands_.on("unregister", [this](Shell& shell, PluginCall& c) {
      for (const auto& accel : accelerators(c)) {
        std::lock_guard lock(mutex_);
        // Only a shortcut present in the table is released. One that was not registered is passed
        // over, and the command still resolves.
        if (owners_.erase(accel)) shell.services().shortcuts().release(accel);
      }
      c.resolve(nullptr);
    });
  }

  void on_start(Shell& shell) override {
    // The sink keeps this plugin and the shell by pointer and reference, so both must outlive its
    // last call.
    shell.services().shortcuts().set_sink([this, &shell](const std::string& accel, GlobalShortcuts::State state) {
      std::string owner;
      {
        // The label is copied inside this short block so that the lock is free again before the
        // event is emitted. Code reached from emit_to can then use the plugin's commands without
        // blocking on mutex_.
        std::lock_guard lock(mutex_);
        auto it = owners_.find(accel);
        // An event may still arrive after its shortcut was unregistered; with no owner left it is
        // dropped.
        if (it == owners_.end()) return;
        owner = it->second;
      }
      shell.emit_to(
          owner, kGlobalShortcutEvent,
          Json{{"shortcut", accel}, {"state", state == GlobalShortcuts::State::Pressed ? "Pressed" : "Released"}});
    });
  }

  void on_exit(Shell& shell) override {
    // Releases every shortcut still held and empties the table, so an event that comes later finds
    // no owner and is dropped.
    std::lock_guard lock(mutex_);
    for (const auto& [accel, owner] : owners_) shell.services().shortcuts().release(accel);
    owners_.clear();
  }

 private:
  // {shortcut: text} or {shortcuts: [texts]}, each made canonical.
  static std::vector<std::string> accelerators(const PluginCall& c) {
    std::vector<std::string> raw;
    // The plural key wins when both are given. Either key accepts a single text or a list.
    const char* key = c.has("shortcuts") ? "shortcuts" : "shortcut";
    const Json& v = c.value(key);
    if (v.is_string()) {
      raw.push_back(v.get<std::string>());
    } else if (v.is_array()) {
      for (const auto& s : v) {
        if (!s.is_string()) throw c.error(key, "expected a list of texts");
        raw.push_back(s.get<std::string>());
      }
    } else {
      throw c.error(key, "expected a text or a list of texts");
    }
    // One bad text fails the whole list. Duplicates are kept, which is harmless: "Ctrl+K" and
    // "control+k" both become "Ctrl+K", and register skips the second because the same window
    // already owns it.
    std::vector<std::string> out;
    for (const auto& r : raw) {
      auto accel = canonical_accelerator(r);
      if (!accel) throw c.error(key, "\"" + r + "\" is not a keyboard shortcut");
      out.push_back(*accel);
    }
    return out;
  }

  std::mutex mutex_;
  // Guarded by mutex_. Keys are canonical texts, so different spellings of a shortcut meet in one
  // entry, and each has exactly one owner.
  std::map<std::string, std::string> owners_;  // accelerator -> window label
};

}  // namespace

// Splits the text at "+", collects modifiers as flags and allows one other token as the key, then
// writes the modifiers in a fixed order. So "alt + control + k" and "Ctrl+Alt+K" both give
// "Ctrl+Alt+K". A key without modifiers is accepted: "f5" gives "F5".
std::optional<std::string> canonical_accelerator(std::string_view text) {
  bool ctrl = false, alt = false, shift = false, super = false;
  std::optional<std::string> key;
  std::size_t start = 0;
  // The comparison is "<=" so that a text ending in "+" gets one more round. For "Ctrl+" (size 5)
  // start becomes 5, the token is empty and the text is refused; an empty text fails the same way.
  while (start <= text.size()) {
    auto plus = text.find('+', start);
    // A trailing "+" after a separator names the plus key itself: not supported.
    std::string_view token = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.empty()) return std::nullopt;
    const std::string t = lower(token);
    if (t == "ctrl" || t == "control" || t == "commandorcontrol" || t == "cmdorctrl") {
      ctrl = true;
    } else if (t == "alt" || t == "option") {
      alt = true;
    } else if (t == "shift") {
      shift = true;
    } else if (t == "super" || t == "meta" || t == "cmd" || t == "command") {
      super = true;
    } else {
      // A second key, as in "A+B", refuses the text. A repeated modifier only sets its flag again.
      if (key) return std::nullopt;
      key = canonical_key(token);
      if (!key) return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Modifiers alone, such as "Ctrl+Shift", are not an accelerator.
  if (!key) return std::nullopt;
  std::string out;
  // This order is part of the table key: register, unregister and the sink find each other's
  // entries by this exact text, so the service must report accelerators in the same form.
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (super) out += "Super+";
  return out + *key;
}

std::unique_ptr<Plugin> make_global_shortcut_plugin() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace velmor
