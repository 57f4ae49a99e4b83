/*
 * Wraps getrandom and OpenSSL's digest, turning failure of either into an Error.
 */
#include "platform/web/web_crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

#include "platform/common/types.h"

namespace kv {

void FillRandom(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = getrandom(out, size, 0);
    // A signal interrupted the call before it gave any bytes; ask again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error("the system gave no random bytes");
    // A call may give fewer bytes: 20 of 32 leaves 12.
    out += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // Success is 1, with all 32 bytes written.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw Error("SHA-256 failed");
  return digest;
}

}  // namespace kv
