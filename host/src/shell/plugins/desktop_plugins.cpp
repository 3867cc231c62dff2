/*
 * Implements the desktop plugins for system information, process control, autostart, programs,
 * notifications, dialogs and files. Each plugin fills its command table in its constructor, and
 * the handlers later run with the shell and one call. Quick commands resolve the call directly,
 * while slower ones move its responder into a callback or worker that answers later, so they
 * finish their argument checks before that move. Program and file commands are first matched
 * against the scopes carried by the call. A restart is only recorded as a flag here, and the shell
 * is then asked to exit.
 */
#include "shell/plugins/desktop_plugins.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/diagnostics.h"
#include "app/runtime.h"
#include "platform/autostart_xdg.h"
#include "platform/programs.h"
#include "shell/desktop_services.h"

namespace velmor {
namespace fs = std::filesystem;

namespace {

// Set before the shell is asked to exit and read through restart_requested(), so the request
// outlives the plugin that took it.
std::atomic<bool> g_restart{false};

// ---------------------------------------------------------------- os

class OsPlugin final : public CommandPlugin {
 public:
  OsPlugin() : CommandPlugin("os") {
    // Zeroed first, so that the texts below are empty if the query fails. Machine and release are
    // read once here and copied into the handlers, which run long after this local is gone.
    utsname u{};
    ::uname(&u);
    const std::string machine = u.machine, release = u.release;
    commands_.on("platform", [](Shell&, PluginCall& c) { c.resolve("linux"); })
        .on("os_type", [](Shell&, PluginCall& c) { c.resolve("linux"); })
        .on("family", [](Shell&, PluginCall& c) { c.resolve("unix"); })
        .on("exe_extension", [](Shell&, PluginCall& c) { c.resolve(""); })
        .on("arch", [machine](Shell&, PluginCall& c) { c.resolve(machine == "amd64" ? "x86_64" : machine); })
        .on("version", [release](Shell&, PluginCall& c) { c.resolve(release); })
        .on("hostname",
            [](Shell&, PluginCall& c) {
              // The buffer is zeroed and one byte is held back from the call, so the name stays
              // terminated even if it is cut short.
              char name[256] = {};
              c.resolve(::gethostname(name, sizeof name - 1) == 0 ? Json(name) : Json());
            })
        .on("locale", [](Shell&, PluginCall& c) { c.resolve(locale()); });
  }

 private:
  // "de_DE.UTF-8" from the usual variables, as a language tag ("de-DE").
  static Json locale() {
    // The first variable that is set and not empty decides, even if it names no language: LC_ALL=C
    // with LANG=de_DE.UTF-8 answers null, not "de-DE".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      if (!v || !*v) continue;
      std::string s(v);
      // Drops the encoding and the modifier, so "pt_BR@latin" becomes "pt_BR". This has to come
      // before the comparison below, which would otherwise miss "C.UTF-8".
      s = s.substr(0, s.find_first_of(".@"));
      if (s == "C" || s == "POSIX" || s.empty()) return nullptr;
      std::replace(s.begin(), s.end(), '_', '-');
      return s;
    }
    return nullptr;
  }
};

// ---------------------------------------------------------------- process

class ProcessPlugin final : public CommandPlugin {
 public:
  ProcessPlugin() : CommandPlugin("process") {
    commands_
        .on("exit",
            [](Shell& shell, PluginCall& c) {
              // A missing or null code means 0. A code outside 32 bits throws here, before the
              // exit begins.
              const int code = int(c.has("code") ? c.integer("code", INT32_MIN, INT32_MAX) : 0);
              // Answered first, so that the page has its reply before the shutdown starts.
              c.resolve(nullptr);
              shell.exit(code);
            })
        .on("restart", [](Shell& shell, PluginCall& c) {
          // The flag must be set before exit() is called, so that code running after the shutdown
          // sees it.
          g_restart = true;
          c.resolve(nullptr);
          shell.exit(0);
        });
  }
};

// ---------------------------------------------------------------- autostart

// Launch at login, through the desktop's autostart entries.
class AutostartPlugin final : public CommandPlugin {
 public:
  AutostartPlugin() : CommandPlugin("autostart") {
    commands_.on("enable", [](Shell& shell, PluginCall& c) { switch_to(shell, c, true); })
        .on("disable", [](Shell& shell, PluginCall& c) { switch_to(shell, c, false); })
        .on("is_enabled", [](Shell& shell, PluginCall& c) {
          // A failed query is reported as an error rather than as "disabled".
          const AutostartState state = autostart_is_enabled(this_app(shell));
          if (state.error) throw std::runtime_error(*state.error);
          c.resolve(state.enabled);
        });
  }

