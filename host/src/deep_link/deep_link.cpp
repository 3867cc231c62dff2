/*
 * Turns a launch's argument list into a deep link for the pages. This process's own arguments and
 * those handed over by a later launch both go through check_deep_link_arguments, which stores an
 * accepted URL in the shared DeepLinkState and emits an event; pages can also fetch it with
 * get_current. The state must be managed before the first check. Its mutex guards the current
 * links, while the schemes are set once at start.
 */
#include "deep_link/deep_link.h"

#include <system_error>

#include "app/diagnostics.h"
#include "app/entry.h"
#include "deep_link/url.h"
#include "shell/plugins/call.h"

namespace velmor {

// Reads desktop.schemes from the plugin's settings. Missing settings, another shape or entries
// that aren't strings are passed over without an error, so the list can be empty, and then no link
// is accepted.
std::vector<std::string> deep_link_schemes(const Context& context) {
  std::vector<std::string> schemes;
  const Json* settings = context.config.plugin_settings("deep-link");
  if (!settings) return schemes;
  const Json* list = nullptr;
  if (auto desktop = settings->find("desktop"); desktop != settings->end() && desktop->is_object()) {
    if (auto it = desktop->find("schemes"); it != desktop->end() && it->is_array()) list = &*it;
  }
  if (!list) return schemes;
  for (const auto& scheme : *list) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

std::optional<std::string> deep_link_in_arguments(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& schemes) {
  // A launch with further options is not taken as a link, even when one of them is a URL.
  if (args.size() != 2) return std::nullopt;
  // Parsing lower-cases the scheme; only then is it compared.
  auto scheme = url_scheme(args[1]);
  if (!scheme) return std::nullopt;
  bool known = false;
  // The configured text is compared as it stands with a lower-cased scheme, so the settings must
  // list schemes in lower case.
  for (const auto& s : schemes) known = known || s == *scheme;
  if (!known) return std::nullopt;
  UrlParseResult parsed = parse_absolute_url(args[1]);
  if (!parsed.url) return std::nullopt;
  // The normalised text goes on, not the argument as typed: with the scheme "app", "APP:/a/../b"
  // becomes "app:/b".
  return parsed.url->serialize();
}

void check_deep_link_arguments(Shell& shell, const std::vector<std::string>& args) {
  auto state = shell.state().try_get<DeepLinkState>();
  if (!state) return;
  auto url = deep_link_in_arguments(args, state->schemes);
  if (!url) return;
  // The event goes out under the lock, so that a page that asks right after
  // it gets this link or a later one.
  std::lock_guard lock(state->mutex);
  state->current = std::vector<std::string>{*url};
  shell.emit("deep-link://new-url", Json::array({*url}));
}

Json deep_link_get_current(Shell& shell) {
  auto state = shell.state().try_get<DeepLinkState>();
  if (!state) return nullptr;
  std::lock_guard lock(state->mutex);
  if (!state->current) return nullptr;
  return Json(*state->current);
}

std::string format_argument_list(const std::vector<std::string>& args) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (unsigned char c : args[i]) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            // Two digits per byte, so 0x1b becomes \x1b. Bytes from 0x80 up don't come here and
            // pass unchanged, which keeps UTF-8 text readable.
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
          } else {
            out += char(c);
          }
      }
    }
    out += '"';
  }
  return out + "]";
}

void on_second_instance(Shell& shell, const std::vector<std::string>& args, const std::string&) {
  check_deep_link_arguments(shell, args);
  // Shown and focused, but a minimised window stays minimised.
  if (Window* main = shell.get_window("main")) {
    main->show();
    main->set_focus();
  }
  log_info("[Deep Link] Second-instance argv: " + format_argument_list(args));
}

void SingleInstancePlugin::on_start(Shell& shell) {
  std::error_code ec;
  // The error-code overload keeps a failed lookup from throwing; the directory is then empty.
  Handover own{process_arguments(), std::filesystem::current_path(ec).string()};
  shell.claim_single_instance(own,
                              [&shell](Handover handover) { on_second_instance(shell, handover.args, handover.cwd); });
}

void DeepLinkPlugin::on_start(Shell& shell) {
  auto state = std::make_shared<DeepLinkState>();
  state->schemes = deep_link_schemes(shell.context());
  // Managed before the check below, which does nothing when it finds no state.
  shell.state().manage(state);
  // No page listens yet; the link waits for the pages' query.
  check_deep_link_arguments(shell, process_arguments());
}

bool DeepLinkPlugin::handle_command(Shell& shell, PluginCall& call) {
  if (call.command != "get_current") return false;
  call.resolve(deep_link_get_current(shell));
  return true;
}

}  // namespace velmor
