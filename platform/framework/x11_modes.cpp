// Modes through RandR, on a connection of its own: a mode set on it outlives the connection,
// and the toolkit's own stays untouched.
#include "platform/framework/x11_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kv::x11 {
namespace {

struct Closer {
  void operator()(Display* d) const { XCloseDisplay(d); }
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
template <class T>
using Owned = std::unique_ptr<T, Closer>;

Owned<Display> OpenRandr() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  Owned<Display> d(XOpenDisplay(nullptr));
  int event = 0, error = 0, major = 0, minor = 0;
  if (!d || !XRRQueryExtension(d.get(), &event, &error) ||
      XRRQueryVersion(d.get(), &major, &minor) == 0 || (major == 1 && minor < 2))
    return nullptr;
  return d;
}

std::optional<DisplayMode> ModeOf(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& m = resources.modes[i];
    if (m.id != id) continue;
    // An interlaced or double-scanned mode's rate is not its pictures' rate.
    if ((m.modeFlags & (RR_Interlace | RR_DoubleScan)) != 0 || m.hTotal == 0 || m.vTotal == 0)
      return std::nullopt;
    const double hertz =
        static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal);
    return DisplayMode{static_cast<int>(m.width), static_cast<int>(m.height),
                       static_cast<int>(std::lround(hertz * 1000))};
  }
  return std::nullopt;
}

// The CRTC showing the monitor: the one with its bounds, else the one holding its centre.
RRCrtc CrtcShowing(Display* d, XRRScreenResources& resources, const Rect& monitor) {
  RRCrtc holding = None;
  const int cx = (monitor.left + monitor.right) / 2, cy = (monitor.top + monitor.bottom) / 2;
  for (int i = 0; i < resources.ncrtc; ++i) {
    const Owned<XRRCrtcInfo> c(XRRGetCrtcInfo(d, &resources, resources.crtcs[i]));
    if (!c || c->mode == None || c->noutput == 0) continue;
    const Rect shown{c->x, c->y, c->x + static_cast<int>(c->width),
                     c->y + static_cast<int>(c->height)};
    if (shown == monitor) return resources.crtcs[i];
    if (holding == None && cx >= shown.left && cx < shown.right && cy >= shown.top &&
        cy < shown.bottom)
      holding = resources.crtcs[i];
  }
  return holding;
}

// The modes every output on the CRTC offers, each with its id. Xwayland's outputs offer none:
// their modes are made up for old games and change nothing on the compositor's screen.
std::vector<std::pair<DisplayMode, RRMode>> OfferedModes(Display* d, XRRScreenResources& resources,
                                                         const XRRCrtcInfo& crtc) {
  std::vector<std::vector<RRMode>> perOutput;
  for (int i = 0; i < crtc.noutput; ++i) {
    const Owned<XRROutputInfo> o(XRRGetOutputInfo(d, &resources, crtc.outputs[i]));
    if (!o ||
        std::string_view(o->name, static_cast<std::size_t>(o->nameLen)).starts_with("XWAYLAND"))
      return {};
    perOutput.emplace_back(o->modes, o->modes + o->nmode);
  }
  std::vector<std::pair<DisplayMode, RRMode>> offered;
  for (const RRMode id : perOutput.front()) {
    const bool everywhere = std::all_of(perOutput.begin(), perOutput.end(), [&](const auto& ids) {
      return std::find(ids.begin(), ids.end(), id) != ids.end();
    });
    if (const auto mode = ModeOf(resources, id); mode && everywhere)
      offered.emplace_back(*mode, id);
  }
  return offered;
}

// Sets the CRTC's mode to `to` if it still shows `from`, keeping its place, rotation and
// outputs.
bool SetCrtcMode(Display* d, RRCrtc crtc, RRMode from, RRMode to) {
  const Owned<XRRScreenResources> resources(XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d)));
  if (!resources) return false;
  const Owned<XRRCrtcInfo> c(XRRGetCrtcInfo(d, resources.get(), crtc));
  if (!c || c->mode != from) return false;
  return XRRSetCrtcConfig(d, resources.get(), crtc, CurrentTime, c->x, c->y, to, c->rotation,
                          c->outputs, c->noutput) == RRSetConfigSuccess;
}

}  // namespace

std::function<void()> SwitchMode(const Rect& monitor, const DisplayModeChoice& choose) {
  const Owned<Display> d = OpenRandr();
  if (!d) return {};
  const Owned<XRRScreenResources> resources(
      XRRGetScreenResourcesCurrent(d.get(), DefaultRootWindow(d.get())));
  if (!resources) return {};
  const RRCrtc crtc = CrtcShowing(d.get(), *resources, monitor);
  if (crtc == None) return {};
  const Owned<XRRCrtcInfo> info(XRRGetCrtcInfo(d.get(), resources.get(), crtc));
  if (!info) return {};
  const std::optional<DisplayMode> current = ModeOf(*resources, info->mode);
  if (!current) return {};
  const auto offered = OfferedModes(d.get(), *resources, *info);
  std::vector<DisplayMode> modes;
  for (const auto& m : offered) modes.push_back(m.first);
  const std::optional<DisplayMode> chosen = choose(*current, modes);
  if (!chosen) return {};
  const auto found = std::find_if(offered.begin(), offered.end(),
                                  [&](const auto& m) { return m.first == *chosen; });
  if (found == offered.end()) return {};
  const RRMode own = info->mode, to = found->second;
  if (own == to || !SetCrtcMode(d.get(), crtc, own, to)) return {};
  return [crtc, own, to] {
    if (const Owned<Display> again = OpenRandr()) SetCrtcMode(again.get(), crtc, to, own);
  };
}

}  // namespace kv::x11