 private:
  // The three commands build the entry's identity here from the same two config values, so
  // disabling and querying find the entry that enabling wrote.
  static AutostartApp this_app(const Shell& shell) {
    return autostart_app(shell.context().config.identifier, shell.context().config.product_name);
  }
  static void switch_to(Shell& shell, PluginCall& c, bool enabled) {
    const AutostartApp app = this_app(shell);
    // Both operations return an error text on failure and nothing on success, so one test covers
    // both.
    if (auto error = enabled ? autostart_enable(app) : autostart_disable(app)) throw std::runtime_error(*error);
    c.resolve(nullptr);
  }
};

// ---------------------------------------------------------------- shell

// Program output as text, with bytes that are not UTF-8 replaced.
std::string valid_utf8(const std::string& bytes) {
  // The JSON writer throws on invalid UTF-8 by default. Writing with the replace handler and
  // parsing the result gives text that can go into an answer: a lone byte 0xFF comes back as
  // U+FFFD, and valid text is unchanged.
  return Json::parse(Json(bytes).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// An argument rule of a program entry: `args` false (no arguments), true
// (any), or a list of fixed texts and {validator} patterns, one per place.
std::optional<std::string> check_arguments(const Json& rule, const std::vector<std::string>& args,
                                           const std::string& name) {
  // Returns nothing when the arguments fit and the refusal text otherwise. A true rule accepts any
  // arguments, and a false one accepts only an empty list.
  if (rule.is_boolean()) {
    if (rule.get<bool>() || args.empty()) return std::nullopt;
    return "Program " + name + " takes no arguments";
  }
  // The count must match exactly, as rules are applied by position. The rule ["-n", {"validator":
  // "\\d+"}] accepts "-n" "12" but refuses "-n" alone or a third argument. A rule of any other
  // type refuses as well.
  if (!rule.is_array() || rule.size() != args.size()) return "The arguments do not fit the rule of program " + name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Json& r = rule[i];
    // Starts as refused, so a rule entry that is neither a text nor a validator object admits
    // nothing.
    bool ok = false;
    if (r.is_string()) {
      ok = r.get<std::string>() == args[i];
    } else if (r.is_object() && r.contains("validator") && r["validator"].is_string()) {
      try {
        // The pattern must cover the whole argument: \d+ accepts "12" and refuses "12a". A
        // malformed pattern counts as no match, so a broken rule refuses instead of admitting.
        ok = std::regex_match(args[i], std::regex(r["validator"].get<std::string>()));
      } catch (const std::regex_error&) {
        ok = false;
      }
    }
    if (!ok) return "Argument " + std::to_string(i + 1) + " does not fit the rule of program " + name;
  }
  return std::nullopt;
}

// Opens targets with the desktop's launcher and runs programs listed in the scope. Running
// programs belong to a task group owned by the plugin, which on_exit joins.
class ShellPlugin final : public CommandPlugin {
 public:
  ShellPlugin() : CommandPlugin("shell") {
    commands_.on("open", [](Shell& shell, PluginCall& c) {
      const std::string target = c.text("path");
      // Refused openly rather than ignored, so that a page does not believe its chosen program was
      // used.
      if (c.has("with")) throw c.error("with", "choosing the program that opens a target is not supported");
      if (!shell_open_allowed(target))
        throw std::runtime_error("Opening " + target + " is not allowed by the shell's open rule");
      if (auto error = shell.services().launcher().open(target)) throw std::runtime_error(*error);
      c.resolve(nullptr);
    });
    commands_.on("execute", [this](Shell&, PluginCall& c) {
      const std::string name = c.text("program");
      std::vector<std::string> args;
      if (c.has("args")) {
        const Json& a = c.value("args");
        // A single text becomes exactly one argument and is not split at spaces: "-a -b" reaches
        // the program as one argument.
        if (a.is_string()) {
          args.push_back(a.get<std::string>());
        } else if (a.is_array()) {
          for (const auto& item : a) {
            if (!item.is_string()) throw c.error("args", "expected a list of texts");
            args.push_back(item.get<std::string>());
          }
        } else {
          throw c.error("args", "expected a text or a list of texts");
        }
      }
      // Programs are found by the name of their entry, never by path.
      const Json* entry = nullptr;
      // The scopes are all walked before the entry is used, so a deny in a later scope overrides
      // an allow found earlier. Among allow entries the first with the name wins.
      for (const acl::ResolvedScope* scope : c.scopes) {
        for (const auto& e : scope->deny) {
          if (e.value("name", "") == name)
            throw std::runtime_error("Program " + name + " is not allowed by the shell scope");
        }
        for (const auto& e : scope->allow) {
          if (!entry && e.value("name", "") == name) entry = &e;
        }
      }
      // An entry without a text `cmd` is answered like a missing one.
      if (!entry || !entry->contains("cmd") || !(*entry)["cmd"].is_string()) {
        throw std::runtime_error("Program " + name + " is not allowed by the shell scope");
      }
      // An entry without an `args` rule is treated as false, so it runs only without arguments.
      if (auto refusal = check_arguments(entry->value("args", Json(false)), args, name))
        throw std::runtime_error(*refusal);
      // Copied out of the scope entry, because the worker may still need it after this handler has
      // returned.
      const std::string cmd = (*entry)["cmd"].get<std::string>();
      // Runs to completion on a worker of the task runtime, however long
      // that takes; the exit waits for it.
      auto responder = std::make_shared<Responder>(std::move(c.invocation.responder));
      // The responder is shared between the worker and this handler, which still needs it to
      // reject the call when the group takes no more tasks.
      const bool started = tasks_.spawn([cmd, args, responder] {
        try {
          // Exceptions are caught in the worker itself: the handler has already returned by then,
          // so nothing further up could turn them into an answer. A missing exit code or signal is
          // sent as null.
          ProgramResult r = run_program(cmd, args);
          responder->resolve(Json{{"code", r.code ? Json(*r.code) : Json()},
                                  {"signal", r.signal ? Json(*r.signal) : Json()},
                                  {"stdout", valid_utf8(r.stdout_text)},
                                  {"stderr", valid_utf8(r.stderr_text)}});
        } catch (const std::exception& e) {
          responder->reject(e.what());
        }
      });
      if (!started) responder->reject("The program is exiting");
    });
  }

  // Waits for running programs, so their workers do not outlive the plugin. A program that runs
  // long delays the exit by as much.
  void on_exit(Shell&) override { tasks_.join(); }

 private:
  TaskGroup tasks_;
};

// ---------------------------------------------------------------- notification

class NotificationPlugin final : public CommandPlugin {
 public:
  NotificationPlugin() : CommandPlugin("notification") {
    // Takes over the responder, since the service reports availability through a callback that may
    // run after the handler returns. Answers a plain boolean.
    auto granted = [](Shell& shell, PluginCall& c) {
      shell.services().notifier().available([responder = std::make_shared<Responder>(std::move(
                                                 c.invocation.responder))](bool ok) { responder->resolve(ok); });
    };
    // The same availability query, answered as "granted" or "denied". The three commands that use
    // it, request_permission included, report what the service says and ask the user nothing
    // themselves.
    auto state = [](Shell& shell, PluginCall& c) {
      shell.services().notifier().available(
          [responder = std::make_shared<Responder>(std::move(c.invocation.responder))](bool ok) {
            responder->resolve(ok ? "granted" : "denied");
          });
    };
    commands_.on("is_permission_granted", granted)
        .on("request_permission", state)
        .on("permission_state", state)
        .on("check_permissions", state)
        .on("notify", [](Shell& shell, PluginCall& c) {
          const Json& options = c.value("options");
          if (!options.is_object()) throw c.error("options", "expected a map");
          // Reads one option: missing or null gives nothing, a text gives its value, and any other
          // type throws an error that names the full key, such as "options.body".
          auto text = [&](const char* key) -> std::optional<std::string> {
            if (!options.contains(key) || options[key].is_null()) return std::nullopt;
            if (!options[key].is_string()) throw c.error(std::string("options.") + key, "expected a string");
            return options[key].get<std::string>();
          };
          NotificationRequest request;
          request.title = text("title").value_or("");
          request.body = text("body").value_or("");
          // Remote pictures are not fetched; a local path or icon name is used as is.
          if (auto icon = text("icon"); icon && !icon->starts_with("http:") && !icon->starts_with("https:")) {
            request.icon = icon;
          }
          request.group = text("group");
          // Missing and empty titles are refused alike. This must come before the responder is
          // moved below, because the thrown error is answered through the call.
          if (request.title.empty()) throw c.error("options.title", "a notification needs a title");
          shell.services().notifier().notify(request, [responder = std::make_shared<Responder>(std::move(
                                                           c.invocation.responder))](std::optional<std::string> error) {
            if (error)
              responder->reject(*error);
            else
              responder->resolve(nullptr);
          });
        });
  }
};

// ---------------------------------------------------------------- dialog

class DialogPlugin final : public CommandPlugin {
 public:
  DialogPlugin() : CommandPlugin("dialog") {
    commands_.on("message", [](Shell& shell, PluginCall& c) {
      MessageDialogRequest r;
      r.message = c.text("message");
      // Without a title of its own, the dialog carries the product name.
      r.title = c.optional_text("title").value_or(shell.context().config.product_name);
      r.kind = c.optional_text("kind").value_or("info");
      // Kind and buttons are checked against their fixed lists here, so the dialog service gets
      // only these spellings; the match is case-sensitive.
      if (r.kind != "info" && r.kind != "warning" && r.kind != "error")
        throw c.error("kind", "expected info, warning or error");
      r.buttons = c.optional_text("buttons").value_or("Ok");
      if (r.buttons != "Ok" && r.buttons != "OkCancel" && r.buttons != "YesNo") {
        throw c.error("buttons", "expected Ok, OkCancel or YesNo");
      }
      // Left unset when the page gives none, which keeps "no label" distinct from a chosen one.
      r.ok_label = c.optional_text("okLabel");
      r.cancel_label = c.optional_text("cancelLabel");
      shell.services().dialogs().message(
          r, [responder = std::make_shared<Responder>(std::move(c.invocation.responder))](bool accepted) {
            responder->resolve(accepted);
          });
    });
    // Builds the handlers for both "open" and "save"; the flag is captured by value, so each keeps
    // its own mode.
    auto pick = [](bool save) {
      return [save](Shell& shell, PluginCall& c) {
        const Json options = c.has("options") ? c.value("options") : Json::object();
        if (!options.is_object()) throw c.error("options", "expected a map");
        FileDialogRequest r;
        r.save = save;
        // A default applies only when the key is missing. A value of the wrong type, such as a
        // number for the title, throws and becomes the error answer.
        r.title = options.value("title", std::string());
        // A save dialog names one file, so directory and multiple are forced to false and those
        // options are not even read.
        r.directory = !save && options.value("directory", false);
        r.multiple = !save && options.value("multiple", false);
        if (options.contains("defaultPath") && options["defaultPath"].is_string()) {
          r.default_path = options["defaultPath"].get<std::string>();
        }
        for (const auto& f : options.value("filters", Json::array())) {
          // A filter without a text name is an error, whereas an extension that is not a text is
          // skipped below.
          if (!f.is_object() || !f.value("name", Json()).is_string())
            throw c.error("options.filters", "expected {name, extensions}");
          std::vector<std::string> ext;
          for (const auto& e : f.value("extensions", Json::array())) {
            if (e.is_string()) ext.push_back(e.get<std::string>());
          }
          r.filters.emplace_back(f["name"].get<std::string>(), std::move(ext));
        }
        // Copied into the callback, because the request is a local and may be gone when the user
        // answers.
        const bool multiple = r.multiple;
        shell.services().dialogs().pick(
            r, [multiple, responder = std::make_shared<Responder>(std::move(c.invocation.responder))](
                   std::optional<std::vector<std::string>> paths) {
              // Cancelling, or choosing nothing, answers null. With `multiple` the answer is a
              // list even for one file; otherwise it is the bare path.
              if (!paths || paths->empty())
                responder->resolve(nullptr);
              else
                responder->resolve(multiple ? Json(*paths) : Json(paths->front()));
            });
      };
    };
    commands_.on("open", pick(false)).on("save", pick(true));
  }
};

// ---------------------------------------------------------------- fs

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // Accepts only absolute paths. An unset, empty or relative variable gives the fallback, so the
  // directories built from it do not depend on the working directory.
  return v && *v == '/' ? std::string(v) : fallback;
}

// The directory a scope variable names on this system; empty when unknown.
std::string directory_of(std::string_view var, const std::string& identifier) {
  const std::string home = env_or("HOME", "");
  // Without an absolute HOME no variable resolves, not even $TEMP, and scope entries then match
  // nothing.
  if (home.empty()) return {};
  const std::string data = env_or("XDG_DATA_HOME", home + "/.local/share");
  const std::string config = env_or("XDG_CONFIG_HOME", home + "/.config");
  const std::string cache = env_or("XDG_CACHE_HOME", home + "/.cache");
  // The names include the dollar sign and must match in full. With the identifier "demo" and
  // default directories, $APPLOG under /home/u is /home/u/.local/share/demo/logs.
  if (var == "$HOME") return home;
  if (var == "$DATA" || var == "$LOCALDATA") return data;
  if (var == "$CONFIG") return config;
  if (var == "$CACHE") return cache;
  if (var == "$TEMP") return env_or("TMPDIR", "/tmp");
  if (var == "$APPDATA" || var == "$APPLOCALDATA") return data + "/" + identifier;
  if (var == "$APPCONFIG") return config + "/" + identifier;
  if (var == "$APPCACHE") return cache + "/" + identifier;
  if (var == "$APPLOG") return data + "/" + identifier + "/logs";
  return {};
}

bool entry_admits(const Json& entry, const fs::path& path, const std::string& identifier) {
  // A malformed entry matches nothing, whether it stands in an allow list or a deny list.
  if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return false;
  std::string pattern = entry["path"].get<std::string>();
  int depth = 0;  // 0: the directory itself, 1: its direct entries, 2: anything below
  if (pattern.ends_with("/**")) {
    depth = 2;
    pattern.resize(pattern.size() - 3);
  } else if (pattern.ends_with("/*")) {
    depth = 1;
    pattern.resize(pattern.size() - 2);
  }
  const std::string dir = directory_of(pattern, identifier);
  if (dir.empty()) return false;
  const fs::path base = fs::path(dir).lexically_normal();
  if (path == base) return true;
  // Compares whole path components, not text prefixes. Against /c/demo, the path /c/demo/a/b gives
  // "a/b", two parts, which needs depth 2; /c/demo2 gives "../demo2" and is refused.
  const fs::path rel = path.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") return false;
  const auto parts = std::distance(rel.begin(), rel.end());
  return depth == 2 || (depth == 1 && parts == 1);
}

class FsPlugin final : public CommandPlugin {
 public:
  FsPlugin() : CommandPlugin("fs") {
    // Wraps a file operation with the scope check: op runs only after the path was admitted, and
    // its return value is the answer. File-system exceptions from op pass through as the error.
    auto path_command = [](auto op) {
      return [op](Shell& shell, PluginCall& c) {
        const std::string text = c.text("path");
        // A copy, so that the plugin's global scope can be added without changing the call. Its
        // deny entries then count against the command's own allow entries, and the other way
        // round.
        std::vector<const acl::ResolvedScope*> scopes = c.scopes;
        if (c.global_scope) scopes.push_back(c.global_scope);
        if (!path_in_scope(text, scopes, shell.context().config.identifier)) {
          throw std::runtime_error("Path " + text + " is not allowed by the file-system scope");
        }
        c.resolve(op(fs::path(text), c));
      };
    };
    commands_.on("exists", path_command([](const fs::path& p, PluginCall&) { return Json(fs::exists(p)); }))
        .on("mkdir", path_command([](const fs::path& p, PluginCall& c) {
              const bool recursive = c.args().value("options", Json::object()).value("recursive", false);
              // Without `recursive` the parent must already exist. A directory that is already
              // there is not an error in either mode.
              if (recursive)
                fs::create_directories(p);
              else
                fs::create_directory(p);
              return Json();
            }))
        .on("remove", path_command([](const fs::path& p, PluginCall& c) {
              const bool recursive = c.args().value("options", Json::object()).value("recursive", false);
              // A recursive remove of a missing path succeeds silently, while the plain one
              // reports it. The plain one also fails on a directory that is not empty.
              if (recursive)
                fs::remove_all(p);
              else if (!fs::remove(p))
                throw std::runtime_error("No such file: " + p.string());
              return Json();
            }))
        .on("read_dir", path_command([](const fs::path& p, PluginCall&) {
              Json out = Json::array();
              // Entries come in no particular order. The directory and file tests follow links, so
              // a link to a directory has both isDirectory and isSymlink set.
              for (const auto& e : fs::directory_iterator(p)) {
                out.push_back(Json{{"name", e.path().filename().string()},
                                   {"isDirectory", e.is_directory()},
                                   {"isFile", e.is_regular_file()},
                                   {"isSymlink", e.is_symlink()}});
              }
              return out;
            }))
        .on("read_text_file", path_command([](const fs::path& p, PluginCall&) {
              std::ifstream in(p, std::ios::binary);
              if (!in) throw std::runtime_error("Cannot read " + p.string());
              std::stringstream s;
              s << in.rdbuf();
              return Json(s.str());
            }))
        .on("write_text_file", path_command([](const fs::path& p, PluginCall& c) {
              // Read before the file is opened, because opening truncates: a call without valid
              // `data` must not empty an existing file.
              const std::string data = c.text("data");
              std::ofstream out(p, std::ios::binary | std::ios::trunc);
              if (!(out << data)) throw std::runtime_error("Cannot write " + p.string());
              return Json();
            }));
    // Reading files as bytes or line by line needs a path first; with every
    // path outside the scope these answer the scope's refusal.
    for (const char* name : {"read_file", "read_text_file_lines"}) {
      // The explicit return type is needed because the body only throws; without it the wrapper
      // would have no value to resolve with.
      commands_.on(name, path_command([](const fs::path&, PluginCall& c) -> Json {
                     throw std::runtime_error(not_supported(c.invoke));
                   }));
    }
    commands_.on("read_text_file_lines_next", [](Shell&, PluginCall& c) {
      // The reading commands above never open a file, so no id can be valid. The id is still
      // parsed first, so a malformed one gets an argument error instead.
      throw std::runtime_error("No file is open under id " + std::to_string(c.id("rid")));
    });
  }
};

}  // namespace

bool shell_open_allowed(std::string_view target) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(target.begin(), target.end(), rule);
}

bool path_in_scope(const std::string& path, const std::vector<const acl::ResolvedScope*>& scopes,
                   const std::string& identifier) {
  // Dot segments are folded before matching, so /a/b/../c is judged as /a/c. A relative path is
  // refused, since what it means would depend on the working directory.
  const fs::path p = fs::path(path).lexically_normal();
  if (!p.is_absolute()) return false;
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  // Allow entries only set this flag, while a matching deny entry returns at once. A deny
  // therefore wins in whichever scope it stands, and with no scopes the answer is no.
  bool allowed = false;
  for (const acl::ResolvedScope* scope : scopes) {
    for (const auto& e : scope->deny) {
      if (entry_admits(e, p, identifier)) return false;
    }
    for (const auto& e : scope->allow) allowed = allowed || entry_admits(e, p, identifier);
  }
  return allowed;
}

bool restart_requested() { return g_restart; }

// The plugin classes are local to this source, so these factories are how the rest of the program
// gets them, as owned Plugin pointers.
std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }
std::unique_ptr<Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }
std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }
std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<Plugin> make_autostart_plugin() { return std::make_unique<AutostartPlugin>(); }

}  // namespace velmor
