// The permission table resolved from the compiled-in data file: its counts,
// the expansion rules, the golden dump of the resolved grants, the check of
// an invocation, and refusal of inconsistent data.
#include "acl/permission_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace velmor::acl;
using velmor::acl::Json;

// The function-local static resolves the data on the first call and keeps the result for the rest
// of the run, so the reference returned stays valid and every test reads the same table. If the
// data cannot be resolved, the first test that asks for the table gets the exception.
const PermissionTable& table() {
  static const auto t = resolve_permission_table(embedded_permission_data());
  return *t;
}

// Runs the table's own check over each allowed name, as an app page, with the label given for both
// name arguments. The answer therefore includes the pattern matching and not just the stored
// entries. A label without grants gives an empty set.
std::set<std::string> invoke_names_for(const std::string& window) {
  std::set<std::string> out;
  for (const auto& [name, entries] : table().allowed) {
    if (table().check(name, window, window, true)) out.insert(name);
  }
  return out;
}

// Keeps the order of the entries, which the callers compare. at() throws for an entry without
// "path", so a scope entry of another shape fails the test instead of being passed over.
std::vector<std::string> paths(const std::vector<Json>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.at("path").get<std::string>());
  return out;
}

TEST(PermissionTable, HoldsTheManifestsWithTheirCounts) {
  const auto& t = table();
  std::vector<std::string> ids;
  // The expected ids are in sorted order and compared as a list, so the order in which the table
  // iterates its manifests is checked too.
  for (const auto& [id, m] : t.manifests) ids.push_back(id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{
                "autostart",       "core",      "core:app",     "core:event",  "core:image", "core:menu", "core:path",
                "core:resources",  "core:tray", "core:webview", "core:window", "deep-link",  "dialog",    "fs",
                "global-shortcut", "http",      "notification", "os",          "process",    "shell",     "updater",
                "window-state"}));
  // Ids that begin with "core" add to the first sum, the others to the second. "fs" is left out
  // because it alone has sets; its counts follow separately.
  std::size_t core = 0, plugins = 0;
  for (const auto& [id, m] : t.manifests) {
    if (id == "fs") continue;
    (id.starts_with("core") ? core : plugins) += m.permissions.size();
    EXPECT_TRUE(m.sets.empty()) << id;
    EXPECT_TRUE(m.default_set.has_value()) << id;
  }
  // The nine areas listed in per_core below add up to the same number: 30 + 8 + 10 + 44 + 16 + 2 +
  // 24 + 36 + 156 = 326. The manifest "core" itself thus holds no permissions, only its default
  // set.
  EXPECT_EQ(core, 326u);
  EXPECT_EQ(plugins, 118u);
  const Manifest& fs = *t.manifest("fs");
  EXPECT_EQ(fs.permissions.size(), 140u);
  EXPECT_EQ(fs.sets.size(), 151u);
  // Counts the permissions that carry a scope list and, separately, the entries in those lists. A
  // permission with an empty list would raise the first number and not the second.
  std::size_t scope_permissions = 0, scope_entries = 0;
  for (const auto& [id, p] : fs.permissions) {
    if (!p.scope_allow) continue;
    ++scope_permissions;
    scope_entries += p.scope_allow->size();
  }
  EXPECT_EQ(scope_permissions, 75u);
  EXPECT_EQ(scope_entries, 145u);

  const std::pair<const char*, std::size_t> per_core[] = {
      {"core:app", 30},     {"core:event", 8},     {"core:image", 10},   {"core:menu", 44},
      {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},    {"core:webview", 36},
      {"core:window", 156}, {"dialog", 10},        {"notification", 32}, {"os", 16}};
  for (auto [id, n] : per_core) EXPECT_EQ(t.manifest(id)->permissions.size(), n) << id;
}

