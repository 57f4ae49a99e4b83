// The web remote's libraries, loaded when it starts. libmicrohttpd brings GnuTLS with nettle,
// hogweed, gmp, p11-kit and tasn1, and libcrypto is large too: linked, they would be loaded
// and relocated at every start and stay resident, though the web remote is off unless a port
// is configured. The program links none of them: the calls the web layer makes land here
// and go on to the library, opened on the first call.
#include <dlfcn.h>
#include <microhttpd.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <qrencode.h>

#include <cstdarg>

#include "platform/web/web_libraries.h"

// The shared object of the interface this code is compiled against.
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 carries OpenSSL 3");

namespace kv {
namespace {

constexpr const char* kHttpLibrary = "libmicrohttpd.so.12";
constexpr const char* kQrLibrary = "libqrencode.so.4";
constexpr const char* kCryptoLibrary = "libcrypto.so.3";

// Each opened once, thread-safe: the server's connection threads call in too.
void* HttpLibrary() {
  static void* const library = dlopen(kHttpLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* QrLibrary() {
  static void* const library = dlopen(kQrLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* CryptoLibrary() {
  static void* const library = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* Symbol(void* library, const char* name) {
  return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace

std::string MissingWebLibraries() {
  std::string missing;
  const auto check = [&missing](void* library, const char* name) {
    if (library != nullptr) return;
    if (!missing.empty()) missing += ", ";
    missing += name;
  };
  check(HttpLibrary(), kHttpLibrary);
  check(QrLibrary(), kQrLibrary);
  check(CryptoLibrary(), kCryptoLibrary);
  return missing;
}

}  // namespace kv

// Each call goes to the library's function of the same name. Without the library, the
// daemon, the responses, the QR symbol and the digest cannot be made (so the others are never
// reached with one), and the server says what is missing before it tries.
#define KV_WEB(library, ret, name, params, args, missing)                                     \
  extern "C" ret name params {                                                                \
    static const auto fn = reinterpret_cast<decltype(&::name)>(kv::Symbol(library(), #name)); \
    if (fn == nullptr) return missing;                                                        \
    return fn args;                                                                           \
  }

// The options after the fixed arguments go on as the va_list the library's own variant takes.
extern "C" MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port,
                                        MHD_AcceptPolicyCallback acceptPolicy,
                                        void* acceptPolicyArg, MHD_AccessHandlerCallback handler,
                                        void* handlerArg, ...) {
  static const auto fn = reinterpret_cast<decltype(&::MHD_start_daemon_va)>(
      kv::Symbol(kv::HttpLibrary(), "MHD_start_daemon_va"));
  if (fn == nullptr) return nullptr;
  va_list options;
  va_start(options, handlerArg);
  MHD_Daemon* daemon = fn(flags, port, acceptPolicy, acceptPolicyArg, handler, handlerArg, options);
  va_end(options);
  return daemon;
}

// No information the server asks for takes an argument after its type.
extern "C" const MHD_DaemonInfo* MHD_get_daemon_info(MHD_Daemon* daemon,
                                                     MHD_DaemonInfoType infoType, ...) {
  static const auto fn = reinterpret_cast<decltype(&::MHD_get_daemon_info)>(
      kv::Symbol(kv::HttpLibrary(), "MHD_get_daemon_info"));
  if (fn == nullptr) return nullptr;
  return fn(daemon, infoType);
}

KV_WEB(kv::HttpLibrary, void, MHD_stop_daemon, (MHD_Daemon * daemon), (daemon), void())
KV_WEB(kv::HttpLibrary, int, MHD_get_connection_values,
       (MHD_Connection * connection, MHD_ValueKind kind, MHD_KeyValueIterator iterator,
        void* iteratorArg),
       (connection, kind, iterator, iteratorArg), 0)
KV_WEB(kv::HttpLibrary, MHD_Result, MHD_queue_response,
       (MHD_Connection * connection, unsigned int status, MHD_Response* response),
       (connection, status, response), MHD_NO)
KV_WEB(kv::HttpLibrary, MHD_Response*, MHD_create_response_from_buffer,
       (size_t size, void* buffer, MHD_ResponseMemoryMode mode), (size, buffer, mode), nullptr)
KV_WEB(kv::HttpLibrary, MHD_Response*, MHD_create_response_from_callback,
       (uint64_t size, size_t blockSize, MHD_ContentReaderCallback reader, void* readerArg,
        MHD_ContentReaderFreeCallback freeReader),
       (size, blockSize, reader, readerArg, freeReader), nullptr)
KV_WEB(kv::HttpLibrary, MHD_Result, MHD_add_response_header,
       (MHD_Response * response, const char* header, const char* content),
       (response, header, content), MHD_NO)
KV_WEB(kv::HttpLibrary, void, MHD_destroy_response, (MHD_Response * response), (response), void())
KV_WEB(kv::QrLibrary, QRcode*, QRcode_encodeData,
       (int size, const unsigned char* data, int version, QRecLevel level),
       (size, data, version, level), nullptr)
KV_WEB(kv::QrLibrary, void, QRcode_free, (QRcode * qrcode), (qrcode), void())
KV_WEB(kv::CryptoLibrary, int, EVP_Digest,
       (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
        ENGINE* impl),
       (data, count, md, size, type, impl), 0)
KV_WEB(kv::CryptoLibrary, const EVP_MD*, EVP_sha256, (void), (), nullptr)
