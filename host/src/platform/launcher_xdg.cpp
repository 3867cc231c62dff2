/*
 * Hands the target to xdg-open as its single argument and passes on the answer of start_program as
 * its own.
 */
#include "platform/launcher.h"
#include "platform/programs.h"

namespace velmor {
namespace {

class XdgLauncher final : public Launcher {
 public:
  std::optional<std::string> open(const std::string& target) override { return start_program("xdg-open", {target}); }
};

}  // namespace

std::unique_ptr<Launcher> make_xdg_launcher() { return std::make_unique<XdgLauncher>(); }

}  // namespace velmor
