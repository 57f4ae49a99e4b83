/*
 * Checks how an input device is recognised as a remote. The configured text is split into name
 * patterns, a device's name is matched against a pattern, and ClassifyInputDevice combines such
 * patterns with the device's node name and the words listed for it. These are plain functions on
 * strings, so no real device is needed.
 */
#include "platform/input/remote_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Blanks around a pattern are dropped but those inside it stay, since device names contain them.
TEST(RemoteDevices, PatternsAreSplitAtCommasAndSemicolons) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDevicePatterns(""), V{});
  EXPECT_EQ(SplitDevicePatterns("Flirc*"), V{"Flirc*"});
  EXPECT_EQ(SplitDevicePatterns(" Flirc* , *Remote Control;MCE IR Keyboard "),
            (V{"Flirc*", "*Remote Control", "MCE IR Keyboard"}));
  // The pieces between separators that are empty or only blanks give no pattern; an empty pattern
  // would otherwise match a device without a name.
  EXPECT_EQ(SplitDevicePatterns(",;a,, ;b;"), (V{"a", "b"}));
  EXPECT_EQ(SplitDevicePatterns("  "), V{});
}

// A pattern must cover the whole name, in any ASCII letter case. A star takes any run of
// characters, even none, and a question mark takes exactly one.
TEST(RemoteDevices, PatternMatching) {
  struct Row {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // In the row "abcabd" against "*abd", the star must be retried: stopping at the first "ab" fails
  // on "c", so it has to grow until it covers "abc". The Japanese rows show that a question mark
  // takes a whole character and not a byte: the name has four characters of three UTF-8 bytes
  // each, so four marks match and three do not.
  const Row rows[] = {
      {"Flirc USB Remote", "Flirc USB Remote", true},
      {"Flirc USB Remote", "flirc usb remote", true},
      {"Flirc USB Remote", "FLIRC*", true},
      {"Flirc USB Remote", "*remote", true},
      {"Flirc USB Remote", "*USB*", true},
      {"Flirc USB Remote", "Flirc", false},
      {"Flirc USB Remote", "Remote", false},
      {"Flirc USB Remote", "*Keyboard", false},
      {"Flirc USB Remote", "*", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"", "?", false},
      {"BT Remote 1", "BT Remote ?", true},
      {"BT Remote 12", "BT Remote ?", false},
      {"BT Remote 12", "BT Remote ??", true},
      {"BT Remote 12", "BT*?", true},
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
      {"abcabd", "*abd", true},
      {"リモコン 1", "リモコン ?", true},
      {"リモコン", "???", false},
      {"リモコン", "????", true},
      {"Sony TV (CEC)", "sony tv (cec)", true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MatchesDevicePattern(r.name, r.pattern), r.matches)
        << '"' << r.name << "\" against \"" << r.pattern << '"';
}

// An event node marked "rc" is accepted whatever its name, while other event nodes need a matching
// pattern. The node must be "event" followed by digits in both cases, so a matching name on
// "mouse0" is not enough.
TEST(RemoteDevices, Classification) {
  struct Row {
    const char* what;
    InputDeviceFacts device;
    RemoteKind kind;
  };
  const std::vector<std::string> patterns = {"Flirc*", "*Remote Control"};
  const Row rows[] = {
      {"an IR receiver's event node",
       {"event5", "gpio_ir_recv", {"input", "rc", "platform"}},
       RemoteKind::RcCore},
      {"a CEC adapter's remote",
       {"event9", "RC for Pulse-Eight CEC Adapter", {"input", "rc", "usb"}},
       RemoteKind::RcCore},
      {"an IR receiver's input device, not its event node",
       {"input5", "gpio_ir_recv", {"rc"}},
       RemoteKind::None},
      {"an IR receiver's joystick-style node",
       {"js0", "gpio_ir_recv", {"input", "rc"}},
       RemoteKind::None},
      {"a USB remote named in the configuration",
       {"event7", "Flirc USB Remote", {"input", "hid"}},
       RemoteKind::Named},
      {"a Bluetooth remote named",
       {"event12", "Amazon Remote Control", {"input", "hid", "bluetooth"}},
       RemoteKind::Named},
      {"a keyboard",
       {"event3", "AT Translated Set 2 keyboard", {"input", "serio"}},
       RemoteKind::None},
      {"a mouse",
       {"event4", "Logitech USB Optical Mouse", {"input", "hid", "usb"}},
       RemoteKind::None},
      {"a name alone does not make a node",
       {"mouse0", "Flirc USB Remote", {"input"}},
       RemoteKind::None},
      {"no digits after event", {"event", "Flirc", {"input"}}, RemoteKind::None},
  };
  for (const Row& r : rows) EXPECT_EQ(ClassifyInputDevice(r.device, patterns), r.kind) << r.what;
  // The same kind of device that is Named above becomes None once the pattern list is empty.
  EXPECT_EQ(ClassifyInputDevice({"event7", "Flirc USB Remote", {"input"}}, {}), RemoteKind::None)
      << "without patterns only rc devices are read";
}

}  // namespace
}  // namespace kv
