/*
 * Turns a JSON description of plugin manifests and capabilities into a table of grants, and
 * answers from it whether a window may call a command. resolve_permission_table builds every
 * manifest first, then walks the sets to prove that their references resolve, and last flattens
 * each capability's references into permissions, filing window patterns under
 * "plugin:name|command" keys. check reads only those flattened maps, while expand still walks the
 * sets. Bad patterns and references start as std::invalid_argument; the loading steps catch them
 * and rethrow std::runtime_error with the place in the data.
 */
#include "acl/permission_table.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace velmor::acl {
namespace {

// Being [[noreturn]], it lets callers go on after a failed test as if the value were good, with no
// return of their own.
[[noreturn]] void inconsistent(const std::string& what) { throw std::runtime_error("permission table: " + what); }

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// An empty list passes; callers that need at least one item, such as those reading scope variables
// or window labels, test for it themselves.
std::vector<std::string> string_list(const Json& value, const std::string& where) {
  if (!value.is_array()) inconsistent(where + " is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) inconsistent(where + " holds a value that is not a text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The entries stay raw JSON of any type: scope entries are carried here, not interpreted.
std::vector<Json> entry_list(const Json& value, const std::string& where) {
  if (!value.is_array()) inconsistent(where + " is not a list");
  return std::vector<Json>(value.begin(), value.end());
}

void add_permission(Manifest& m, Permission p) {
  // The id is copied first because p is moved from in the next line and the message still needs
  // the name. The same holds in add_set.
  const std::string id = p.identifier;
  if (!m.permissions.emplace(id, std::move(p)).second) inconsistent(m.identifier + " defines " + id + " twice");
}

void add_set(Manifest& m, PermissionSet s) {
  const std::string id = s.identifier;
  // Permissions and sets share one name space, since a reference does not say which it means. Only
  // this side looks for the clash, so a permission has to be added before a set that could bear
  // its name.
  if (m.permissions.count(id)) inconsistent(m.identifier + " has a permission and a set named " + id);
  if (!m.sets.emplace(id, std::move(s)).second) inconsistent(m.identifier + " defines the set " + id + " twice");
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself holds the searched
  // text is not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The file-system rule: three scope permissions per base name, and one set per
// template row with the base name put in place.
void add_scope_rules(Manifest& m, const Json& bases, const Json& templates) {
  if (!bases.is_object() || !templates.is_object()) inconsistent(m.identifier + ": scope rules are not objects");
  for (const auto& [base, variables_json] : bases.items()) {
    const auto variables = string_list(variables_json, m.identifier + " scope base " + base);
    if (variables.empty()) inconsistent(m.identifier + " scope base " + base + " has no variable");
    auto make = [&](const std::string& id, std::initializer_list<const char*> suffixes) {
      Permission p;
      p.identifier = id;
      p.scope_allow.emplace();
      for (const auto& v : variables) {
        for (const char* suffix : suffixes) p.scope_allow->push_back(Json{{"path", v + suffix}});
      }
      add_permission(m, std::move(p));
    };
    make("scope-" + base, {"", "/*"});
    make("scope-" + base + "-index", {""});
    make("scope-" + base + "-recursive", {"", "/**"});
    for (const auto& [name_template, members_json] : templates.items()) {
      // Without the placeholder every base would yield the same set name, and the second base
      // would fail as a duplicate.
      if (name_template.find("{B}") == std::string::npos) inconsistent("scope set " + name_template + " lacks {B}");
      PermissionSet s;
      s.identifier = replace_all(name_template, "{B}", base);
      for (const auto& member : string_list(members_json, "scope set " + name_template)) {
        s.members.push_back(replace_all(member, "{B}", base));
      }
      add_set(m, std::move(s));
    }
  }
}

Manifest build_manifest(const std::string& id, const Json& spec) {
  if (!spec.is_object()) inconsistent("manifest " + id + " is not an object");
  static const std::set<std::string> known_keys = {"commands",   "allow_lists", "permissions", "scope_bases",
                                                   "scope_sets", "sets",        "default"};
  // A misspelt member is refused here; otherwise it would be ignored and its rules would be lost
  // without a word.
  for (const auto& [key, value] : spec.items()) {
    if (!known_keys.count(key)) inconsistent("manifest " + id + " has an unknown member " + key);
  }
  Manifest m;
  m.identifier = id;
  m.commands = string_list(spec.value("commands", Json::array()), id + " commands");
  // Strictly ascending order also rules out duplicates, and the binary_search over the commands
  // below depends on it.
  for (std::size_t i = 1; i < m.commands.size(); ++i) {
    if (!(m.commands[i - 1] < m.commands[i])) inconsistent(id + " commands are not in byte order at " + m.commands[i]);
  }

  // Naming rule: allow-/deny- per command, each "_" turned into "-".
  for (const auto& command : m.commands) {
    // "get_state" gives allow-get-state and deny-get-state. Two commands that differ only in "_"
    // against "-" would give the same names, which add_permission refuses.
    const std::string name = hyphenated(command);
    add_permission(m, Permission{"allow-" + name, {command}, {}, std::nullopt, std::nullopt});
    add_permission(m, Permission{"deny-" + name, {}, {command}, std::nullopt, std::nullopt});
  }
  // (Members read through value() are copies; keep them alive while iterating.)
  const Json allow_lists = spec.value("allow_lists", Json::object());
  const Json permissions = spec.value("permissions", Json::object());
  const Json sets = spec.value("sets", Json::object());
  // Replaces the one-command list of a generated allow permission with a longer or different one.
  // It runs before the explicit permissions are added, so only generated names can be found, and a
  // deny- permission is turned away because its allow list is empty.
  for (const auto& [perm_id, list] : allow_lists.items()) {
    auto it = m.permissions.find(perm_id);
    if (it == m.permissions.end() || it->second.allow.empty()) {
      inconsistent(id + " allow_lists names " + perm_id + ", which is no generated allow permission");
    }
    it->second.allow = string_list(list, id + " " + perm_id);
    for (const auto& command : it->second.allow) {
      if (!std::binary_search(m.commands.begin(), m.commands.end(), command)) {
        inconsistent(id + " " + perm_id + " allows " + command + ", which is not a command of " + id);
      }
    }
  }
  for (const auto& [perm_id, body] : permissions.items()) {
    Permission p;
    p.identifier = perm_id;
    if (!body.is_object()) inconsistent(id + " permission " + perm_id + " is not an object");
    if (body.contains("allow")) p.allow = string_list(body["allow"], id + " " + perm_id);
    if (body.contains("deny")) p.deny = string_list(body["deny"], id + " " + perm_id);
    if (body.contains("scope_allow")) p.scope_allow = entry_list(body["scope_allow"], id + " " + perm_id);
    if (body.contains("scope_deny")) p.scope_deny = entry_list(body["scope_deny"], id + " " + perm_id);
    add_permission(m, std::move(p));
  }
  // The two members come together or not at all: if one is absent it is passed as null, which
  // add_scope_rules refuses as not being an object.
  if (spec.contains("scope_bases") || spec.contains("scope_sets")) {
    add_scope_rules(m, spec.value("scope_bases", Json()), spec.value("scope_sets", Json()));
  }
  // Sets come after all permissions so that add_set can see a name already taken. Their members
  // are not looked up yet, because they may refer to manifests still to be built.
  for (const auto& [set_id, members] : sets.items()) {
    add_set(m, PermissionSet{set_id, "", string_list(members, id + " set " + set_id)});
  }
  if (spec.contains("default")) {
    m.default_set = PermissionSet{"default", "", string_list(spec["default"], id + " default set")};
  }
  return m;
}

// One permission reached from a reference, with the manifest that defines it. The pointer leads
// into the table's manifests, so a leaf must not outlive them.
struct Leaf {
  std::string manifest;
  const Permission* permission;
};

// Splits a reference at its last colon; a bare identifier belongs to `holder`.
std::pair<std::string, std::string> split_reference(std::string_view reference, std::string_view holder) {
  // The last colon counts because manifest ids may hold colons themselves:
  // "core:window:allow-close" splits into "core:window" and "allow-close".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {std::string(holder), std::string(reference)};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

void collect_leaves(const PermissionTable& table, std::string_view reference, std::string_view holder,
                    std::vector<Leaf>& out, std::vector<std::string>& path) {
  auto [manifest_id, identifier] = split_reference(reference, holder);
  const Manifest* m = table.manifest(manifest_id);
  if (!m) throw std::invalid_argument("unknown manifest in reference " + std::string(reference));
  const PermissionSet* set = nullptr;
  // "default" is tested before the maps, so this word always means the manifest's default set.
  if (identifier == "default") {
    if (!m->default_set) throw std::invalid_argument(manifest_id + " has no default set");
    set = &*m->default_set;
  } else if (auto p = m->permissions.find(identifier); p != m->permissions.end()) {
    out.push_back(Leaf{manifest_id, &p->second});
    return;
  } else if (auto s = m->sets.find(identifier); s != m->sets.end()) {
    set = &s->second;
  } else {
    throw std::invalid_argument("unknown permission " + std::string(reference));
  }
  // The path holds only the sets now being expanded, not all those seen. A set reached by two
  // separate branches is therefore allowed and yields its leaves twice; only meeting a set inside
  // its own expansion is an error.
  const std::string key = manifest_id + ":" + identifier;
  if (std::find(path.begin(), path.end(), key) != path.end()) {
    throw std::invalid_argument("the set " + key + " contains itself");
  }
  path.push_back(key);
  // Bare members are read against the manifest that owns this set, not against the holder of the
  // outer reference.
  for (const auto& member : set->members) collect_leaves(table, member, manifest_id, out, path);
  path.pop_back();
}

std::vector<Leaf> leaves_of(const PermissionTable& table, std::string_view reference, std::string_view holder) {
  std::vector<Leaf> out;
  std::vector<std::string> path;
  collect_leaves(table, reference, holder, out, path);
  return out;
}

void append(std::vector<Json>& to, const std::optional<std::vector<Json>>& from) {
  if (from) to.insert(to.end(), from->begin(), from->end());
}

void resolve_capabilities(PermissionTable& table, const Json& capabilities) {
  if (!capabilities.is_array()) inconsistent("capabilities is not a list");
  // Scope numbers are handed out in the order of capabilities and grants, so reordering the data
  // renumbers them.
  std::uint64_t next_scope = 1;
  std::set<std::string> seen;
  for (const auto& cap : capabilities) {
    const std::string id = cap.value("identifier", "");
    if (id.empty() || !seen.insert(id).second) inconsistent("a capability has no or a repeated identifier");
    std::vector<GlobPattern> windows;
    for (const auto& label : string_list(cap.value("windows", Json::array()), "capability " + id + " windows")) {
      try {
        windows.emplace_back(label);
      } catch (const std::invalid_argument& e) {
        inconsistent("capability " + id + ": window pattern \"" + label + "\": " + e.what());
      }
    }
    // A capability without windows could never match a call, so it is treated as an error in the
    // data.
    if (windows.empty()) inconsistent("capability " + id + " names no window");

    const Json grants = cap.value("permissions", Json::array());
    for (const auto& grant : grants) {
      std::string reference;
      std::optional<std::vector<Json>> scope_allow, scope_deny;
      if (grant.is_string()) {
        reference = grant.get<std::string>();
      } else if (grant.is_object() && grant.contains("identifier") && grant["identifier"].is_string()) {
        reference = grant["identifier"].get<std::string>();
        if (grant.contains("allow")) scope_allow = entry_list(grant["allow"], reference + " allow");
        if (grant.contains("deny")) scope_deny = entry_list(grant["deny"], reference + " deny");
      } else {
        inconsistent("capability " + id + " holds a permission that is neither a text nor {identifier, ...}");
      }
      // A capability belongs to no manifest, so there is no holder to complete a bare identifier;
      // it is refused before leaves_of gets the empty holder.
      if (reference.find(':') == std::string::npos) {
        inconsistent("capability " + id + ": " + reference + " names no manifest");
      }
      std::vector<Leaf> leaves;
      try {
        leaves = leaves_of(table, reference, {});
      } catch (const std::invalid_argument& e) {
        inconsistent("capability " + id + ": " + e.what());
      }
      // Scope entries written beside a grant are added to every permission the reference expands
      // to. If a set has three members, each of the three gets its own scope plus the same extra
      // entries.
      for (const Leaf& leaf : leaves) {
        const Permission& p = *leaf.permission;
        std::vector<Json> allow, deny;
        append(allow, p.scope_allow);
        append(allow, scope_allow);
        append(deny, p.scope_deny);
        append(deny, scope_deny);
        if (p.allow.empty() && p.deny.empty()) {
          // A permission without commands widens or narrows its plugin as a whole.
          ResolvedScope& global = table.global_scopes[leaf.manifest];
          global.allow.insert(global.allow.end(), allow.begin(), allow.end());
          global.deny.insert(global.deny.end(), deny.begin(), deny.end());
          // No GrantEntry is made here, so the capability's window patterns do not limit what was
          // added to the global scope.
          continue;
        }
        std::optional<std::uint64_t> scope;
        // One number serves all commands of this permission within this grant. With both lists
        // empty no number is used up, and the entries carry no scope.
        if (!allow.empty() || !deny.empty()) {
          scope = next_scope++;
          table.command_scopes.emplace(*scope, ResolvedScope{std::move(allow), std::move(deny)});
        }
        for (const auto& command : p.allow) {
          table.allowed[invoke_name(leaf.manifest, command)].push_back(
              GrantEntry{GrantContext::AppPages, windows, {}, scope});
        }
        // A denial is filed with its scope too, but check refuses on the window match alone and
        // does not look at the scope.
        for (const auto& command : p.deny) {
          table.denied[invoke_name(leaf.manifest, command)].push_back(
              GrantEntry{GrantContext::AppPages, windows, {}, scope});
        }
      }
    }
  }
}

// The page test comes first and no pattern can make up for it. After that one match is enough, by
// window label or by webview label; with both lists empty nothing matches.
bool entry_matches(const GrantEntry& entry, std::string_view window, std::string_view webview, bool app_page) {
  if (entry.context == GrantContext::AppPages && !app_page) return false;
  for (const auto& p : entry.windows) {
    if (p.matches(window)) return true;
  }
  for (const auto& p : entry.webviews) {
    if (p.matches(webview)) return true;
  }
  return false;
}

// Glob matching over the pattern text from `pi` and the label from `li`.
bool glob_match(std::string_view pat, std::size_t pi, std::string_view s, std::size_t li) {
  // Expects a pattern that the GlobPattern constructor has accepted: the reads after a backslash
  // and inside a class rely on its checks rather than testing the length again.
  while (pi < pat.size()) {
    const char c = pat[pi];
    if (c == '*') {
      while (pi < pat.size() && pat[pi] == '*') ++pi;
      // A trailing star takes whatever is left, so "main-*" matches "main-2" and also "main-".
      if (pi == pat.size()) return true;
      // Tries each possible length for the star, up to and including the end of the label. For
      // "*-x" on "a-x", k = 0 fails on "a" and k = 1 matches the rest. Each further star nests
      // another such loop, so the cost grows steeply with their number.
      for (std::size_t k = li; k <= s.size(); ++k) {
        if (glob_match(pat, pi, s, k)) return true;
      }
      return false;
    }
    if (li >= s.size()) return false;
    if (c == '?') {
      ++pi;
      ++li;
      continue;
    }
    if (c == '[') {
      std::size_t j = pi + 1;
      bool negate = j < pat.size() && (pat[j] == '!' || pat[j] == '^');
      if (negate) ++j;
      bool matched = false;
      bool first = true;
      // The first member is taken even if it is "]", as in the constructor; both must agree on
      // where a class ends.
      while (j < pat.size() && (first || pat[j] != ']')) {
        first = false;
        char lo = pat[j] == '\\' ? pat[++j] : pat[j];
        char hi = lo;
        // A "-" makes a range only with a member behind it; in "[a-]" it is an ordinary character.
        // In "[a-z]" j moves from "a" to "z" here and the step below puts it on "]".
        if (j + 2 < pat.size() && pat[j + 1] == '-' && pat[j + 2] != ']') {
          hi = pat[j + 2] == '\\' ? pat[j + 3] : pat[j + 2];
          j += pat[j + 2] == '\\' ? 3 : 2;
        }
        if (lo <= s[li] && s[li] <= hi) matched = true;
        ++j;
      }
      // Fails when the result and the negation are equal. "[!a-c]" on "b" gives matched and negate
      // both true, so it fails; on "d" matched is false and the walk goes on.
      if (matched == negate) return false;
      pi = j + 1;
      ++li;
      continue;
    }
    const char literal = c == '\\' ? pat[++pi] : c;
    if (literal != s[li]) return false;
    ++pi;
    ++li;
  }
  // The whole label has to be used up: "main" does not match "main-2".
  return li == s.size();
}

}  // namespace

// Validates once so that matching needs no error path. A backslash must have a character after it,
// and a class must close: "a[b" is refused with position 1, and "[]" as well, because its "]"
// counts as a member.
GlobPattern::GlobPattern(std::string pattern) : text_(std::move(pattern)) {
  if (text_.empty()) throw std::invalid_argument("empty pattern");
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\\') {
      if (i + 1 == text_.size()) throw std::invalid_argument("dangling escape at position " + std::to_string(i));
      ++i;
    } else if (text_[i] == '[') {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '!' || text_[j] == '^')) ++j;
      if (j < text_.size() && text_[j] == ']') ++j;  // a leading ] is literal
      while (j < text_.size() && text_[j] != ']') j += text_[j] == '\\' ? 2 : 1;
      if (j >= text_.size()) throw std::invalid_argument("unclosed character class at position " + std::to_string(i));
      // Continues behind the class, so a "[" inside it does not open another one.
      i = j;
    }
  }
}

