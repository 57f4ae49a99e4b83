"""Korvalen on an HDMI-CEC bus, inside the test guest: vivid's output adapter is Korvalen's,
its input adapter (wired to it) is the TV's, played by cec-ctl. Korvalen runs under Xvfb."""

import os
import subprocess
import tempfile
import time
import unittest

import dbusmock

from devices import Tv, adapter_info, in_guest, modprobe, vivid_pair
from harness import XTestCase, korvalen_ini, wait_for

PLAYBACK = 4  # the first playback device's logical address, the one Korvalen gets


def quit_korvalen(test, s):
    """CANCEL with ExitMode 0: the program ends by itself, giving back what it claimed."""
    s.key("Escape")
    status = s.wait_exit(15)
    with open(s.path("output.log"), errors="replace") as f:
        test.assertEqual(status, 0, f.read())


class CecCase(XTestCase):
    """Korvalen started beside the TV, which is set up anew for each test."""

    def setUp(self):
        self.tv_node, self.player_node = vivid_pair()
        subprocess.run(["cec-ctl", "-d", self.player_node, "--clear"], check=True,
                       capture_output=True)
        super().setUp()
        self.tv = Tv(self.tv_node)
        self.addCleanup(self.tv.stop)

    def start(self, config=None, exit_mode=0, env=None):
        s = self.session()
        os.makedirs(s.path("root"))
        s.write_ini(korvalen_ini(s.path("root"), Config={"ExitMode": exit_mode, **(config or {})}))
        s.start(extra_env=env)
        s.wait_window("Korvalen", timeout=30)
        return s



