// What every desktop shell implementation shares: plugin start-up in
// registration order, the window hooks, the setup run, and the routing of
// invocations between the shell's own plugin commands and the application's
// command handler.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "shell/plugins/call.h"
#include "shell/shell.h"

namespace velmor {

class ShellBase : public Shell {
 public:
  ShellBase(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir);

  const Context& context() const override { return *context_; }
  StateRegistry& state() override { return state_; }
  std::filesystem::path data_dir() const override { return data_dir_; }

  const AppSpec& spec() const { return spec_; }

  bool listens(std::string_view label, std::string_view event) const override;
  // Event listeners of pages, by window (the event area's state).
  std::uint64_t add_listener(const std::string& label, const std::string& event);
  void remove_listener(const std::string& label, const std::string& event, std::uint64_t id);
  // A window's page is gone or loads anew: its listeners go with it, and the
  // plugins hear of it.
  void page_reset(const std::string& label);

 protected:
  // Called by the implementations at the matching moments, on the main thread.
  void start_plugins();
  void window_created(Window& window);
  void run_setup();  // a failure ends the process with the fatal exit code
  void window_event(Window& window, WindowEvent& event);
  void route_invocation(Invocation invocation);
  void exiting();

 private:
  void route_plugin_command(Invocation invocation);

  AppSpec spec_;
  std::shared_ptr<const Context> context_;
  std::filesystem::path data_dir_;
  StateRegistry state_;
  // The core areas' commands (window, webview, event, app), by plugin name.
  std::map<std::string, CommandTable, std::less<>> core_areas_;
  // Held for each permission check, so checks run one after the other.
  std::mutex acl_mutex_;
  mutable std::mutex listeners_mutex_;
  std::map<std::string, std::map<std::string, std::vector<std::uint64_t>>, std::less<>> listeners_;
  std::uint64_t next_listener_ = 1;
};

}  // namespace velmor
