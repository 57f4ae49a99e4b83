// The MPRIS service over sd-bus, on a thread of its own: its loop polls the bus connection
// and an eventfd that a new state or the service's end rings.
#include "platform/mpris/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/framework/wakeup.h"

namespace kv {

// The state both threads share. name, identity and onRequest are const and set before the thread
// starts, so they are read without the mutex; quit is atomic; shown, shownGeneration and
// fallbackAsked belong to the bus thread and need no lock.
struct MprisService::Impl {
  Impl(std::string n, std::string i, std::function<void(const MprisRequest&)> r)
      : name(std::move(n)), identity(std::move(i)), onRequest(std::move(r)) {}

  // Bus thread.
  void Serve();
  void TakeState(sd_bus* bus);
  bool Wait(sd_bus* bus);
  // Either thread.
  void Queue(MprisRequest request);
  void Ring() const;
  // User-interface thread.
  void RunRequests();

  const std::string name;
  const std::string identity;
  const std::function<void(const MprisRequest&)> onRequest;
  Wakeup wakeup{[this] { RunRequests(); }};
  // Nonblocking, so emptying a bell that has not rung returns at once. Rings add up in its
  // counter, so several before the thread wakes cost one wake-up. It is -1 when the eventfd cannot
  // be made, and then no thread is started.
  int ringFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> quit{false};

  std::mutex mutex;  // guards the four below
  MprisState published;
  // Raised by each Publish; a difference from shownGeneration tells the bus thread that a state
  // waits. Both start at 0, so until the first Publish the default state is what clients read.
  std::uint64_t generation = 0;
  std::deque<MprisRequest> requests;
  std::string busName;

  // The bus thread's own: the state its answers and signals are made of.
  MprisState shown;
  std::uint64_t shownGeneration = 0;
  // Set before the instance name is asked for. It stops a second fallback and tells NameAnswered
  // which of the two names a grant is for.
  bool fallbackAsked = false;

  std::thread thread;  // last: started once everything above is made
};

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNamePrefix = "org.mpris.MediaPlayer2.";

using Impl = MprisService::Impl;
using Kind = MprisRequest::Kind;

// userdata is the Impl that Serve gives with each vtable and AskForName gives with its callback.
Impl& Of(void* userdata) {
  return *static_cast<Impl*>(userdata);
}

MprisRequest RequestOf(Kind kind, std::chrono::microseconds time = {}, double volume = 0) {
  MprisRequest request;
  request.kind = kind;
  request.time = time;
  request.volume = volume;
  return request;
}

// Closes the connection before dropping the reference, without flushing messages still queued.
struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

// ---- the root interface: a player that can neither quit nor be raised over the bus ----

int GetRootProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
  const std::string_view p(property);
  if (p == "Identity") return sd_bus_message_append(reply, "s", Of(userdata).identity.c_str());
  // A null string list is written as an empty array, which still gives the reply its "as" type.
  if (p == "SupportedUriSchemes" || p == "SupportedMimeTypes")
    return sd_bus_message_append_strv(reply, nullptr);
  return sd_bus_message_append(reply, "b", 0);  // CanQuit, CanRaise, HasTrackList
}

// Raise and Quit: nothing over the bus ends the program or changes its window.
int Ignore(sd_bus_message* m, void*, sd_bus_error*) {
  // The empty reply lets the caller's call complete instead of waiting for its timeout.
  return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Ignore, 0),
    SD_BUS_METHOD("Quit", "", "", Ignore, 0),
    SD_BUS_PROPERTY("CanQuit", "b", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", GetRootProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// ---- the player interface ----

int GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "s", PlaybackStatusWord(Of(userdata).shown.status));
}

// Builds the a{sv} dictionary entry by entry; r carries the first failure past the later steps. A
// clip without a url or a known length gives just its track id and title. The track id is sent as
// type "o", so it must be a valid object path or the append fails.
int GetMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
  const MprisState& s = Of(userdata).shown;
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r >= 0 && s.trackId.empty())
    r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", kNoTrackId);
  if (r >= 0 && !s.trackId.empty())
    r = sd_bus_message_append(reply, "{sv}{sv}", "mpris:trackid", "o", s.trackId.c_str(),
                              "xesam:title", "s", s.title.c_str());
  if (r >= 0 && !s.trackId.empty() && !s.url.empty())
    r = sd_bus_message_append(reply, "{sv}", "xesam:url", "s", s.url.c_str());
  // The length goes out in microseconds. The cast matters: "x" takes exactly 64 bits from the
  // variable arguments.
  if (r >= 0 && !s.trackId.empty() && s.length)
    r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x",
                              static_cast<std::int64_t>(s.length->count()));
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

