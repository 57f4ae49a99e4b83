// The configuration's choices of decoding and sound: the words that pass, what reaches
// libmpv, and clips played with each choice where no decoder in hardware exists.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <string>
#include <vector>

#include "platform/media/media_session.h"
#include "platform/media/playback_settings.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;
using test::PumpFor;

// The word is trimmed and compared without regard to case, and it must match as a whole.
// "vaapi-copy" and "auto-safe" mean something to libmpv but are not choices here, because
// MpvHardwareDecoding adds such endings itself; a list such as "vaapi,nvdec" is no single word.
TEST(PlaybackSettingsTest, OnlyKnownWordsPassAndAnyOtherGivesTheDefault) {
  struct Row {
    const char* word;
    const char* choice;
  } rows[] = {
      {"", "auto"},
      {"auto", "auto"},
      {"no", "no"},
      {"NO", "no"},
      {" vaapi ", "vaapi"},
      {"VDPAU", "vdpau"},
      {"v4l2m2m", "v4l2m2m"},
      {"drm", "drm"},
      {"nvdec", "nvdec"},
      {"yes", "auto"},
      {"vaapi-copy", "auto"},
      {"auto-safe", "auto"},
      {"vaapi,nvdec", "auto"},
      {"--vo=gpu", "auto"},
      {"0", "auto"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(HardwareDecodingFrom(r.word), r.choice);
  }
}

// Spaces and commas separate, in any mixture; a semicolon does not, so "ac3;dts" is one unknown
// word and is dropped. In "  ac3 , , ac3 aac mp3 truehd " the empty item, the repeated ac3 and the
// unknown aac and mp3 fall away, which leaves ac3 and truehd.
TEST(PlaybackSettingsTest, PassthroughKeepsKnownFormatsOnceInOrder) {
  struct Row {
    const char* list;
    std::vector<std::string> formats;
  } rows[] = {
      {"", {}},
      {"ac3 eac3 dts dts-hd truehd", {"ac3", "eac3", "dts", "dts-hd", "truehd"}},
      {"DTS,ac3", {"dts", "ac3"}},
      {"  ac3 , , ac3 aac mp3 truehd ", {"ac3", "truehd"}},
      {"ac3;dts", {}},
      {"dts-hd,dtshd", {"dts-hd"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    EXPECT_EQ(PassthroughFrom(r.list), r.formats);
  }
  EXPECT_EQ(MpvPassthrough({"ac3", "dts-hd"}), "ac3,dts-hd");
  EXPECT_EQ(MpvPassthrough({}), "");
}

// Blanks around the name are trimmed, but a blank or line break inside it makes the whole name
// void rather than cutting it short. Letter case is kept, as in CARD=PCH.
TEST(PlaybackSettingsTest, AudioDeviceIsTakenAsWrittenUnlessItCannotBeAName) {
  struct Row {
    const char* text;
    const char* device;
  } rows[] = {
      {"", ""},
      {"  pulse/alsa_output.pci-0000_00_1f.3.hdmi-stereo ",
       "pulse/alsa_output.pci-0000_00_1f.3.hdmi-stereo"},
      {"alsa/hdmi:CARD=PCH,DEV=0", "alsa/hdmi:CARD=PCH,DEV=0"},
      {"pulse/a sink", ""},
      {"alsa/x\nao=null", ""},
      {"auto", "auto"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(AudioDeviceFrom(r.text), r.device);
  }
}

TEST(PlaybackSettingsTest, TheOutputDecidesWhetherDecodedFramesAreCopiedBack) {
  // Without GL a known decoder gets the ending "-copy", and auto turns from auto-safe into
  // auto-copy-safe. "no" and rkmpp stay as they are under either output, and an unknown word is
  // treated like auto.
  struct Row {
    const char* choice;
    bool throughGl;
    const char* hwdec;
  } rows[] = {
      {"auto", true, "auto-safe"},
      {"auto", false, "auto-copy-safe"},
      {"no", true, "no"},
      {"no", false, "no"},
      {"vaapi", true, "vaapi"},
      {"vaapi", false, "vaapi-copy"},
      {"nvdec", false, "nvdec-copy"},
      {"v4l2m2m", false, "v4l2m2m-copy"},
      {"rkmpp", false, "rkmpp"},
      {"bogus", false, "auto-copy-safe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.choice) + (r.throughGl ? " gl" : " sw"));
    EXPECT_EQ(MpvHardwareDecoding(r.choice, r.throughGl), r.hwdec);
  }
  // The interop names differ from the decoder names in places: nvdec goes through cuda, and
  // v4l2m2m and drm share drmprime.
  struct InteropRow {
    const char* choice;
    const char* interop;
  } interops[] = {{"auto", "auto"},    {"no", "no"},     {"vaapi", "vaapi"},
                  {"nvdec", "cuda"},   {"cuda", "cuda"}, {"v4l2m2m", "drmprime"},
                  {"drm", "drmprime"}, {"vdpau", "auto"}};
  for (const InteropRow& r : interops) {
    SCOPED_TRACE(r.choice);
    EXPECT_EQ(MpvHardwareInterop(r.choice), r.interop);
  }
}

// Sees each handle the session starts, as the video window does, so that a test reads
// libmpv's options back; it claims to draw through GL or not.
class HandleProbe : public MediaSession::VideoOutput {
 public:
  // Registers itself with the session, so it has to be made before Start to see the handle, and
  // declared after the session so that its destructor can still unregister.
  HandleProbe(MediaSession& session, bool gl) : session_(session), gl_(gl) {
    session_.SetVideoOutput(this);
  }
  ~HandleProbe() override { session_.SetVideoOutput(nullptr); }
  // The two bracketed texts keep a missing handle and an unreadable property apart from an empty
  // value; otherwise the tests that expect "" would pass with no handle at all. libmpv allocates
  // the value, so it is copied before mpv_free releases it.
  std::string Read(const char* name) const {
    if (handle_ == nullptr) return "(no handle)";
    char* value = mpv_get_property_string(handle_, name);
    const std::string text = value != nullptr ? value : "(none)";
    mpv_free(value);
    return text;
  }

 private:
  void Attach(mpv_handle* handle) override { handle_ = handle; }
  void Detach() override { handle_ = nullptr; }
  bool DrawsThroughGl() const override { return gl_; }
  void SessionGone() override {}

  MediaSession& session_;
  bool gl_;
  // Borrowed from the session between Attach and Detach, never destroyed here.
  mpv_handle* handle_ = nullptr;
};

TEST(HardwareDecodingTest, EveryClipPlaysInSoftwareWhereNoDecoderInHardwareExists) {
  const char* clips[] = {"clip.avi", "clip.wmv",   "clip.asf",
                         "clip.mpg", "silent.avi", "tracks.mkv"};
  // Four choices with two outputs and six clips make 48 rounds, each with a fresh handle from
  // Start.
  for (const char* choice : {"auto", "vaapi", "vdpau", "no"}) {
    for (const bool gl : {false, true}) {
      MediaSession session;
      HandleProbe probe(session, gl);
      PlaybackSettings playback;
      playback.hardwareDecoding = choice;
      // Set before Start, because the options are read back from the new handle before any file is
      // open.
      session.SetPlayback(playback);
      for (const char* clip : clips) {
        SCOPED_TRACE(std::string(choice) + (gl ? " gl " : " sw ") + clip);
        session.Start();
        EXPECT_EQ(probe.Read("hwdec"), MpvHardwareDecoding(choice, gl));
        EXPECT_EQ(probe.Read("gpu-hwdec-interop"), MpvHardwareInterop(choice));
        ASSERT_TRUE(session.Open(Clip(clip)));
        session.Play();
        PumpFor(0.15);
        // A missing position counts as 0 and fails here, so the clip must really have advanced.
        EXPECT_GT(session.Position().value_or(std::chrono::microseconds{}).count(), 0);
        // Empty means that decoding went on in software, even where the choice named a decoder in
        // hardware.
        EXPECT_EQ(session.HardwareDecoder(), std::nullopt);
        EXPECT_NO_THROW(session.ProcessEvents());
        session.Shutdown();
      }
    }
  }
}

TEST(NightModeTest, TheFilterFollowsTheSwitchAndOutlivesEachHandle) {
  MediaSession session;
  HandleProbe probe(session, false);
  EXPECT_FALSE(session.NightMode());
  // With no handle to carry the filter yet, the session has to remember the switch and apply it in
  // Start.
  session.SetNightMode(true);  // before any handle
  session.Start();
  EXPECT_NE(probe.Read("af").find("acompressor"), std::string::npos) << probe.Read("af");
  ASSERT_TRUE(session.Open(Clip("clip.avi")));
  session.Play();
  session.SetNightMode(false);  // while it plays
  // Read without pumping in between: the switch reaches the running handle at once.
  EXPECT_EQ(probe.Read("af"), "");
  session.SetNightMode(true);
  EXPECT_NE(probe.Read("af").find("acompressor"), std::string::npos);
  PumpFor(0.2);
  session.Shutdown();
  // Shutdown discarded the old handle along with its filters, so the filter found below must have
  // been set anew from the remembered switch.
  session.Start();  // the next clip's handle
  EXPECT_TRUE(session.NightMode());
  EXPECT_NE(probe.Read("af").find("acompressor"), std::string::npos);
  ASSERT_TRUE(session.Open(Clip("clip.wmv")));
  session.Play();
  PumpFor(0.2);
  EXPECT_GT(session.Position().value_or(std::chrono::microseconds{}).count(), 0);
  session.Shutdown();
}

TEST(PassthroughTest, TheFormatsReachLibmpvAndNoneIsTheDefault) {
  MediaSession session;
  HandleProbe probe(session, false);
  session.Start();
  EXPECT_EQ(probe.Read("audio-spdif"), "");
  // The new settings are given between two handles and checked on the next one, against the empty
  // default just read.
  session.Shutdown();
  PlaybackSettings playback;
  playback.passthrough = {"ac3", "dts-hd"};
  session.SetPlayback(playback);
  session.Start();
  EXPECT_EQ(probe.Read("audio-spdif"), "ac3,dts-hd");
  ASSERT_TRUE(session.Open(Clip("clip.avi")));  // MP3 sound: decoded as ever
  session.Play();
  PumpFor(0.15);
  EXPECT_TRUE(session.HasAudio());
  session.Shutdown();
}

}  // namespace
}  // namespace kv
