/*
 * Keeps the integration record in memory and on disk. Loading parses the file, fills in a port or
 * token that is lacking, stores the result under the registry's mutex and saves it if it was
 * altered. To save a change, take a numbered copy with changed_snapshot under the mutex and pass
 * it to save_integrations_config once the mutex is free. The number decides whether that copy may
 * still be written, and write_private_file swaps it in whole.
 */
#include "integrations/registry.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/files.h"

namespace velmor {

std::atomic<bool> gsi_receiver_running{false};

IntegrationRegistry& integration_registry() {
  static IntegrationRegistry registry;
  return registry;
}

// The number is raised before the copy is made, so the copy carries the number of the state it
// holds, starting at 1. Without the mutex two different states could get the same number.
ConfigSnapshot changed_snapshot(IntegrationRegistry& registry) {
  ++registry.generation;
  return ConfigSnapshot{registry.config, registry.generation};
}

std::string gsi_config_file_name(std::string_view integration_id) {
  return "gamestate_integration_velmor_" + std::string(integration_id) + ".cfg";
}

namespace {

// Fixed notation: 30 gives "30.0" and 0.1f gives "0.1". The largest float has 39 digits before the
// point, which the buffer holds.
std::string one_decimal(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", double(value));
  return buf;
}

}  // namespace

std::string gsi_config_text(std::string_view id, std::uint16_t port, std::string_view token, const GsiSpec& spec) {
  std::string out = "\"Velmor\"\n{\n";
  out += "  \"uri\" \"http://127.0.0.1:" + std::to_string(port) + "/gsi/" + std::string(id) + "\"\n";
  out += "  \"timeout\" \"" + one_decimal(spec.timeout) + "\"\n";
  out += "  \"buffer\" \"" + one_decimal(spec.buffer) + "\"\n";
  out += "  \"throttle\" \"" + one_decimal(spec.throttle) + "\"\n";
  out += "  \"heartbeat\" \"" + one_decimal(spec.heartbeat) + "\"\n";
  out += "  \"auth\"\n  {\n    \"token\" \"" + std::string(token) + "\"\n  }\n";
  out += "  \"data\"\n  {\n";
  for (const auto& block : spec.blocks) out += "    \"" + block + "\" \"1\"\n";
  out += "  }\n}\n";
  return out;
}

std::string new_integration_token() {
  // The key is drawn once; its first half moves on by one for each hash, so
  // no two hashes of this process share a key.
  static std::mutex mutex;
  static bool keyed = false;
  static std::uint64_t key[2];
  std::lock_guard lock(mutex);
  if (!keyed) {
    // sodium_init answers 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) std::abort();
    randombytes_buf(key, sizeof key);
    keyed = true;
  }
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0, since a negative count would wrap to a huge unsigned
  // number.
  const std::uint64_t nanos =
      since.count() < 0 ? 0 : std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  std::string token;
  for (std::uint64_t group = 0; group < 4; ++group) {
    key[0] += 1;
    unsigned char message[16];
    std::memcpy(message, &nanos, 8);
    std::memcpy(message + 8, &group, 8);
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, message, sizeof message, reinterpret_cast<const unsigned char*>(key));
    std::uint64_t value = 0;
    // The first byte is taken as the lowest, whatever the machine's byte order: 01 and seven zero
    // bytes give 1. Padding then keeps the leading zeros, 0000000000000001, so four groups make
    // exactly 64 digits.
    for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    token += hex;
  }
  return token;
}

std::optional<std::string> write_private_file(const std::filesystem::path& file, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = file;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The process id and the counter keep concurrent writers on separate names, and O_EXCL refuses a
  // leftover file. The mode is set at creation, so the content is never on disk with wider
  // permissions.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  // The error number is passed by value because close and unlink may overwrite errno.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  };
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // A write may take only part of the data, so the next round goes on from here.
    done += std::size_t(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  // The descriptor must not be closed a second time after a failed close, so this path doesn't use
  // fail.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  }
  return std::nullopt;
}

void save_integrations_config(const std::filesystem::path& file, const ConfigSnapshot& snapshot) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::uint64_t> written;
  if (file.empty()) return;
  std::lock_guard lock(mutex);
  auto it = written.find(file);
  // With 5 written, a late 4 is dropped, while another 5 is written again.
  if (it != written.end() && snapshot.generation < it->second) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // No error text means success; after a failed write the recorded number stays as it was.
  if (!write_private_file(file, write_integrations_config(snapshot.config))) written[file] = snapshot.generation;
}

bool load_integrations(IntegrationRegistry& registry, const std::filesystem::path& file) {
  Config config;
  bool save = false;
  std::optional<Config> read;
  if (!file.empty()) {
    if (auto text = read_whole_file(file)) {
      auto result = parse_integrations_config(*text);
      if (auto* c = std::get_if<Config>(&result)) read = std::move(*c);
    }
  }
  if (read) {
    config = std::move(*read);
    if (config.port == 0) {
      config.port = kDefaultGsiPort;
      save = true;
    }
  } else {
    // The save flag needn't be set here: a fresh record has an empty token, so the length test
    // below sets it.
    config.port = kDefaultGsiPort;
  }
  if (config.token.size() < 32) {
    config.token = new_integration_token();
    save = true;
  }
  ConfigSnapshot snapshot;
  {
    std::lock_guard lock(registry.mutex);
    registry.config = config;
    snapshot = changed_snapshot(registry);
  }
  if (save) save_integrations_config(file, snapshot);
  return !config.installed.empty();
}

}  // namespace velmor
