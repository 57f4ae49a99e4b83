/*
 * Checks the four layers of sway's IPC: framing messages, reading the list of outputs, building
 * mode commands, and asking over a socket. The first three work on plain strings, and two of those
 * tests share the list in kOutputs. The client is run against FakeSway, a thread that listens on a
 * Unix socket in a temporary folder and gives one prepared answer. Broken input must end in an
 * empty result, a false or an Error, depending on the function.
 */
#include "platform/framework/sway_ipc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace kv::sway {
namespace {

using namespace std::string_literals;

// Gives the integer's four bytes in the host's own order, as the i3 protocol sends them. The
// explicit length keeps the zero bytes: on a little-endian machine Bytes(3) is 03 00 00 00.
std::string Bytes(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

TEST(SwayIpc, MessagesAreMagicLengthTypeAndPayload) {
  EXPECT_EQ(IpcMessage(IpcType::GetOutputs, ""), "i3-ipc"s + Bytes(0) + Bytes(3));
  const std::string command = "output \"HDMI-A-1\" mode 1920x1080@24.000Hz";
  const std::string message = IpcMessage(IpcType::RunCommand, command);
  EXPECT_EQ(message,
            "i3-ipc"s + Bytes(static_cast<std::uint32_t>(command.size())) + Bytes(0) + command);
  const std::optional<IpcHeader> header = ParseIpcHeader(message);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->length, command.size());
  EXPECT_EQ(header->type, 0u);
}

TEST(SwayIpc, HeadersWithoutTheMagicOrTooShortAreRefused) {
  // 6 + 4 + 4 = 14 bytes, with none of the 5 payload bytes announced: a header is accepted before
  // its payload has come.
  const std::string good = "i3-ipc"s + Bytes(5) + Bytes(3);
  EXPECT_TRUE(ParseIpcHeader(good));
  EXPECT_FALSE(ParseIpcHeader(good.substr(0, kIpcHeaderSize - 1)));
  EXPECT_FALSE(ParseIpcHeader("i3-ipx"s + Bytes(5) + Bytes(3)));
  EXPECT_FALSE(ParseIpcHeader(""));
}

// The inactive output stands between the two active ones, so HEADLESS-1 moves to index 1 once it
// is dropped. Refresh rates are in millihertz.
constexpr const char* kOutputs = R"([
  {"name": "HDMI-A-1", "active": true, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
   "current_mode": {"width": 1920, "height": 1080, "refresh": 60000},
   "modes": [{"width": 1920, "height": 1080, "refresh": 60000},
             {"width": 1920, "height": 1080, "refresh": 23976},
             {"width": 1280, "height": 720, "refresh": 50000}]},
  {"name": "DP-2", "active": false, "rect": {"x": 0, "y": 0, "width": 0, "height": 0},
   "modes": []},
  {"name": "HEADLESS-1", "active": true,
   "rect": {"x": 1920, "y": 0, "width": 1024, "height": 768},
   "current_mode": {"width": 1024, "height": 768, "refresh": 60000}, "modes": []}
])";

TEST(SwayIpc, OutputsAndTheirModesAreRead) {
  const std::vector<Output> outputs = ParseOutputs(kOutputs);
  ASSERT_EQ(outputs.size(), 2u);  // the inactive one shows nothing
  EXPECT_EQ(outputs[0].name, "HDMI-A-1");
  EXPECT_EQ(outputs[0].rect, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(outputs[0].current, (DisplayMode{1920, 1080, 60000}));
  EXPECT_EQ(outputs[0].modes.size(), 3u);
  EXPECT_EQ(OfferedModes(outputs[0]), outputs[0].modes);
  // A Rect holds edges, not a size: the right edge is 1920 + 1024 = 2944.
  EXPECT_EQ(outputs[1].rect, (Rect{1920, 0, 2944, 768}));
  // An output that lists no modes takes any: its size at the video rates.
  const std::vector<DisplayMode> offered = OfferedModes(outputs[1]);
  ASSERT_EQ(offered.size(), 10u);
  // Packs both sizes into one number, 10240768 here, so that a single comparison checks width and
  // height.
  for (const DisplayMode& m : offered) EXPECT_EQ(m.width * 10000 + m.height, 1024 * 10000 + 768);
  EXPECT_EQ(offered.front().millihertz, 23976);
  EXPECT_EQ(offered.back().millihertz, 60000);

  // The result points into the vector passed in, so it is good only while that vector lives
  // unchanged.
  EXPECT_EQ(OutputShowing(outputs, {1920, 0, 2944, 768}), &outputs[1]);
  EXPECT_EQ(OutputShowing(outputs, {100, 100, 200, 200}), &outputs[0]);  // holds its centre
  // The centre, (5500, 50), lies right of the last edge at 2944.
  EXPECT_EQ(OutputShowing(outputs, {5000, 0, 6000, 100}), nullptr);

  // Fields of other types count as missing; nothing throws but a non-list.
  const std::vector<Output> odd = ParseOutputs(R"([
    {"name": 5, "active": true},
    {"name": "A", "active": "yes"},
    {"name": "B", "active": true, "rect": {"x": "0", "width": 2147483647, "height": 10},
     "current_mode": [], "modes": [1, {"width": 1.5, "refresh": 60000}]}])");
  // The first entry falls out for a name that is no string, the second for an "active" that is no
  // boolean.
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].name, "B");
  // The string x, the absent y and the huge width all read as 0, while the valid height of 10 is
  // kept.
  EXPECT_EQ(odd[0].rect, (Rect{0, 0, 0, 10}));
  EXPECT_EQ(odd[0].current, DisplayMode{});
  // The bare 1 is dropped as it is no object; the other entry stays, with 0 for its fractional
  // width and absent height.
  ASSERT_EQ(odd[0].modes.size(), 1u);
  EXPECT_EQ(odd[0].modes[0], (DisplayMode{0, 0, 60000}));
  EXPECT_FALSE(CommandsSucceeded(R"([{"success": "true"}])"));

  for (const char* bad : {"", "{}", "not json", "[1, 2"})
    EXPECT_THROW(ParseOutputs(bad), Error) << bad;
  EXPECT_TRUE(ParseOutputs("[]").empty());
}