// Worked out at the moment of the read, so the position moves on between two published states: 10
// s taken 2 s ago while playing answers 12000000.
int GetPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
  const auto position = PositionAt(Of(userdata).shown, std::chrono::steady_clock::now());
  return sd_bus_message_append(reply, "x", static_cast<std::int64_t>(position.count()));
}

int GetNumber(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
              void* userdata, sd_bus_error*) {
  // Rate, MinimumRate and MaximumRate: clips play at their own speed only.
  const double value = std::string_view(property) == "Volume" ? Of(userdata).shown.volume : 1.0;
  return sd_bus_message_append(reply, "d", value);
}

// One getter for all the Can... properties, told apart by name. CanControl is constantly true, as
// its CONST flag in the table promises.
int GetAbility(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
               void* userdata, sd_bus_error*) {
  const MprisState& s = Of(userdata).shown;
  const std::string_view p(property);
  const bool value = p == "CanControl" || (p == "CanPlay" && s.canPlay) ||
                     (p == "CanPause" && s.canPause) || (p == "CanSeek" && s.canSeek) ||
                     (p == "CanGoNext" && s.canGoNext) || (p == "CanGoPrevious" && s.canGoPrevious);
  return sd_bus_message_append(reply, "b", value ? 1 : 0);
}

// The new volume is queued, not written to shown: clients go on reading the old one until the
// user-interface thread publishes a state with the new one. The range is not checked here, so
// onRequest gets 1.5 or -0.2 as it came.
int SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
              sd_bus_error* error) {
  double volume = 0;
  const int r = sd_bus_message_read(value, "d", &volume);
  if (r < 0) return r;
  if (!std::isfinite(volume))
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "The volume is not a number.");
  Of(userdata).Queue(RequestOf(Kind::SetVolume, {}, volume));
  return 1;
}

// Rate: a client asking for another speed is ignored, as MPRIS allows when the minimum and
// the maximum rate are both 1.
int SetRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*,
            sd_bus_error*) {
  double rate = 0;
  const int r = sd_bus_message_read(value, "d", &rate);
  return r < 0 ? r : 1;
}

// A template, so that each method without arguments gets a plain function of its own for the
// table. The reply confirms that the request was queued, not that it was carried out.
template <Kind kKind>
int Request(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Of(userdata).Queue(RequestOf(kKind));
  return sd_bus_reply_method_return(m, "");
}

// The offset is signed microseconds: -5000000 asks for five seconds back.
int Seek(sd_bus_message* m, void* userdata, sd_bus_error*) {
  std::int64_t offset = 0;
  const int r = sd_bus_message_read(m, "x", &offset);
  if (r < 0) return r;
  Of(userdata).Queue(RequestOf(Kind::Seek, std::chrono::microseconds(offset)));
  return sd_bus_reply_method_return(m, "");
}

int SetPosition(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char* track = nullptr;
  std::int64_t position = 0;
  const int r = sd_bus_message_read(m, "ox", &track, &position);
  if (r < 0) return r;
  MprisRequest request = RequestOf(Kind::SetPosition, std::chrono::microseconds(position));
  // Copied into the request, because the text read belongs to the message and the request outlives
  // it. The id goes along since another clip may be shown by the time the request runs.
  request.trackId = track;
  Of(userdata).Queue(std::move(request));
  return sd_bus_reply_method_return(m, "");
}

// Korvalen plays the clips of its own folder list only.
int OpenUri(sd_bus_message*, void*, sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "Only the clips of the list play.");
}

