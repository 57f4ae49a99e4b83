// What pairing needs of cryptography: random bytes from the kernel and SHA-256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

// Fills `out` with `size` bytes of the kernel's random generator; throws Error on failure.
void FillRandom(std::uint8_t* out, std::size_t size);

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace kv
