// The assembled application on the headless shell, for tests: a data folder
// and XDG folders of its own, process-wide preferences reset, and an invoke
// helper that waits for the answer (asynchronous commands answer from a
// worker thread).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/assembly.h"
#include "app/entry.h"
#include "desktop/desktop_prefs.h"
#include "shell/fake/fake_shell.h"

namespace velmor {
const EmbeddedAssets& fixture_assets();
}

namespace velmor::testing {

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class FakeAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    root_ = std::filesystem::temp_directory_path() / ("velmor-test-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(root_);
    for (const char* name : {"PATH", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    data_ = root_ / "data";
    std::filesystem::create_directories(data_);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::unsetenv("VELMOR_TEST_BUNDLE_TYPE");
    reset_desktop_preferences();
    set_process_arguments({"/usr/bin/velmor"});
  }

  void TearDown() override {
    app_.reset();
    backend_.reset();
    for (const auto& [name, value] : saved_env_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    ::unsetenv("VELMOR_TEST_BUNDLE_TYPE");
    std::filesystem::remove_all(root_);
  }

  // Builds the application (plugins start); `ready` also creates the
  // configured windows and runs the setup sequence.
  FakeShell& build(bool ready = true) {
    backend_ = std::make_unique<FakeBackend>(data_, std::vector<Monitor>{Monitor{"primary", Rect{0, 0, 1920, 1080}}});
    app_ = assemble_app().build(*backend_, generated_context(fixture_assets()));
    if (ready) backend_->shell()->ready();
    return *backend_->shell();
  }
  FakeShell& shell() { return *backend_->shell(); }

  // Invokes from the page of `label` and pumps the main queue until the
  // answer is in.
  RecordedAnswer call(const std::string& command, Json args = Json::object(), const std::string& label = "main",
                      std::string origin = std::string(kAssetOrigin),
                      std::optional<std::string> raw_body = std::nullopt) {
    auto answer = shell().invoke(label, command, std::move(args), std::move(origin), std::move(raw_body));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) {
      shell().pump();
      if (!answer->has_value()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!answer->has_value()) return RecordedAnswer{false, "<no answer>"};
    return **answer;
  }

  std::filesystem::path settings_file() const { return data_ / "desktop_settings.json"; }

  std::filesystem::path root_;
  std::filesystem::path data_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  std::unique_ptr<FakeBackend> backend_;
  std::unique_ptr<App> app_;
};

}  // namespace velmor::testing