TEST(PermissionTable, ExpandsReferencesByTheRules) {
  const auto& t = table();
  // The core default set reaches into the nine core areas.
  const Expansion core = t.expand("core:default");
  EXPECT_EQ(core.allow.size(), 92u);
  EXPECT_TRUE(core.deny.empty());
  // Split at the last colon: the set "default" of "core:path".
  EXPECT_EQ(t.expand("core:path:default").allow,
            (std::vector<std::string>{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                      "basename", "is_absolute"}));
  // The part after "allow-" or "deny-" becomes the command with each dash turned into an
  // underscore. The prefix alone decides which of the two lists receives it.
  EXPECT_EQ(t.expand("core:menu:allow-set-as-windows-menu-for-nsapp").allow,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(t.expand("core:menu:deny-set-as-windows-menu-for-nsapp").deny,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  // Three permission names lead to the one command "message", so granting any of them grants that
  // command for every kind of message box. The deny names below work the same way.
  for (const char* alias : {"dialog:allow-ask", "dialog:allow-confirm", "dialog:allow-message"}) {
    EXPECT_EQ(t.expand(alias).allow, std::vector<std::string>{"message"}) << alias;
  }
  for (const char* alias : {"dialog:deny-ask", "dialog:deny-confirm", "dialog:deny-message"}) {
    EXPECT_EQ(t.expand(alias).deny, std::vector<std::string>{"message"}) << alias;
  }
  // The default set exists but grants nothing, so a window gets shortcut commands only through
  // permissions that are named one by one.
  EXPECT_TRUE(t.expand("global-shortcut:default").allow.empty());
  EXPECT_EQ(t.expand("os:default").allow.size(), 7u);
  EXPECT_EQ(t.expand("shell:allow-open").allow, std::vector<std::string>{"open"});
  // Two names of different manifests are different permissions: both allow a
  // command "register", but the main window, granted only the global-shortcut
  // one, may invoke only that plugin's command.
  EXPECT_EQ(t.expand("deep-link:allow-register").allow, std::vector<std::string>{"register"});
  EXPECT_EQ(t.expand("global-shortcut:allow-register").allow, std::vector<std::string>{"register"});
  EXPECT_TRUE(t.check("plugin:global-shortcut|register", "main", "main", true));
  EXPECT_FALSE(t.check("plugin:deep-link|register", "main", "main", true));

  const Expansion fs_default = t.expand("fs:default");
  // Inside this default set the two scope names come out as commands, while scope_allow stays
  // empty. Expanded on its own below, "fs:scope-app-index" gives paths instead. As a result
  // "plugin:fs|scope-app-index" passes the check for "main", although the grant opens no folder.
  EXPECT_EQ(fs_default.allow, (std::vector<std::string>{"mkdir", "scope-app-index", "read_dir", "read_file",
                                                        "read_text_file", "read_text_file_lines",
                                                        "read_text_file_lines_next", "exists", "scope-app-recursive"}));
  EXPECT_TRUE(fs_default.deny.empty());
  EXPECT_TRUE(fs_default.scope_allow.empty());
  // An allow permission may bring along helper commands that the named one depends on: reading
  // lines also needs the "next" command, and write_file needs open and write. The matching deny
  // permissions name just the one command.
  EXPECT_EQ(t.expand("fs:allow-read-text-file-lines").allow,
            (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(t.expand("fs:deny-read-text-file-lines").deny, std::vector<std::string>{"read_text_file_lines"});
  EXPECT_EQ(t.expand("fs:allow-write-file").allow, (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(t.expand("fs:deny-write-file").deny, std::vector<std::string>{"write_file"});
  EXPECT_EQ(paths(t.expand("fs:scope-app-index").scope_allow),
            (std::vector<std::string>{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(t.expand("fs:scope-app").scope_allow.size(), 10u);
  EXPECT_EQ(paths(t.expand("fs:scope-app-recursive").scope_allow)[1], "$APPCONFIG/**");
  EXPECT_EQ(paths(t.expand("fs:scope-home-recursive").scope_allow), (std::vector<std::string>{"$HOME", "$HOME/**"}));
  const Expansion exe_read = t.expand("fs:allow-exe-read");
  // One reference can give both commands and paths: here the commands of read-all together with
  // the two $EXE entries.
  EXPECT_EQ(exe_read.allow, t.expand("fs:read-all").allow);
  EXPECT_EQ(paths(exe_read.scope_allow), (std::vector<std::string>{"$EXE", "$EXE/*"}));
  auto meta = t.expand("fs:read-meta").allow, dirs = t.expand("fs:read-dirs").allow;
  // The lists are compared in order, so "size" has to come last, after all the commands of
  // read-dirs.
  dirs.push_back("size");
  EXPECT_EQ(meta, dirs);
}

TEST(PermissionTable, GrantsEachWindowItsCommandsAndScopes) {
  const auto& t = table();
  EXPECT_EQ(t.allowed.size(), 161u);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_FALSE(t.check_app_commands);
  const auto main = invoke_names_for("main");
  // 161 is also the size of the whole table, so "main" may invoke every name in it, and "overlay"
  // has exactly the same set.
  EXPECT_EQ(main.size(), 161u);
  EXPECT_EQ(invoke_names_for("overlay"), main);
  const auto chat = invoke_names_for("chat-overlay");
  EXPECT_EQ(chat.size(), 93u);
  EXPECT_TRUE(chat.count("plugin:window|start_dragging"));
  EXPECT_TRUE(invoke_names_for("updater").empty());
  // Labels are compared with their case, so "Main" gets none of the grants of "main".
  EXPECT_TRUE(invoke_names_for("Main").empty());

  std::size_t patterns = 0;
  for (const auto& [name, entries] : t.allowed) {
    EXPECT_GE(entries.size(), 1u);
    EXPECT_LE(entries.size(), 4u);
    for (const auto& e : entries) patterns += e.windows.size();
  }
  // The sum is that of the three windows: 93 for chat-overlay and 161 each for main and overlay,
  // 415 in all. A command granted twice to the same window would push it higher.
  EXPECT_EQ(patterns, 93u + 2 * 161u);

  ASSERT_EQ(t.command_scopes.size(), 5u);
  const auto& shell = t.command_scopes.at(1);
  // Asserted rather than expected, because the lines below index up to element 9 and must not read
  // past the end of a shorter list.
  ASSERT_EQ(shell.allow.size(), 10u);
  // The raw string holds two backslashes for each one in the path; parsing the JSON halves them.
  EXPECT_EQ(shell.allow[1], Json::parse(R"({"args":false,"cmd":"C:\\Program Files\\WireGuard\\wireguard.exe",
                                             "name":"wireguard-pf64","sidecar":false})"));
  EXPECT_EQ(shell.allow[9]["name"], "sc");
  const Json addresses =
      Json::parse(R"([{"url":"https://*"},{"url":"http://localhost:*"},{"url":"http://127.0.0.1:*"}])");
  // Listed in the order of their scope keys. Key 1 belongs to the shell and keys 2 to 5 to these
  // four, so key - 2 is the index: key 4 is http[2], the reading of a body.
  const char* http[] = {"plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_read_body",
                        "plugin:http|fetch_send"};
  for (std::uint64_t key = 2; key <= 5; ++key) {
    EXPECT_EQ(Json(t.command_scopes.at(key).allow), addresses);
    EXPECT_TRUE(t.command_scopes.at(key).deny.empty());
    ASSERT_EQ(t.allowed.at(http[key - 2]).size(), 1u);
    EXPECT_EQ(t.allowed.at(http[key - 2])[0].scope, key);
  }
  EXPECT_EQ(t.allowed.at("plugin:shell|execute")[0].scope, 1u);
  // The file-system scope is present but empty. The fs commands are granted, yet no path is opened
  // to them by this scope.
  ASSERT_EQ(t.global_scopes.size(), 1u);
  EXPECT_TRUE(t.global_scopes.at("fs").allow.empty());
  EXPECT_TRUE(t.global_scopes.at("fs").deny.empty());
}

TEST(PermissionTable, MatchesTheGoldenDumpOfTheResolvedGrants) {
  const std::string path = std::string(VELMOR_TEST_SOURCE_DIR) + "/golden/permission_grants.txt";
  const std::string dump = dump_grants(table());
  // Being set is enough, whatever the value. The run then writes the file and is reported as
  // skipped, so that it can't be mistaken for a comparison that passed.
  if (std::getenv("VELMOR_UPDATE_GOLDEN")) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // skip. Binary mode here and in the reading below keeps the line ends byte for byte.
    std::ofstream(path, std::ios::binary) << dump;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str()) << "regenerate with VELMOR_UPDATE_GOLDEN=1 after a deliberate change";
}

TEST(PermissionTable, ChecksAnInvocationByNameWindowAndPage) {
  struct Case {
    const char* invoke;
    const char* window;
    bool app_page;
    bool allowed;
  };
  // An invocation passes only if the name is granted, the label matches as a whole and the page is
  // one of the app's. The start_dragging rows for "main" show the last two: one is refused for the
  // page alone, the other for a trailing space in the label.
  const Case cases[] = {
      {"plugin:window|unminimize", "main", true, false},
      {"plugin:window|set_focus", "chat-overlay", true, false},
      {"plugin:window|hide", "chat-overlay", true, false},
      {"plugin:window|start_dragging", "chat-overlay", true, true},
      {"plugin:window|is_visible", "chat-overlay", true, true},
      {"plugin:event|emit", "chat-overlay", true, true},
      {"plugin:shell|open", "chat-overlay", true, false},
      {"plugin:shell|execute", "overlay", true, true},
      {"plugin:window|set_ignore_cursor_events", "overlay", true, true},
      {"plugin:event|listen", "updater", true, false},
      {"plugin:fs|scope-app-index", "main", true, true},
      {"plugin:window|start_dragging", "main", false, false},
      {"plugin:window|start_dragging", "main ", true, false},
      {"plugin:app|version", "chat-overlay", true, true},
  };
  for (const auto& c : cases) {
    // check() answers an optional match; only its presence matters here.
    EXPECT_EQ(table().check(c.invoke, c.window, c.window, c.app_page).has_value(), c.allowed)
        << c.invoke << " from " << c.window;
  }
}

TEST(PermissionTable, GlobPatternsMatchWholeLabelsCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // In the last two rows the pattern is a\* once the C++ escapes are read, so the star stands for
  // itself: "a*" matches and "ab" does not.
  const Case cases[] = {{"main", "main", true},
                        {"main", "Main", false},
                        {"main", "main2", false},
                        {"over*", "overlay", true},
                        {"*-overlay", "chat-overlay", true},
                        {"m?in", "main", true},
                        {"[cm]ain", "main", true},
                        {"[!m]ain", "main", false},
                        {"w[0-9]", "w7", true},
                        {"w[0-9]", "wx", false},
                        {"a\\*", "a*", true},
                        {"a\\*", "ab", false}};
  for (const auto& c : cases)
    EXPECT_EQ(GlobPattern(c.pattern).matches(c.label), c.match) << c.pattern << " " << c.label;
  // An unclosed class, a backslash with nothing after it and an empty pattern are refused when the
  // pattern is built, not when it is first matched.
  for (const char* bad : {"[abc", "x\\", ""}) EXPECT_THROW(GlobPattern{bad}, std::invalid_argument) << bad;
}

TEST(PermissionTable, RefusesInconsistentData) {
  // The default set grants only a_b, through the permission allow-a-b; "c" is declared but not
  // granted.
  const char* manifest = R"("m": {"commands": ["a_b", "c"], "default": ["allow-a-b"]})";
  auto doc = [&](const std::string& manifests, const std::string& capabilities) {
    return "{\"manifests\": {" + manifests + "}, \"capabilities\": [" + capabilities + "]}";
  };
  // A well-formed document resolves, so each failure below is the one fault.
  auto ok =
      resolve_permission_table(doc(manifest, R"({"identifier":"x","windows":["w"],"permissions":["m:default"]})"));
  EXPECT_TRUE(ok->check("plugin:m|a_b", "w", "w", true).has_value());

  // In order: commands out of sorted order, a default naming an undeclared command, a set that
  // contains itself, a written permission whose name a command already produces, an allow list
  // with an unknown command and an unknown key. Then capabilities with an unknown manifest, a
  // malformed window pattern, no windows and a permission without its manifest, followed by a
  // wrong type and text that is not JSON.
  const std::string broken[] = {
      doc(R"("m": {"commands": ["c", "a"]})", ""),
      doc(R"("m": {"commands": ["a"], "default": ["allow-b"]})", ""),
      doc(R"("m": {"commands": ["a"], "sets": {"s": ["s"]}})", ""),
      doc(R"("m": {"commands": ["a"], "permissions": {"allow-a": {}}})", ""),
      doc(R"("m": {"commands": ["a"], "allow_lists": {"allow-a": ["zz"]}})", ""),
      doc(R"("m": {"commands": ["a"], "colour": 1})", ""),
      doc(manifest, R"({"identifier":"x","windows":["w"],"permissions":["n:default"]})"),
      doc(manifest, R"({"identifier":"x","windows":["w["],"permissions":["m:default"]})"),
      doc(manifest, R"({"identifier":"x","windows":[],"permissions":["m:default"]})"),
      doc(manifest, R"({"identifier":"x","windows":["w"],"permissions":["allow-c"]})"),
      "{\"manifests\": 3}",
      "not json",
  };
  // The pattern "w[" makes GlobPattern throw std::invalid_argument, which is not a runtime_error,
  // so this also demands that the resolver reports it as its own kind of error.
  for (const auto& data : broken) EXPECT_THROW(resolve_permission_table(data), std::runtime_error) << data;
}

}  // namespace
