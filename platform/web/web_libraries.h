// The web remote's libraries, opened when it starts rather than linked (web_loader.cpp).
#pragma once

#include <string>

namespace kv {

// The shared objects of the web remote that cannot be loaded, joined by ", "; empty when all
// can. Loads them, so that the server, the QR codes and the digests find them after it.
std::string MissingWebLibraries();

}  // namespace kv
