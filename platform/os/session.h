// Ending the session or the machine through systemd-logind on the system bus (the address in
// DBUS_SYSTEM_BUS_ADDRESS when set). Both calls wait at most a few seconds for logind and
// report every failure as false; neither throws.
#pragma once

#include <optional>
#include <string>

namespace kv {

// Asks logind to terminate the caller's session. The session is the one the process belongs
// to; failing that, $XDG_SESSION_ID; failing that, what logind reports for this process
// (GetSessionByPID) or else the user's display session. True when logind accepted the request.
bool EndSession();

// Asks logind whether this user may switch the machine off (CanPowerOff); only on "yes" asks it
// to do so, without interactive authentication. True when logind accepted the request.
bool PowerOffMachine();

// The logind session that the process's cgroup places it in, if any.
std::optional<std::string> ProcessSessionId();

}  // namespace kv
