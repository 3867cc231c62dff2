// Signed integration files: minisign signatures (Ed25519, legacy or over a
// BLAKE2b-512 pre-hash, with the trusted comment's global signature) checked
// against the integrations' public key built into the program.
#pragma once

#include <string_view>

namespace velmor {

// True only when the key and the signature text read and the content, the
// key id and the trusted comment all verify. Never fails.
bool verify_minisign(std::string_view public_key_base64, std::string_view content, std::string_view signature_text);

// The same against the built-in key (an empty key answers false).
bool check_integration_signature(std::string_view content, std::string_view signature_text);

}  // namespace velmor