TEST(SwayIpc, ModeCommandsAndTheirAnswers) {
  const std::vector<Output> outputs = ParseOutputs(kOutputs);
  // 23976 millihertz is written as 23.976, always with three decimals. The output lists this mode,
  // so --custom is not needed, unlike for HEADLESS-1 below.
  EXPECT_EQ(ModeCommand(outputs[0], {1920, 1080, 23976}),
            "output \"HDMI-A-1\" mode 1920x1080@23.976Hz");
  EXPECT_EQ(ModeCommand(outputs[1], {1024, 768, 24000}),
            "output \"HEADLESS-1\" mode --custom 1024x768@24.000Hz");
  Output odd;
  odd.name = "a \"b\\";
  odd.modes.push_back({640, 480, 59940});
  // Quotes and backslashes in the name each get a backslash, or the quoted name would end early.
  EXPECT_EQ(ModeCommand(odd, {640, 480, 59940}), "output \"a \\\"b\\\\\" mode 640x480@59.940Hz");

  EXPECT_TRUE(CommandsSucceeded(R"([{"success": true}])"));
  EXPECT_FALSE(CommandsSucceeded(R"([{"success": true}, {"success": false, "error": "x"}])"));
  // An empty list confirms nothing, so it counts as failure.
  EXPECT_FALSE(CommandsSucceeded(R"([])"));
  EXPECT_FALSE(CommandsSucceeded("garbage"));
}

// A sway of the test's own on a socket: answers one question with `answer`, sent in two
// pieces with the header split, and hands over the question it read.
class FakeSway {
 public:
  // The socket is listening before the thread starts, so a client can connect as soon as the
  // constructor returns, even if accept has not been reached.
  explicit FakeSway(std::string answer) {
    char folder[] = "/tmp/kv-sway-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array.
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/ipc.sock";
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 1), 0);
    thread_ = std::thread([this, answer = std::move(answer)] { Serve(answer); });
  }
  ~FakeSway() {
    // Serve waits in accept, so a client must connect to each FakeSway or this join never returns.
    thread_.join();
    close(listener_);
    // The socket file has to go first, as rmdir removes only empty folders.
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::string question;

 private:
  void Serve(const std::string& answer) {
    const int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    char buffer[4096];
    const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
    if (n > 0) question.assign(buffer, static_cast<std::size_t>(n));
    // Ten bytes are the magic and the length; the type comes with the second piece. A shorter
    // answer goes out whole in the first.
    const std::size_t half = answer.size() > 10 ? 10 : answer.size();
    send(peer, answer.data(), half, 0);
    // The pause lets the client read the first piece on its own before the rest arrives.
    usleep(20000);
    send(peer, answer.data() + half, answer.size() - half, 0);
    close(peer);
  }

  std::string folder_, path_;
  int listener_ = -1;
  std::thread thread_;
};

TEST(SwayIpc, AClientAsksAndReadsAnAnswerThatComesInPieces) {
  const std::string payload = R"([{"success": true}])";
  FakeSway sway("i3-ipc"s + Bytes(static_cast<std::uint32_t>(payload.size())) + Bytes(0) + payload);
  {
    IpcClient client(sway.Path());
    EXPECT_EQ(client.Ask(IpcType::RunCommand, "nop"), payload);
  }
  EXPECT_EQ(sway.question, IpcMessage(IpcType::RunCommand, "nop"));
}

TEST(SwayIpc, AnAnswerOfAnotherTypeOrCutShortIsAnError) {
  {
    // A complete answer, but of type 3 where the question was type 0.
    FakeSway sway("i3-ipc"s + Bytes(2) + Bytes(3) + "[]");
    IpcClient client(sway.Path());
    EXPECT_THROW(client.Ask(IpcType::RunCommand, ""), Error);
  }
  {
    // The header promises 100 bytes and two follow; closing the socket then ends the client's
    // wait.
    FakeSway sway("i3-ipc"s + Bytes(100) + Bytes(0) + "[]");
    IpcClient client(sway.Path());
    EXPECT_THROW(client.Ask(IpcType::RunCommand, ""), Error);
  }
  // Connecting happens in the constructor, so this fails before any question.
  EXPECT_THROW(IpcClient("/nonexistent/sway.sock"), Error);
}

}  // namespace
}  // namespace kv::sway
