// The permission check of "plugin:" commands over any command name, window
// label, webview label and page origin, against the table compiled into the
// program; and the window patterns' reader and matcher over any pattern.
// Properties: only the application's own pages are ever admitted; an
// admitted call names an allowed command and every grant it answers admits
// that window, while no denial does; the matcher agrees with fnmatch(3) on
// the table's patterns.
#include <fnmatch.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "acl/permission_table.h"
#include "config/app_config.h"
#include "fuzz_check.h"

namespace {

using velmor::acl::GlobPattern;
using velmor::acl::GrantEntry;
using velmor::acl::PermissionTable;
using velmor::fuzz::escaped;

const PermissionTable& table() {
  static const auto resolved = velmor::acl::resolve_permission_table(velmor::acl::embedded_permission_data());
  return *resolved;
}

bool admits(const GrantEntry& entry, const std::string& window) {
  return std::any_of(entry.windows.begin(), entry.windows.end(),
                     [&](const GlobPattern& p) { return p.matches(window); });
}

// A label holding no NUL byte, so that fnmatch(3) sees all of it.
void check_against_fnmatch(const GrantEntry& entry, const std::string& window) {
  if (window.find('\0') != std::string::npos) return;
  for (const GlobPattern& p : entry.windows) {
    const bool expected = fnmatch(p.text().c_str(), window.c_str(), 0) == 0;
    FUZZ_CHECK(p.matches(window) == expected, "pattern %s on %s: %d, fnmatch says %d", escaped(p.text()).c_str(),
               escaped(window).c_str(), int(!expected), int(expected));
  }
}

void check_call(velmor::fuzz::Parts& parts) {
  std::string invoke(parts.next());
  // A name without the prefix is made one, so that most inputs reach the table.
  if (!invoke.starts_with("plugin:")) invoke.insert(0, "plugin:");
  const std::string window(parts.next());
  const std::string webview(parts.next());
  const std::string_view origin = parts.next();
  const velmor::Context context;
  const bool app_page = velmor::is_app_page_origin(context, origin);
  FUZZ_CHECK(app_page == (origin == velmor::kAssetOrigin), "origin %s taken for the application's",
             escaped(origin).c_str());

  const auto grants = table().check(invoke, window, webview, app_page);
  if (auto a = table().allowed.find(invoke); a != table().allowed.end()) {
    for (const auto& entry : a->second) check_against_fnmatch(entry, window);
  }
  if (!grants) return;
  FUZZ_CHECK(app_page, "%s admitted for the origin %s", escaped(invoke).c_str(), escaped(origin).c_str());
  FUZZ_CHECK(!grants->empty(), "%s admitted without a grant", escaped(invoke).c_str());
  const auto allowed = table().allowed.find(invoke);
  FUZZ_CHECK(allowed != table().allowed.end(), "%s admitted but not in the table", escaped(invoke).c_str());
  for (const GrantEntry* grant : *grants) {
    FUZZ_CHECK(grant >= allowed->second.data() && grant < allowed->second.data() + allowed->second.size(),
               "a grant of another command answered for %s", escaped(invoke).c_str());
    FUZZ_CHECK(admits(*grant, window), "%s admitted for window %s by a grant that does not name it",
               escaped(invoke).c_str(), escaped(window).c_str());
    if (grant->scope) FUZZ_CHECK(table().command_scope(*grant->scope), "a grant's scope is missing");
  }
  if (auto d = table().denied.find(invoke); d != table().denied.end()) {
    for (const auto& entry : d->second) {
      FUZZ_CHECK(!admits(entry, window), "%s admitted for window %s despite a denial", escaped(invoke).c_str(),
                 escaped(window).c_str());
    }
  }
}

// Any pattern text: refused with std::invalid_argument, or read; a read
// pattern matches any label without reading outside either text. The
// matcher backtracks over each "*", so patterns are kept to the few stars
// a window pattern has.
void check_pattern(velmor::fuzz::Parts& parts) {
  const std::string text(parts.next());
  const std::string label(parts.rest().substr(0, 64));
  if (std::count(text.begin(), text.end(), '*') > 3) return;
  std::unique_ptr<GlobPattern> pattern;
  try {
    pattern = std::make_unique<GlobPattern>(text);
  } catch (const std::invalid_argument&) {
    return;
  }
  const bool matched = pattern->matches(label);
  if (text.find_first_of("*?[\\") == std::string::npos) {
    FUZZ_CHECK(matched == (text == label), "literal pattern %s on %s", escaped(text).c_str(), escaped(label).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmor::fuzz::Parts parts(data, size);
  // The first byte picks the mode: a pattern when it is "~", a call otherwise.
  if (size > 0 && data[0] == '~') {
    parts.byte();
    check_pattern(parts);
  } else {
    check_call(parts);
  }
  return 0;
}
