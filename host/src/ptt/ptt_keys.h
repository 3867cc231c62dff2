// The push-to-talk key words shared with the keyboard hook's thread: the
// key (0: push-to-talk off) and the latch of a held key. Plain single stores
// and loads; the hook swaps the latch atomically.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmor {

extern std::atomic<std::uint32_t> ptt_vk;
extern std::atomic<bool> ptt_key_held;

}  // namespace velmor
