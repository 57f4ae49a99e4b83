// The player's monitor at the clip's frame rate: a 24 fps film on a 60 Hz screen would show
// its pictures for 3 and 2 refreshes in turn, and judder.
#include <optional>
#include <span>

#include "korvalen/player/player_form.h"
#include "korvalen/player/refresh_rules.h"
#include "platform/framework/screen.h"
#include "platform/media/media_session.h"

namespace kv {

void PlayerForm::MatchRefreshRate() {
  if (!matchRefreshRate) return;
  // The clip is open and paused on its first picture, and the player is not shown yet: no
  // picture of it is seen at the monitor's own rate.
  const std::optional<double> frameRate = session_->FrameRate();
  if (!frameRate) return;
  modeSwitch_.Switch(
      Monitors::Bounds(Monitors::ExistingOrFirst(monitorIndex)),
      [rate = *frameRate](const DisplayMode& current, std::span<const DisplayMode> offered) {
        return ModeForFrameRate(current, offered, rate);
      });
}

}  // namespace kv
