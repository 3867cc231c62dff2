// What a command body answers: a JSON value, or an error text that reaches
// the calling page unchanged.
#pragma once

#include <string>
#include <utility>

#include "shell/shell.h"

namespace velmor {

struct Outcome {
  bool ok = true;
  Json value;  // null for commands without a result
  std::string error;

  static Outcome success(Json value = nullptr) { return Outcome{true, std::move(value), {}}; }
  static Outcome failure(std::string error) { return Outcome{false, nullptr, std::move(error)}; }
};

}  // namespace velmor