@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class CecTest(CecCase):
    def test_claims_a_playback_address_answers_as_korvalen_and_becomes_the_active_source(self):
        s = self.start()
        active = self.tv.wait_received("ACTIVE_SOURCE", PLAYBACK)
        self.assertEqual(active.operands.get("phys-addr"), "1.0.0.0")
        woken = self.tv.received("IMAGE_VIEW_ON", PLAYBACK)
        self.assertEqual([m.destination for m in woken], [0])
        self.assertLess(self.tv.messages.index(woken[0]), self.tv.messages.index(active))
        self.assertIn("name: Korvalen", self.tv.ask(PLAYBACK, "--give-osd-name"))
        self.assertIn("pwr-state: on", self.tv.ask(PLAYBACK, "--give-device-power-status"))
        # Asked who shows, Korvalen says it does.
        self.tv.ask(15, "--request-active-source")
        wait_for(lambda: len(self.tv.received("ACTIVE_SOURCE", PLAYBACK)) == 2,
                 what="a second Active Source")
        player = adapter_info(self.player_node)
        self.assertEqual((player["mask"], player["name"]), (1 << PLAYBACK, "Korvalen"))
        self.assertEqual(player["types"], ["Playback"])
        # The TV's adapter, configured by someone else, is left as it was.
        tv = adapter_info(self.tv_node)
        self.assertEqual((tv["mask"], tv["name"]), (1, "TV"))
        # At the end the address goes back, and the TV is told the source is gone.
        quit_korvalen(self, s)
        self.tv.wait_received("INACTIVE_SOURCE", PLAYBACK)
        self.assertEqual(adapter_info(self.player_node)["mask"], 0)

    def test_a_claim_left_by_a_killed_run_is_taken_over(self):
        first = self.start()
        self.tv.wait_received("ACTIVE_SOURCE", PLAYBACK)
        first.stop()
        self.assertEqual(adapter_info(self.player_node)["mask"], 1 << PLAYBACK)
        self.start()
        wait_for(lambda: len(self.tv.received("ACTIVE_SOURCE", PLAYBACK)) == 2,
                 what="the second run's Active Source")
        self.assertIn("pwr-state: on", self.tv.ask(PLAYBACK, "--give-device-power-status"))

    def test_an_adapter_another_program_configured_is_left_alone(self):
        subprocess.run(["cec-ctl", "-d", self.player_node, "--playback", "-o", "Other"],
                       check=True, capture_output=True)
        s = self.start()
        time.sleep(2)
        self.assertEqual(adapter_info(self.player_node)["name"], "Other")
        self.assertEqual(self.tv.received("ACTIVE_SOURCE"), [])
        quit_korvalen(self, s)
        self.assertEqual(adapter_info(self.player_node)["name"], "Other")

    def test_a_directed_message_korvalen_does_not_handle_gets_a_feature_abort(self):
        self.start()
        self.tv.wait_received("ACTIVE_SOURCE", PLAYBACK)
        reply = self.tv.ask(PLAYBACK, "--give-deck-status", "status-req=once")
        self.assertIn("FEATURE_ABORT", reply)
        self.assertIn("unrecognized-op", reply)

    def test_another_source_taking_the_tv_is_remembered(self):
        self.start()
        self.tv.wait_received("ACTIVE_SOURCE", PLAYBACK)
        # The TV picks its own tuner: Korvalen is no longer the active source and says nothing
        # when asked; the TV asking for Korvalen's path makes it the source again.
        self.tv.ask(15, "--active-source", "phys-addr=0.0.0.0")
        self.tv.ask(15, "--request-active-source")
        time.sleep(1)
        self.assertEqual(len(self.tv.received("ACTIVE_SOURCE", PLAYBACK)), 1)
        self.tv.ask(15, "--set-stream-path", "phys-addr=1.0.0.0")
        wait_for(lambda: len(self.tv.received("ACTIVE_SOURCE", PLAYBACK)) == 2,
                 what="Active Source after Set Stream Path")

    def test_settings_that_turn_it_off(self):
        for config, claims in (({"Cec": 0}, False), ({"Cec_ActiveSource": 0}, True)):
            with self.subTest(config):
                s = self.start(config)
                if claims:
                    wait_for(lambda: adapter_info(self.player_node)["mask"], what="the claim")
                    self.assertIn("name: Korvalen", self.tv.ask(PLAYBACK, "--give-osd-name"))
                else:
                    time.sleep(2)
                    self.assertEqual(adapter_info(self.player_node)["mask"], 0)
                self.assertEqual([m.opcode for m in self.tv.received(initiator=PLAYBACK)
                                  if m.opcode in ("ACTIVE_SOURCE", "IMAGE_VIEW_ON")], [])
                quit_korvalen(self, s)


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class CecPowerOffTest(CecCase, dbusmock.DBusTestCase):
    """ExitMode 2 against the mock logind of the end-to-end tests."""

    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()

    @classmethod
    def tearDownClass(cls):
        dbusmock.DBusTestCase.tearDownClass()

    def power_off(self, config):
        """Starts Korvalen with ExitMode 2, sends CANCEL and returns when logind was asked to
        power off, by the monotonic clock (the mock logs calls with the wall clock)."""
        log = tempfile.TemporaryFile("w+")
        self.addCleanup(log.close)
        logind, _ = self.spawn_server_template("logind", {}, stdout=log)
        self.addCleanup(logind.wait)
        self.addCleanup(logind.terminate)
        s = self.start(config, exit_mode=2, env={
            "DBUS_SYSTEM_BUS_ADDRESS": os.environ["DBUS_SYSTEM_BUS_ADDRESS"]})
        self.tv.wait_received("ACTIVE_SOURCE", PLAYBACK)
        s.key("Escape")

        def called():
            log.seek(0)
            return [float(line.split()[0]) for line in log if " PowerOff " in line]

        called_at = wait_for(called, what="PowerOff call")[0]
        return called_at - (time.time() - time.monotonic())

    def test_exit_mode_2_puts_the_tv_in_standby_before_powering_off(self):
        powered_off = self.power_off("")
        standby = self.tv.wait_received("STANDBY", PLAYBACK)
        self.assertEqual(standby.destination, 0)
        self.assertIsNotNone(standby.received_at)
        self.assertLess(standby.received_at, powered_off)

    def test_without_cec_standbyonpoweroff_the_tv_stays_on(self):
        self.power_off({"Cec_StandbyOnPowerOff": 0})
        time.sleep(1)
        self.assertEqual(self.tv.received("STANDBY"), [])


@unittest.skipUnless(in_guest(), "runs inside the test guest (tests/vm/guest.py)")
class CecHotplugTest(XTestCase):
    def test_an_adapter_plugged_in_after_start_is_claimed(self):
        subprocess.run(["modprobe", "-r", "vivid"], check=True)
        s = self.session()
        os.makedirs(s.path("root"))
        s.write_ini(korvalen_ini(s.path("root")))
        s.start()
        s.wait_window("Korvalen", timeout=30)
        # Both of vivid's adapters come unconfigured: Korvalen claims them, the one it polls
        # first at least (the other then finds its addresses taken on the shared bus).
        pair = vivid_pair()
        wait_for(lambda: any(adapter_info(n)["name"] == "Korvalen" for n in pair),
                 what="the late adapter claimed")
        quit_korvalen(self, s)
        self.assertEqual([adapter_info(n)["mask"] for n in pair], [0, 0])
        # The other tests start from a fresh pair.
        modprobe("-r", "vivid")
        modprobe("vivid")


if __name__ == "__main__":
    unittest.main()
