/*
 * Lets an invocation be answered at most once, and gathers the parts of an application for a
 * backend. A Responder counts as unanswered for as long as it holds a sink; resolving, rejecting,
 * destroying or assigning over it goes through answer, which spends the sink. The AppBuilder
 * setters fill one AppSpec, which build moves out, so a builder serves for a single build.
 */
#include "shell/shell.h"

namespace velmor {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) answer(false, "The command ended without an answer");
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) answer(false, "The command ended without an answer");
}

void Responder::resolve(const Json& value) { answer(true, value.dump()); }

void Responder::reject(std::string_view error) { answer(false, std::string(error)); }

void Responder::answer(bool ok, std::string body) {
  // Emptied before the call, so a sink that answers again from inside finds nothing left to run.
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  if (sink) sink(ok, std::move(body));
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  spec_.plugins.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  spec_.window_event_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupFn setup) {
  spec_.setup = std::move(setup);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  spec_.invoke_handler = std::move(handler);
  return *this;
}

std::unique_ptr<App> AppBuilder::build(ShellBackend& backend, std::shared_ptr<const Context> context) && {
  return backend.build(std::move(spec_), std::move(context));
}

}  // namespace velmor
