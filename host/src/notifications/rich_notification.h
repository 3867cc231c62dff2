// Rich notifications: a title, a body, the sender's avatar (downloaded once
// into a cache folder and kept about a week) and a `velmor://` link opened
// when the user activates the notification. The notification is described as
// toast XML, which the platform's toast presenter (platform/toast_presenter.h)
// shows; everything here but the download is pure and tested with tables.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

struct RichNotificationRequest {
  std::string title;
  std::string body;
  std::optional<std::string> icon_url;
  std::optional<std::string> deep_link;
};

// `"`, `&`, `'`, `<` and `>` as XML entities; every other byte unchanged.
std::string escape_toast_xml(std::string_view text);

// 64-bit FNV-1a of the bytes, as 16 lower-case hexadecimal digits.
std::string fnv1a_hex(std::string_view bytes);

// The cached file's extension: the text after the last "." of the URL before
// its first "?", when it is exactly png, jpg, jpeg, gif or webp; else "png".
std::string avatar_extension(std::string_view url);

// "<hash>.<extension>" of an icon URL.
std::string avatar_file_name(std::string_view url);

// $XDG_CACHE_HOME (else ~/.cache)/<identifier>/notification-avatars, created
// with its parents; nothing when it cannot be resolved or created.
std::optional<std::filesystem::path> avatar_cache_dir(std::string_view identifier);

// Removes the entries more than 604800 seconds older than `now`; unreadable
// entries, times in the future and failed deletions are skipped.
void prune_avatar_cache(const std::filesystem::path& dir, std::filesystem::file_time_type now);
void prune_avatar_cache(const std::filesystem::path& dir);

// The identifier notifications are shown under, from the folder of the
// running program: a development build's folder (".../target/debug",
// ".../target/release") or an unknown one gives the shell's stand-in id.
std::string toast_app_user_model_id(std::string_view identifier, const std::filesystem::path& program_dir);
std::string toast_app_user_model_id(std::string_view identifier);

// The toast XML of a notification, with the image at `image_path` when given
// and the launch link when `deep_link` begins with "velmor://".
std::string build_toast_xml(std::string_view title, std::string_view body,
                            const std::optional<std::filesystem::path>& image_path,
                            const std::optional<std::string>& deep_link);

inline constexpr std::size_t kMaxAvatarBytes = 3145728;
inline constexpr std::chrono::milliseconds kAvatarDownloadTimeout{5000};

// GETs `url` into `path`: a 2xx answer of 1 to 3 MiB within `timeout`,
// written to a temporary file beside `path` and renamed into place, so that
// no reader ever sees half a file. False (and nothing left behind) otherwise.
bool download_avatar(const std::string& url, const std::filesystem::path& path,
                     std::chrono::milliseconds timeout = kAvatarDownloadTimeout);

// Steps 1 to 4 of a rich notification: the cached (or freshly downloaded)
// avatar of an http(s) icon URL inside `cache_dir`, pruning the folder first.
std::optional<std::filesystem::path> avatar_for(const std::optional<std::string>& icon_url,
                                                const std::optional<std::filesystem::path>& cache_dir,
                                                std::chrono::milliseconds timeout = kAvatarDownloadTimeout);

}  // namespace velmor