// With this flag sd-bus sends the new value inside PropertiesChanged. Each name that
// ChangedPlayerProperties can return carries it in the table below; keep the two in step.
constexpr std::uint64_t kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// The type strings must match what the getters append and the handlers read. Position has no flag,
// as its changes are not announced.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", Request<Kind::Next>, 0),
    SD_BUS_METHOD("Previous", "", "", Request<Kind::Previous>, 0),
    SD_BUS_METHOD("Pause", "", "", Request<Kind::Pause>, 0),
    SD_BUS_METHOD("PlayPause", "", "", Request<Kind::PlayPause>, 0),
    SD_BUS_METHOD("Stop", "", "", Request<Kind::Stop>, 0),
    SD_BUS_METHOD("Play", "", "", Request<Kind::Play>, 0),
    SD_BUS_METHOD("Seek", "x", "", Seek, 0),
    SD_BUS_METHOD("SetPosition", "ox", "", SetPosition, 0),
    SD_BUS_METHOD("OpenUri", "s", "", OpenUri, 0),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", GetStatus, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", GetNumber, SetRate, 0, kChanges),
    SD_BUS_PROPERTY("Metadata", "a{sv}", GetMetadata, 0, kChanges),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", GetNumber, SetVolume, 0, kChanges),
    SD_BUS_PROPERTY("Position", "x", GetPosition, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", GetNumber, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", GetNumber, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", GetAbility, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", GetAbility, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", GetAbility, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", GetAbility, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", GetAbility, 0, kChanges),
    SD_BUS_PROPERTY("CanControl", "b", GetAbility, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Declared ahead because the two call each other: the answer to the first name may ask for a
// second.
int AskForName(sd_bus* bus, const std::string& name, Impl& impl);

// The name MPRIS has a second instance take: "<name>.instance<pid>".
std::string InstanceName(const std::string& name) {
  return name + ".instance" + std::to_string(getpid());
}

// The bus's answer to RequestName: 1 (the primary owner) or 4 (already it) make the name
// ours; 3 (another owns it) asks once for this instance's own name.
int NameAnswered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  Impl& impl = Of(userdata);
  std::uint32_t answer = 0;
  // A refused or unreadable answer leaves busName empty, and the thread goes on serving the
  // connection without the name.
  if (sd_bus_message_is_method_error(reply, nullptr) ||
      sd_bus_message_read(reply, "u", &answer) < 0)
    return 0;
  if (answer == 1 || answer == 4) {
    const std::lock_guard lock(impl.mutex);
    impl.busName = kNamePrefix + (impl.fallbackAsked ? InstanceName(impl.name) : impl.name);
  } else if (answer == 3 && !impl.fallbackAsked) {
    impl.fallbackAsked = true;
    AskForName(sd_bus_message_get_bus(reply), InstanceName(impl.name), impl);
  }
  return 0;
}

// Flags of 0 neither queue for the name nor take it from its owner, so a name in use is answered
// with 3 at once. The answer comes through sd_bus_process in Serve's loop. Having a callback also
// keeps sd-bus from closing the connection when the name is refused.
int AskForName(sd_bus* bus, const std::string& name, Impl& impl) {
  return sd_bus_request_name_async(bus, nullptr, (kNamePrefix + name).c_str(), 0, NameAnswered,
                                   &impl);
}

}  // namespace

// The thread's whole life; returning from it ends the service. The objects are added before the
// name is asked for, so a client that sees the name appear finds the player already there.
void Impl::Serve() {
  sd_bus* raw = nullptr;
  // sd-bus connects to the address given or the standard socket and never starts a bus.
  if (sd_bus_open_user(&raw) < 0) return;
  const BusPtr bus(raw);
  if (sd_bus_add_object_vtable(bus.get(), nullptr, kPath, kRootInterface, kRootVtable, this) < 0 ||
      sd_bus_add_object_vtable(bus.get(), nullptr, kPath, kPlayerInterface, kPlayerVtable, this) <
          0 ||
      AskForName(bus.get(), name, *this) < 0)
    return;
  while (!quit) {
    // Taken before the messages are processed, so that the calls answered in this turn see the
    // newest state.
    TakeState(bus.get());
    int r = 0;
    // One call handles at most one message, and messages already read into sd-bus's own buffer
    // would not make the socket readable. So it is drained before the poll; quit is tested too, so
    // that a busy bus cannot hold up the destructor's join.
    do r = sd_bus_process(bus.get(), nullptr);
    while (r > 0 && !quit);
    if (r < 0 || !Wait(bus.get())) return;  // the bus went away: no more MPRIS
  }
}

