// Fatal start-up failures of the real program: each one prints its message
// with the cause on the standard error stream and ends with exit code 101.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Starts the built program as a child process and checks how it dies when its start-up fails. Each
// run gets a fault point through the environment, and its two output streams go to files that are
// read back into a RunResult. The last test forces no fault and relies on the missing display
// alone.
struct RunResult {
  // Stays -1 when the child did not end by a normal exit.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the program with VELMOR_TEST_FAIL=<point>, no display and a data
// folder of its own.
RunResult run_with_fault(const std::string& point) {
  // The process id keeps test programs that run at the same time out of each other's folders.
  auto data = std::filesystem::temp_directory_path() / ("velmor-fault-" + point + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(data);
  const auto out_file = data / "stdout", err_file = data / "stderr";
  // The display variables are removed so that the child cannot connect to the desktop running the
  // tests, and QT_QPA_PLATFORM so that no inherited setting picks a platform without a display.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VELMOR_TEST_FAIL=" + point +
                    " XDG_DATA_HOME='" + data.string() + "' '" VELMOR_BINARY "' >'" + out_file.string() + "' 2>'" +
                    err_file.string() + "'";
  int status = std::system(cmd.c_str());
  RunResult r;
  // system() returns a wait status, not the exit code itself, so the code must be unpacked.
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  auto slurp = [](const std::filesystem::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      std::array<char, 4096> buf;
      std::size_t n;
      while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) s.append(buf.data(), n);
      std::fclose(f);
    }
    return s;
  };
  r.out = slurp(out_file);
  r.err = slurp(err_file);
  // Comes after both reads, because the captured streams lie in this folder.
  std::filesystem::remove_all(data);
  return r;
}

struct FaultCase {
  std::string point;
  std::string message;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.point; }

class StartupFailure : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StartupFailure, PrintsMessageAndCauseAndExits101) {
#ifndef VELMOR_TEST_SWITCHES
  GTEST_SKIP() << "start-up faults can be forced only in a build with the test switches";
#endif
  RunResult r = run_with_fault(GetParam().point);
  EXPECT_EQ(r.exit_code, 101);
  // The cause follows the message, as in "Failed building the Runtime: forced failure".
  EXPECT_NE(r.err.find(GetParam().message + ": forced failure"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");  // nothing started far enough to report anything
}

INSTANTIATE_TEST_SUITE_P(Points, StartupFailure,
                         ::testing::Values(FaultCase{"runtime", "Failed building the Runtime"},
                                           FaultCase{"context-thread", "unable to create thread with 8MiB stack"},
                                           FaultCase{"context", "The generated context failed during its creation"},
                                           FaultCase{"build", "Failed to build the application"}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // "context-thread" becomes "context_thread".
                           std::string name = info.param.point;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Needs no test switches, so it is not skipped in an ordinary build.
TEST(StartupFailureNoDisplay, BuildingWithoutDisplayIsFatal) {
  RunResult r = run_with_fault("none");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.err.find("Failed to build the application: no display"), std::string::npos) << r.err;
}

}  // namespace
