// What every desktop shell implementation shares: plugin start-up in
// registration order, the window hooks, the setup run, and the routing of
// invocations between the shell's own plugin commands and the application's
// command handler.
#pragma once

#include <filesystem>
#include <memory>

#include "shell/shell.h"

namespace velmor {

class ShellBase : public Shell {
 public:
  ShellBase(AppSpec spec, std::shared_ptr<const Context> context, std::filesystem::path data_dir);

  const Context& context() const override { return *context_; }
  StateRegistry& state() override { return state_; }
  std::filesystem::path data_dir() const override { return data_dir_; }

  const AppSpec& spec() const { return spec_; }

 protected:
  // Called by the implementations at the matching moments, on the main thread.
  void start_plugins();
  void window_created(Window& window);
  void run_setup();  // a failure ends the process with the fatal exit code
  void window_event(Window& window, WindowEvent& event);
  void route_invocation(Invocation invocation);
  void exiting();

 private:
  AppSpec spec_;
  std::shared_ptr<const Context> context_;
  std::filesystem::path data_dir_;
  StateRegistry state_;
};

}  // namespace velmor