// Moves the published state into shown and signals the difference. States published between two
// turns merge: a pause and a resume that both fall there send no PlaybackStatus change.
void Impl::TakeState(sd_bus* bus) {
  MprisState before;
  {
    const std::lock_guard lock(mutex);
    if (generation == shownGeneration) return;
    shownGeneration = generation;
    // The old state is kept for the comparison. The lock ends here, before anything is sent, so
    // Publish does not wait for the bus.
    before = std::exchange(shown, published);
  }
  std::vector<const char*> changed = ChangedPlayerProperties(before, shown);
  if (!changed.empty()) {
    changed.push_back(nullptr);
    // sd-bus calls the getters above for the values, so shown must already hold the new state. The
    // list ends with the null pushed above.
    sd_bus_emit_properties_changed_strv(bus, kPath, kPlayerInterface,
                                        const_cast<char**>(changed.data()));
  }
  if (PositionJumped(before, shown)) {
    const auto position = PositionAt(shown, std::chrono::steady_clock::now());
    sd_bus_emit_signal(bus, kPath, kPlayerInterface, "Seeked", "x",
                       static_cast<std::int64_t>(position.count()));
  }
}

// Sleeps until the bus has something to do, its next deadline comes or the eventfd rings. False
// means the connection can no longer be used, and Serve ends.
bool Impl::Wait(sd_bus* bus) {
  const int fd = sd_bus_get_fd(bus);
  const int events = sd_bus_get_events(bus);
  if (fd < 0 || events < 0) return false;
  std::uint64_t due = 0;
  int timeout = -1;
  // The deadline is an absolute time in microseconds on the monotonic clock; UINT64_MAX means
  // none, and the poll then waits without limit.
  if (sd_bus_get_timeout(bus, &due) >= 0 && due != UINT64_MAX) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUsec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                  static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    // Rounded up to whole milliseconds: 1500 µs left gives 2 ms, where 1 ms would wake too early
    // and turn the loop for nothing. The cap of 60000 keeps the value within an int; waking before
    // a later deadline just computes the wait again.
    timeout = due <= nowUsec
                  ? 0
                  : static_cast<int>(std::min<std::uint64_t>((due - nowUsec + 999) / 1000, 60'000));
  }
  // What happened on the bus socket is not looked at here: the next sd_bus_process finds out. A
  // poll interrupted by a signal leaves both results at 0 and counts as an ordinary wake-up.
  pollfd fds[] = {{fd, static_cast<short>(events), 0}, {ringFd, POLLIN, 0}};
  if (poll(fds, 2, timeout) < 0 && errno != EINTR) return false;
  // Emptied, so that the next ring wakes the poll again (a failed read leaves it rung: the
  // next turn only comes sooner).
  std::uint64_t rings = 0;
  if ((fds[1].revents & POLLIN) != 0 && read(ringFd, &rings, sizeof rings) < 0) rings = 0;
  return true;
}

void Impl::Queue(MprisRequest request) {
  {
    const std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
  // Posted after the request is in the queue, so the run it causes finds it there.
  wakeup.Post();
}

// Call it after the change it announces. Rung earlier, the thread could empty the bell, see the
// old value and sleep on. Without an eventfd the write merely fails.
void Impl::Ring() const {
  const std::uint64_t one = 1;
  if (write(ringFd, &one, sizeof one) < 0) {
    // A counter already at its maximum has rung: the thread wakes all the same.
  }
}

void Impl::RunRequests() {
  std::deque<MprisRequest> due;
  {
    const std::lock_guard lock(mutex);
    // The whole queue is taken at once, so the bus thread can go on queueing while onRequest runs
    // unlocked. A later wake-up for a request already taken finds an empty queue and does nothing.
    due.swap(requests);
  }
  // A request may turn a nested loop (a seek waits for its picture), which runs the requests
  // that come meanwhile: each run takes only those queued before it.
  for (const MprisRequest& request : due) onRequest(request);
}

MprisService::MprisService(std::string name, std::string identity,
                           std::function<void(const MprisRequest&)> onRequest)
    : impl_(std::make_unique<Impl>(std::move(name), std::move(identity), std::move(onRequest))) {
  // Without the eventfd nothing could wake the thread to end it, so it is not started. The raw
  // pointer stays valid because the destructor joins the thread before impl_ goes.
  if (impl_->ringFd >= 0) impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

// The order matters: quit is set before the ring that makes the thread look at it, and the eventfd
// is closed after the join, when the thread no longer polls it.
MprisService::~MprisService() {
  impl_->quit = true;
  impl_->Ring();
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->ringFd >= 0) close(impl_->ringFd);
}

void MprisService::Publish(const MprisState& state) {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->published = state;
    // Raised under the same lock as the copy, so TakeState never sees a new number with an old
    // state.
    ++impl_->generation;
  }
  impl_->Ring();
}

std::string MprisService::BusName() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->busName;
}

}  // namespace kv
