// What a command body answers: a JSON value, or an error text that reaches
// the calling page unchanged.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "shell/shell.h"

namespace velmor {

struct Outcome {
  bool ok = true;
  Json value;  // null for commands without a result
  std::string error;
  // Set instead of `value` by answers whose members keep an order of their own.
  std::optional<std::string> json_text;

  static Outcome success(Json value = nullptr) { return Outcome{true, std::move(value), {}, std::nullopt}; }
  static Outcome success_json_text(std::string text) { return Outcome{true, nullptr, {}, std::move(text)}; }
  static Outcome failure(std::string error) { return Outcome{false, nullptr, std::move(error), std::nullopt}; }
};

}  // namespace velmor