bool GlobPattern::matches(std::string_view label) const { return glob_match(text_, 0, label, 0); }

const Manifest* PermissionTable::manifest(std::string_view id) const {
  auto it = manifests.find(std::string(id));
  return it == manifests.end() ? nullptr : &it->second;
}

// Repeats are kept: a permission reached twice contributes its commands and scopes twice. An
// unknown reference throws std::invalid_argument.
Expansion PermissionTable::expand(std::string_view reference, std::string_view holder) const {
  Expansion out;
  for (const Leaf& leaf : leaves_of(*this, reference, holder)) {
    const Permission& p = *leaf.permission;
    out.allow.insert(out.allow.end(), p.allow.begin(), p.allow.end());
    out.deny.insert(out.deny.end(), p.deny.begin(), p.deny.end());
    append(out.scope_allow, p.scope_allow);
    append(out.scope_deny, p.scope_deny);
  }
  return out;
}

// Denials are tried first, so one matching denial outweighs any number of grants. A command
// without an entry is refused. A result is never an empty list, and its pointers lead into this
// table, so they are good only while it lives unchanged.
std::optional<std::vector<const GrantEntry*>> PermissionTable::check(std::string_view invoke, std::string_view window,
                                                                     std::string_view webview, bool app_page) const {
  const std::string key(invoke);
  if (auto d = denied.find(key); d != denied.end()) {
    for (const auto& entry : d->second) {
      if (entry_matches(entry, window, webview, app_page)) return std::nullopt;
    }
  }
  auto a = allowed.find(key);
  if (a == allowed.end()) return std::nullopt;
  std::vector<const GrantEntry*> matching;
  // Collects all matching grants instead of stopping at the first, since each may carry a
  // different scope.
  for (const auto& entry : a->second) {
    if (entry_matches(entry, window, webview, app_page)) matching.push_back(&entry);
  }
  if (matching.empty()) return std::nullopt;
  return matching;
}

