// The permission table of the desktop shell: the permission manifests of the
// core areas and plugins, the resolved command table that says which window
// may invoke which "plugin:" command, and the scopes those grants carry.
//
// The table is resolved once, from the data file config/permissions.jsonc
// compiled into the program, on the context thread; any inconsistency in the
// data is an error there (and so a fatal start). Afterwards it is read-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::acl {

using Json = nlohmann::json;

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names, in order
  std::vector<std::string> deny;
  std::optional<std::vector<Json>> scope_allow;  // absent: no scope entries of this kind
  std::optional<std::vector<Json>> scope_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;           // always empty in this table
  std::vector<std::string> members;  // permission references, in stored order
};

struct Manifest {
  std::string identifier;
  std::vector<std::string> commands;  // byte order
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // ascending byte order, key = identifier
  std::map<std::string, PermissionSet> sets;      // besides the default set
};

// What a reference expands to: the union of its permissions' lists.
struct Expansion {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::vector<Json> scope_allow;
  std::vector<Json> scope_deny;
};

// A shell-style glob (*, ?, [...] with ! or ^ negation and ranges, \ escapes)
// matched case-sensitively against a whole label.
class GlobPattern {
 public:
  // Throws std::invalid_argument naming the position and the reason.
  explicit GlobPattern(std::string pattern);
  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

 private:
  std::string text_;
};

struct ResolvedScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Pages a grant admits. This table only ever admits the application's own
// pages (the embedded web client); no entry admits a remote page.
enum class GrantContext { AppPages };

struct GrantEntry {
  GrantContext context = GrantContext::AppPages;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope;  // key into the command scope table
};

class PermissionTable {
 public:
  std::map<std::string, Manifest> manifests;               // ascending byte order
  std::map<std::string, std::vector<GrantEntry>> allowed;  // invoke name -> grants
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;  // plugin identifier -> scope
  // Whether application commands are checked against the table too.
  bool check_app_commands = false;

  const Manifest* manifest(std::string_view id) const;
  // Expands a reference as seen from `holder` (the manifest that holds it,
  // for bare identifiers). Throws std::invalid_argument for an unknown one.
  Expansion expand(std::string_view reference, std::string_view holder = {}) const;

  // The invocation check of a "plugin:" command: the matching grants, or
  // nothing when the invocation is refused.
  std::optional<std::vector<const GrantEntry*>> check(std::string_view invoke_name, std::string_view window,
                                                      std::string_view webview, bool app_page) const;

  // Scope of a grant's reference, and the global scope of a plugin (or null).
  const ResolvedScope* command_scope(std::uint64_t key) const;
  const ResolvedScope* global_scope(std::string_view plugin) const;
};

// The plugin name of a manifest in invoke names: core areas without "core:".
std::string plugin_name(std::string_view manifest_id);
// "plugin:<plugin name>|<command>".
std::string invoke_name(std::string_view manifest_id, std::string_view command);

// Resolves the table from the text of the data file. Throws
// std::runtime_error describing the first inconsistency.
std::shared_ptr<const PermissionTable> resolve_permission_table(std::string_view data);

// The data file compiled into the program.
std::string_view embedded_permission_data();

// One line per invoke name of the allowed table: the name, then for each
// grant entry its window patterns (comma-separated) and its scope key;
// entries are separated by " | ".
std::string dump_grants(const PermissionTable& table);

}  // namespace velmor::acl
