/*
 * Turns launch at login on and off by writing, removing and reading one desktop entry. All three
 * operations derive the file's path from the identifier alone, so an entry written under another
 * identifier is not seen. Enabling refuses an unknown or unwritable program path before it touches
 * the disk, and failures come back as text.
 */
#include "platform/autostart_xdg.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "app/files.h"
#include "app/paths.h"

namespace velmor {

AutostartApp autostart_app(const std::string& identifier, const std::string& product_name) {
  return AutostartApp{identifier, product_name, program_path()};
}

std::filesystem::path autostart_entry_path(const AutostartApp& app) {
  return xdg_config_home() / "autostart" / (app.identifier + ".desktop");
}

// Each special character is escaped for two layers, because a reader undoes the file's string
// escaping first and the quoting second: $ is written as \\$, which becomes \$ and then $, and one
// backslash is written as four. A % is doubled because a single one would start a field code such
// as %u.
std::optional<std::string> desktop_exec_value(const std::filesystem::path& program) {
  // Quoted argument rules first ("`$\ escaped inside double quotes), then the
  // string escaping of the file (a backslash doubled), then "%" doubled.
  std::string out = "\"";
  for (char c : program.string()) {
    // A line break would end the Exec line early, so control characters are refused. The cast
    // keeps UTF-8 bytes from 0x80 up from counting as negative and being refused as well.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    switch (c) {
      case '"':
      case '`':
      case '$':
        out += "\\\\";
        out += c;
        break;
      case '\\':
        out += "\\\\\\\\";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::optional<std::string> autostart_enable(const AutostartApp& app) {
  if (app.program.empty()) return "the program's own path is unknown";
  auto exec = desktop_exec_value(app.program);
  if (!exec) return "the program path " + app.program.string() + " cannot be written into an autostart entry";
  const auto file = autostart_entry_path(app);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=" << app.name << "\n"
        << "Comment=Start " << app.name << " when you log in\n"
        << "Exec=" << *exec << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
  return write_file_atomically(file, entry.str());
}

std::optional<std::string> autostart_disable(const AutostartApp& app) {
  const auto file = autostart_entry_path(app);
  std::error_code ec;
  // Removing a file that is not there sets no error, so disabling twice succeeds.
  std::filesystem::remove(file, ec);
  if (ec) return "cannot remove " + file.string() + ": " + ec.message();
  return std::nullopt;
}

AutostartState autostart_is_enabled(const AutostartApp& app) {
  const auto file = autostart_entry_path(app);
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // A missing entry is the ordinary disabled state, answered below without an error text.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return {false, "cannot read " + file.string() + ": " + ec.message()};
  if (!std::filesystem::exists(status)) return {false, std::nullopt};
  auto text = read_whole_file(file);
  if (!text) return {false, "cannot read " + file.string()};
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return {false, std::nullopt};
  }
  return {true, std::nullopt};
}

}  // namespace velmor
