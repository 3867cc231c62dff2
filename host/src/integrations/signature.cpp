/*
 * Checks a minisign signature over some content in stages that each end in false on a mismatch.
 * The key and the two encoded signature lines are decoded and measured first, then the key ids are
 * compared, then the content's signature is verified. Last comes the global signature, which ties
 * the trusted comment to that content signature.
 */
#include "integrations/signature.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef VELMOR_INTEGRATIONS_PUBKEY
#define VELMOR_INTEGRATIONS_PUBKEY ""
#endif

namespace velmor {
namespace {

std::optional<std::vector<unsigned char>> base64(std::string_view text) {
  // The decoder takes no null buffer, which an empty vector may have.
  if (text.empty()) return std::vector<unsigned char>{};
  // Decoded data is never longer than its base64 text, so the text's length is enough room.
  std::vector<unsigned char> out(text.size());
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can report success after stopping early at a foreign
  // character, so the end must be compared with the text's end.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool verify_minisign(std::string_view public_key_base64, std::string_view content, std::string_view signature_text) {
  if (sodium_init() < 0) return false;
  const auto key = base64(trim_line(public_key_base64));
  // 42 bytes are a two-byte algorithm mark, an eight-byte key id and the 32-byte Ed25519 public
  // key.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return false;

  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A start equal to the size is still valid and gives an empty last line after a final line feed.
  // Lines are views into signature_text and lose a carriage return, so both line ending styles
  // read alike.
  while (start <= signature_text.size() && lines.size() < 5) {
    const auto nl = signature_text.find('\n', start);
    lines.push_back(
        trim_line(signature_text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (lines.size() < 4) return false;
  constexpr std::string_view kUntrusted = "untrusted comment:";
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines[0].substr(0, kUntrusted.size()) != kUntrusted) return false;
  if (lines[2].substr(0, kTrusted.size()) != kTrusted) return false;
  const auto sig = base64(lines[1]);
  const auto global = base64(lines[3]);
  // 74 bytes are the algorithm mark, the key id and a 64-byte signature; the global signature is
  // the bare 64 bytes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return false;
  if ((*sig)[0] != 'E') return false;
  // "ED" means the signature covers the 64-byte BLAKE2b hash of the content, "Ed" the content
  // itself.
  const bool prehashed = (*sig)[1] == 'D';
  if (!prehashed && (*sig)[1] != 'd') return false;
  if (std::memcmp(sig->data() + 2, key->data() + 2, 8) != 0) return false;  // key id
  const unsigned char* pk = key->data() + 10;
  const unsigned char* signature = sig->data() + 10;

  bool ok;
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    ok = crypto_sign_verify_detached(signature, hash, sizeof hash, pk) == 0;
  } else {
    ok = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                     pk) == 0;
  }
  if (!ok) return false;
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // "trusted comment: " prefix, so changing either one makes the check fail.
  std::vector<unsigned char> signed_part(signature, signature + 64);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  return crypto_sign_verify_detached(global->data(), signed_part.data(), signed_part.size(), pk) == 0;
}

bool check_integration_signature(std::string_view content, std::string_view signature_text) {
  const std::string_view key = VELMOR_INTEGRATIONS_PUBKEY;
  if (key.empty()) return false;
  return verify_minisign(key, content, signature_text);
}

}  // namespace velmor