const ResolvedScope* PermissionTable::command_scope(std::uint64_t key) const {
  auto it = command_scopes.find(key);
  return it == command_scopes.end() ? nullptr : &it->second;
}

const ResolvedScope* PermissionTable::global_scope(std::string_view plugin) const {
  auto it = global_scopes.find(std::string(plugin));
  return it == global_scopes.end() ? nullptr : &it->second;
}

// Drops the prefix once, so "core:window" with the command "close" becomes "plugin:window|close"
// in invoke_name. Ids without the prefix stay as they are.
std::string plugin_name(std::string_view manifest_id) {
  constexpr std::string_view core = "core:";
  if (manifest_id.starts_with(core)) manifest_id.remove_prefix(core.size());
  return std::string(manifest_id);
}

std::string invoke_name(std::string_view manifest_id, std::string_view command) {
  return "plugin:" + plugin_name(manifest_id) + "|" + std::string(command);
}

std::shared_ptr<const PermissionTable> resolve_permission_table(std::string_view data) {
  // Comments in the data are accepted. A syntax error yields a discarded value instead of an
  // exception, which the next line turns into the common error.
  Json doc = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (doc.is_discarded() || !doc.is_object()) inconsistent("the data file is not a JSON object");
  if (!doc.contains("manifests") || !doc["manifests"].is_object()) inconsistent("the data file has no manifests");

  auto table = std::make_shared<PermissionTable>();
  for (const auto& [id, spec] : doc["manifests"].items()) table->manifests.emplace(id, build_manifest(id, spec));

  // Every set member must resolve, and no set may contain itself.
  for (const auto& entry : table->manifests) {
    // Plain references: clang 14 lets no lambda capture a structured binding.
    const std::string& id = entry.first;
    const Manifest& m = entry.second;
    // Expands each member only for the exceptions it may throw and drops the leaves. A loop shows
    // up although the walk starts below the set: with a holding b and b holding a, checking a
    // visits b, then a, then b again, which is already on the path.
    auto check_set = [&](const PermissionSet& s) {
      for (const auto& member : s.members) {
        try {
          leaves_of(*table, member, id);
        } catch (const std::invalid_argument& e) {
          inconsistent(id + " set " + s.identifier + ": " + e.what());
        }
      }
    };
    if (m.default_set) check_set(*m.default_set);
    for (const auto& [set_id, s] : m.sets) check_set(s);
  }

  // Has to follow the manifests, as the leaves it reads point into them; it fills only the grant
  // and scope maps.
  resolve_capabilities(*table, doc.value("capabilities", Json::array()));
  return table;
}

// Writes one line per allowed command, its entries separated by " | " and the patterns of an entry
// by commas, for example "plugin:window|close  main,tool-* scope=3 | other". Denials and global
// scopes are not listed.
std::string dump_grants(const PermissionTable& table) {
  std::string out;
  for (const auto& [name, entries] : table.allowed) {
    out += name;
    const char* sep = "  ";
    for (const auto& entry : entries) {
      out += sep;
      sep = " | ";
      for (std::size_t i = 0; i < entry.windows.size(); ++i) out += (i ? "," : "") + entry.windows[i].text();
      if (entry.scope) out += " scope=" + std::to_string(*entry.scope);
    }
    out += '\n';
  }
  return out;
}

}  // namespace velmor::acl
