// The machine's own address on its network, for links shown to phones.
#pragma once

#include <string>

namespace kv {

// The IPv4 address of the first interface that is up and not the loopback one; empty when
// there is none.
std::string OwnNetworkAddress();

}  // namespace kv
