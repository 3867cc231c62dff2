// The reader of integrations.json over any bytes. Properties: a text is read
// or refused with a message that names its place; a record read is written
// in the file form, which reads back to the same record and is written the
// same again.
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "integrations/records.h"

namespace {

using velmor::fuzz::escaped;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = velmor::parse_integrations_config(text);
  if (const auto* error = std::get_if<velmor::ReadError>(&read)) {
    FUZZ_CHECK(error->message.find(" at line ") != std::string::npos, "a refusal without its place: %s",
               escaped(error->message).c_str());
    return 0;
  }
  const velmor::Config& config = std::get<velmor::Config>(read);
  const std::string written = velmor::write_integrations_config(config);
  const auto again = velmor::parse_integrations_config(written);
  const auto* error = std::get_if<velmor::ReadError>(&again);
  FUZZ_CHECK(!error, "the written form of %s is refused: %s\n%s", escaped(text).c_str(),
             error ? escaped(error->message).c_str() : "", escaped(written).c_str());
  FUZZ_CHECK(std::get<velmor::Config>(again) == config, "the written form of %s reads back otherwise: %s",
             escaped(text).c_str(), escaped(written).c_str());
  FUZZ_CHECK(velmor::write_integrations_config(std::get<velmor::Config>(again)) == written, "written twice otherwise");
  return 0;
}
