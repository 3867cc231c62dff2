/*
 * Defines the shared words, starting with push-to-talk off and no key held.
 */
#include "ptt/ptt_keys.h"

namespace velmor {

std::atomic<std::uint32_t> ptt_vk{0};
std::atomic<bool> ptt_key_held{false};

}  // namespace velmor
