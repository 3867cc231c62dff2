/*
 * Builds the XML of a toast notification and supplies its avatar from a cache folder on disk.
 * avatar_for ties the cache together: it prunes old files, derives a file name from the URL, and
 * downloads only when that file is absent. Failures in the avatar path come back as false or no
 * value, and build_toast_xml leaves the image out when it gets no path. The cache keeps no index,
 * so file names and modification times are its whole state.
 */
#include "notifications/rich_notification.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/paths.h"

namespace velmor {
namespace fs = std::filesystem;

namespace {

// Seven days: 7 * 86400 seconds.
constexpr auto kMaxCacheAge = std::chrono::seconds(604800);
constexpr std::string_view kStandInAppId =
    R"({1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\WindowsPowerShell\v1.0\powershell.exe)";

fs::path cache_home() {
  // A relative XDG_CACHE_HOME is ignored in favour of the home directory. The empty path returned
  // at the end means there is no place for a cache.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache";
  return {};
}

struct Download {
  std::string body;
  bool too_big = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the body never grows beyond the limit. Returning fewer bytes than
  // were offered makes libcurl abort with an error.
  if (d->body.size() + n > kMaxAvatarBytes) {
    d->too_big = true;
    return 0;  // ends the transfer: nothing past the limit is read
  }
  d->body.append(data, n);
  return n;
}

}  // namespace

std::string escape_toast_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the ampersand of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The 64-bit FNV-1a hash: XOR first, then multiply, in that order. File names on disk depend on
// it, so any change orphans the images already cached. Zero padding makes the result 16 digits
// long, and the buffer has one more for the terminator.
std::string fnv1a_hex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

std::string avatar_extension(std::string_view url) {
  const std::string_view path = url.substr(0, url.find('?'));
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (std::string_view known : {"png", "jpg", "jpeg", "gif", "webp"}) {
    if (ext == known) return std::string(known);
  }
  // Only listed endings reach the file name: "a.webp?size=64" gives webp. Without a dot in the
  // last part, `ext` may contain slashes; it matches nothing and png is used. The comparison is
  // case-sensitive, so "JPG" also becomes png.
  return "png";
}

// The hash covers the whole URL with its query, so two sizes of one picture get separate files.
std::string avatar_file_name(std::string_view url) { return fnv1a_hex(url) + "." + avatar_extension(url); }

std::optional<fs::path> avatar_cache_dir(std::string_view identifier) {
  const fs::path base = cache_home();
  if (base.empty() || identifier.empty()) return std::nullopt;
  fs::path dir = base / std::string(identifier) / "notification-avatars";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

void prune_avatar_cache(const fs::path& dir, fs::file_time_type now) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::error_code entry_ec;
    const auto modified = entry.last_write_time(entry_ec);
    // A file dated in the future, as after a clock change, is kept rather than given a negative
    // age.
    if (entry_ec || modified > now) continue;
    // Exactly seven days old is still kept. Leftover partial downloads age out the same way, and a
    // file that cannot be removed is passed over.
    if (now - modified > kMaxCacheAge) fs::remove(entry.path(), entry_ec);
  }
}

void prune_avatar_cache(const fs::path& dir) { prune_avatar_cache(dir, fs::file_time_type::clock::now()); }

std::string toast_app_user_model_id(std::string_view identifier, const fs::path& program_dir) {
  if (program_dir.empty()) return std::string(kStandInAppId);
  fs::path dir = program_dir;
  if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
  const std::string last = dir.filename().string();
  // Both names must match: target/release counts as a build folder, while a folder called release
  // elsewhere gets the real identifier.
  if ((last == "debug" || last == "release") && dir.parent_path().filename() == "target") {
    return std::string(kStandInAppId);
  }
  return std::string(identifier);
}

std::string toast_app_user_model_id(std::string_view identifier) {
  const fs::path program = program_path();
  return toast_app_user_model_id(identifier, program.empty() ? fs::path() : program.parent_path());
}

std::string build_toast_xml(std::string_view title, std::string_view body, const std::optional<fs::path>& image_path,
                            const std::optional<std::string>& deep_link) {
  std::string xml = "<toast";
  // Any other link is left out, and the toast is then built without a launch action.
  if (deep_link && deep_link->starts_with("velmor://")) {
    xml += " launch=\"" + escape_toast_xml(*deep_link) + "\" activationType=\"protocol\"";
  }
  xml += "><visual><binding template=\"ToastGeneric\"><text>";
  xml += escape_toast_xml(title);
  xml += "</text><text>";
  xml += escape_toast_xml(body);
  xml += "</text>";
  if (image_path) {
    std::string path = image_path->string();
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    xml += "<image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"file:///" + escape_toast_xml(path) + "\"/>";
  }
  xml += "</binding></visual><audio silent=\"true\"/></toast>";
  return xml;
}

bool download_avatar(const std::string& url, const fs::path& path, std::chrono::milliseconds timeout) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  Download d;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Set separately because redirects are followed, and a redirect could otherwise switch to
  // another scheme.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // libcurl reports success for an HTTP error page too, so the status is checked here.
  if (rc != CURLE_OK || d.too_big || status < 200 || status > 299 || d.body.empty()) return false;

  // A name of this process and call, so that concurrent downloads of one URL
  // never write into each other's file; the rename replaces the file whole.
  static std::atomic<unsigned> counter{0};
  // The temporary file lies beside the target, which keeps the rename within one file system.
  fs::path temp = path;
  temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(d.body.data(), static_cast<std::streamsize>(d.body.size()));
    // Closed before the check, so that an error in writing out the last buffered bytes is noticed
    // as well.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

std::optional<fs::path> avatar_for(const std::optional<std::string>& icon_url, const std::optional<fs::path>& cache_dir,
                                   std::chrono::milliseconds timeout) {
  if (!icon_url || !(icon_url->starts_with("https://") || icon_url->starts_with("http://"))) return std::nullopt;
  if (!cache_dir) return std::nullopt;
  // Pruning comes before the lookup, so an expired image is removed and fetched again. A cache hit
  // does not renew the modification time.
  prune_avatar_cache(*cache_dir);
  fs::path file = *cache_dir / avatar_file_name(*icon_url);
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  if (!download_avatar(*icon_url, file, timeout)) return std::nullopt;
  return file;
}

}  // namespace velmor
