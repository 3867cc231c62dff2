// Handing a URL (http, https, mailto, tel) to the system's handler. On Linux
// the handler is xdg-open (launcher_xdg.cpp); the fake records the targets.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Nothing on success, else the error text.
  virtual std::optional<std::string> open(const std::string& target) = 0;
};

std::unique_ptr<Launcher> make_xdg_launcher();

// For tests: records each target and opens nothing.
class FakeLauncher : public Launcher {
 public:
  std::optional<std::string> open(const std::string& target) override;

  std::vector<std::string> opened;

 private:
  std::mutex mutex_;
};

}  // namespace velmor
