"""The web remote end to end: the real program under Xvfb serving its page on loopback, a
real browser (headless Chromium through Selenium) as the phone, the TV's keys through
xdotool. Pairing by the QR code read off the screen, following the TV, commands from the
page, the box answered from the page, pairing kept across a restart and forgotten by
UNPAIR, a code voided by wrong guesses; and requests that must change nothing."""

import http.client
import json
import os
import shutil
import socket
import subprocess
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from harness import (ListRows, ScreenProbe, XTestCase, korvalen_ini, list_order, sample_clip,
                     wait_for, write_background)
from share_fs import ShareFs

DIALOG_BACK = (16, 48, 96)  # 0x603010 as the configuration writes it (0x00BBGGRR)
FOLDER = "フォルダ"


def remote_ini(root, port):
    return korvalen_ini(root, Config={"Dialog_BackColor": "0x603010", "Remote_Port": port,
                                      "Remote_Address": "127.0.0.1"},
                        DirList_Key={"50": "PAIR", "55": "UNPAIR"})


def port_for(display):
    """A port of this test's own: tests run side by side, each with its own X server, whose
    display number no other test has at the same time; a free one should that be taken."""
    port = 24000 + int(display.lstrip(":").split(".")[0])
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return port
        except OSError:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]


def box_pixels(img):
    """How many pixels show a box's fill colour (the pairing box and the confirmation box
    share the confirmation box's colours)."""
    return sum(1 for p in img.getdata() if p == DIALOG_BACK)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=412,915", f"--user-data-dir={profile}"):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class WebRemoteCase(XTestCase):
    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.root = self.s.path("root")
        self.populate()
        write_background(self.s)
        self.port = port_for(self.x.display)
        self.base = f"http://127.0.0.1:{self.port}"
        self.s.write_ini(remote_ini(self.root, self.port))
        self.origin = ((self.width - 640) // 2, (self.height - 480) // 2)
        self.probe = ScreenProbe(self.x.display)
        self.addCleanup(self.probe.close)
        self.start()

    def populate(self):
        os.makedirs(os.path.join(self.root, FOLDER))
        shutil.copy(sample_clip("remote.avi", seconds=30), os.path.join(self.root, FOLDER))
        with open(os.path.join(self.root, "b.avi"), "wb") as f:
            f.write(b"not really a clip")

    def start(self):
        self.s.start()
        self.s.wait_window("Korvalen")
        wait_for(lambda: self.probe.shows_background(self.width, self.height), timeout=15,
                 what="the list")
        wait_for(self.listening, timeout=10, what="the web remote listening")

    def restart(self):
        self.s.proc.kill()
        self.s.proc.wait()
        self.s.log.close()
        self.start()

    def listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def request(self, method, path, body=None, cookie=None, origin="same", headers=None):
        """(status, body) of one request sent as a browser would, or as told."""
        h = dict(headers or {})
        if cookie:
            h["Cookie"] = cookie
        if origin == "same":
            h["Origin"] = self.base
        elif origin:
            h["Origin"] = origin
        if body is not None:
            h.setdefault("Content-Type", "application/x-www-form-urlencoded")
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            c.request(method, path, body=body, headers=h)
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def pairing_url(self):
        """PAIR on the TV, and the address its QR code holds, read off the screen."""
        self.s.key("p")
        shot = self.s.path("qr.png")

        def decoded():
            self.s.screenshot().save(shot)
            out = subprocess.run(["zbarimg", "--raw", "-q", shot], capture_output=True,
                                 text=True)
            return out.stdout.strip() if out.returncode == 0 else None

        url = wait_for(decoded, timeout=10, what="a QR code on the TV")
        self.assertTrue(url.startswith(self.base + "/pair/"), url)
        return url

    def pair_over_http(self):
        """Pairs as a phone opening the QR code's address; its cookie."""
        path = self.pairing_url()[len(self.base):]
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request("GET", path)
        r = c.getresponse()
        r.read()
        c.close()
        self.assertEqual(r.status, 303)
        cookie = r.getheader("Set-Cookie")
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        wait_for(lambda: box_pixels(self.s.screenshot()) == 0, timeout=5,
                 what="the pairing box gone once paired")
        jar = cookie.split(";")[0]
        wait_for(lambda: json.loads(self.request("GET", "/state", cookie=jar)[1])["window"] ==
                 "list", timeout=5, what="the list told once the box closed")
        return jar


class PhoneTest(WebRemoteCase):
    def setUp(self):
        super().setUp()
        self.profile = self.s.path("chromium")
        self.phone = browser(self.profile)
        self.addCleanup(self.phone.quit)
        self.rows = ListRows(list_order(["b.avi", FOLDER + "/"]) + ["remote.avi"], self.origin)

    def shown(self, section):
        return self.phone.find_element(By.ID, section).is_displayed()

    def wait_shown(self, section, what):
        wait_for(lambda: self.shown(section), timeout=10, what=what)

    def entry(self, text):
        return self.phone.find_element(By.XPATH, f"//ol[@id='entries']/li[.='{text}']")

    def cursor_text(self):
        rows = self.phone.find_elements(By.CSS_SELECTOR, "#entries li.cursor")
        return rows[0].text if rows else None

    def tap(self, word, section):
        self.phone.find_element(By.CSS_SELECTOR, f"#{section} button[data-word='{word}']").click()

    def video_moves(self):
        a = self.s.screenshot().crop((0, 200, self.width, 560))
        time.sleep(0.4)
        return a.tobytes() != self.s.screenshot().crop((0, 200, self.width, 560)).tobytes()

    def test_phone_pairs_follows_and_commands_the_tv(self):
        root = list_order(["b.avi", FOLDER + "/"])
        # Unpaired, the page offers pairing alone and commands are refused.
        self.phone.get(self.base + "/")
        self.wait_shown("pairing", "the pairing form")
        self.assertFalse(self.shown("list"))
        self.assertEqual(self.request("POST", "/command", "word=DOWN")[0], 401)
        self.assertEqual(self.request("GET", "/state")[0], 401)

        # The QR code on the TV, opened by the phone, pairs it and shows the list.
        self.phone.get(self.pairing_url())
        self.wait_shown("list", "the list on the phone")
        wait_for(lambda: box_pixels(self.s.screenshot()) == 0, timeout=5, what="the box gone")
        self.assertEqual([li.text for li in self.phone.find_elements(By.CSS_SELECTOR, "#entries li")],
                         ["b", FOLDER])
        self.assertIn("folder", self.entry(FOLDER).get_attribute("class"))
        self.assertEqual(self.cursor_text(), "b")

        # Tapping the folder enters it on the TV; tapping the clip plays it.
        self.entry(FOLDER).click()
        self.rows.wait(self.s, ["remote.avi"], 0, "the folder entered on the TV")
        wait_for(lambda: self.cursor_text() == "remote", timeout=5, what="the folder on the phone")
        self.entry("remote").click()
        wait_for(lambda: not self.probe.shows_background(self.width, self.height), timeout=15,
                 what="the player on the TV")
        self.wait_shown("player", "the player on the phone")
        self.assertEqual(self.phone.find_element(By.ID, "title").text, "remote.avi")
        wait_for(lambda: self.phone.find_element(By.ID, "duration").text in ("0:29", "0:30"),
                 timeout=10, what="the clip's duration on the phone")
        wait_for(self.video_moves, timeout=10, what="the clip playing")

        # PLAY pauses (the picture stands still) and resumes; STOP closes the player.
        self.tap("PLAY", "player")
        wait_for(lambda: not self.video_moves(), timeout=5, what="the clip paused")
        self.tap("PLAY", "player")
        wait_for(self.video_moves, timeout=5, what="the clip playing again")
        self.tap("STOP", "player")
        self.rows.wait(self.s, ["remote.avi"], 0, "the list back on the TV")
        self.wait_shown("list", "the list back on the phone")

        # BACK from the phone, then a key on the TV: the phone follows it.
        self.tap("BACK", "list")
        self.assertEqual(root, ["b.avi", FOLDER + "/"])
        self.rows.wait(self.s, root, 1, "the root on the TV, the folder left under the cursor")
        wait_for(lambda: self.cursor_text() == FOLDER, timeout=5, what="the root on the phone")
        pressed = time.monotonic()
        self.s.key("Up", delay=0)
        wait_for(lambda: self.cursor_text() == "b", timeout=5, interval=0.01,
                 what="the TV's key on the phone")
        print(f"\nthe TV's key reached the phone in {time.monotonic() - pressed:.3f} s")

        # DELETE from the phone: the box on both, answered from the phone.
        self.tap("DELETE", "list")
        wait_for(lambda: box_pixels(self.s.screenshot()) > 1000, timeout=5, what="the box on the TV")
        self.wait_shown("box", "the box on the phone")
        self.assertIn("b.avi", self.phone.find_element(By.ID, "prompt").text)
        self.tap("SELECT", "box")
        wait_for(lambda: not os.path.exists(os.path.join(self.root, "b.avi")), timeout=5,
                 what="the file deleted")
        self.rows.wait(self.s, [FOLDER + "/"], 0, "the list without the file")
        self.wait_shown("list", "the list again on the phone")

        # Paired across a restart; forgotten by UNPAIR.
        self.restart()
        self.phone.refresh()
        self.wait_shown("list", "the list on the phone after a restart")
        cookie = next(c for c in self.phone.get_cookies() if c["name"] == "kv_remote")
        self.assertTrue(cookie["httpOnly"])
        self.s.key("u")
        jar = f"kv_remote={cookie['value']}"
        wait_for(lambda: self.request("GET", "/state", cookie=jar)[0] == 401, timeout=5,
                 what="the phone forgotten")
        # Its stream ends with it: the page offers pairing again by itself.
        self.wait_shown("pairing", "the pairing form after UNPAIR")

    def test_five_wrong_codes_void_the_code_shown(self):
        self.phone.get(self.base + "/")
        self.wait_shown("pairing", "the pairing form")
        url = self.pairing_url()
        code = url.rsplit("/", 1)[1]
        wrong = code[:-1] + ("2" if code[-1] != "2" else "3")
        field = self.phone.find_element(By.ID, "pair-code")
        note = self.phone.find_element(By.ID, "pair-note")
        for attempt in range(5):
            self.phone.execute_script("arguments[0].textContent = ''", note)
            field.clear()
            field.send_keys(wrong)
            self.phone.find_element(By.ID, "pair-send").click()
            wait_for(lambda: note.text != "", timeout=5, what=f"wrong code {attempt + 1} refused")
        wait_for(lambda: box_pixels(self.s.screenshot()) == 0, timeout=5,
                 what="the voided code's box gone from the TV")
        # The right code no longer pairs, typed or opened.
        self.phone.get(url)
        self.wait_shown("pairing", "still the pairing form")
        self.assertFalse(self.phone.get_cookies())
        self.assertEqual(self.request("POST", "/pair", "code=" + code)[0], 403)


class BadRequestTest(WebRemoteCase):
    def state(self, cookie):
        status, body = self.request("GET", "/state", cookie=cookie)
        self.assertEqual(status, 200)
        return body

    def test_bad_requests_change_nothing(self):
        cookie = self.pair_over_http()
        before_state = self.state(cookie)
        before_screen = self.s.screenshot().tobytes()
        cases = [
            # (method, path, body, cookie, origin, headers, status)
            ("POST", "/command", "word=DOWN", None, "same", None, 401),
            ("POST", "/command", "word=DOWN", "kv_remote=" + "0" * 64, "same", None, 401),
            ("POST", "/command", "word=DOWN", "kv_remote=nonsense", "same", None, 401),
            ("GET", "/events", None, None, None, None, 401),
            ("POST", "/command", "word=DOWN", cookie, None, None, 403),
            ("POST", "/command", "word=DOWN", cookie, "http://evil.example", None, 403),
            ("POST", "/command", "word=CANCEL", cookie, "same", None, 403),
            ("POST", "/command", "word=PAIR", cookie, "same", None, 403),
            ("POST", "/command", "word=PLAY", cookie, "same", None, 409),
            ("POST", "/command", "entry=99", cookie, "same", None, 409),
            ("POST", "/command", "word=DOWN&word=UP", cookie, "same", None, 400),
            ("POST", "/command", "word=D%0WN", cookie, "same", None, 400),
            ("POST", "/command", "entry=-1", cookie, "same", None, 400),
            ("POST", "/command", "\x00\xff" * 10, cookie, "same", None, 400),
            ("POST", "/command", "", cookie, "same", None, 400),
            ("POST", "/command", "word=" + "D" * 2000, cookie, "same", None, 413),
            ("GET", "/command", None, cookie, "same", None, 405),
            ("POST", "/pair", "code=!!", None, "same", None, 400),
            ("POST", "/pair", "code=ABCD2345", None, "http://evil.example", None, 403),
            ("POST", "/pair", "code=ABCD2345", None, "same", None, 403),
            ("GET", "/nothing", None, cookie, None, None, 404),
        ]
        for method, path, body, jar, origin, headers, status in cases:
            with self.subTest(method=method, path=path, body=str(body)[:40], origin=origin):
                self.assertEqual(self.request(method, path, body, jar, origin, headers)[0], status)
        # A body announced far larger than it is, and bytes that are no HTTP at all.
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as raw:
            raw.sendall(b"POST /command HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n"
                        b"Cookie: " + cookie.encode() + b"\r\n\r\nword=DOWN")
            self.assertIn(b" 413 ", raw.recv(4096))
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as raw:
            raw.sendall(b"\x16\x03\x01garbage\r\n\r\n")
            raw.recv(4096)
        # Nothing changed, and the program answers on.
        self.assertTrue(self.s.running())
        self.assertEqual(self.state(cookie), before_state)
        self.assertEqual(self.s.screenshot().tobytes(), before_screen)
        self.assertEqual(self.request("POST", "/command", "word=DOWN", cookie)[0], 204)
        wait_for(lambda: self.state(cookie) != before_state, timeout=5, what="a good command")


class StalledShareTest(WebRemoteCase):
    """The root holds one folder, "share", where the test share is mounted."""

    def populate(self):
        source = self.s.path("source")
        os.makedirs(source)
        shutil.copy(sample_clip("remote.avi", seconds=30), source)
        self.share = ShareFs(source, os.path.join(self.root, "share"))
        self.share.__enter__()

    def tearDown(self):
        # The program first (it may hold the stalled mount), then the share.
        if self.s.running():
            self.s.proc.kill()
            self.s.proc.wait(10)
        self.share.close()
        super().tearDown()

    def state(self, cookie):
        status, body = self.request("GET", "/state", cookie=cookie)
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_the_server_answers_and_stop_works_while_the_share_stalls(self):
        cookie = self.pair_over_http()
        self.assertEqual(self.request("POST", "/command", "entry=0", cookie)[0], 204)
        wait_for(lambda: self.state(cookie)["folder"] == "share", timeout=10, what="the share")
        self.assertEqual([e["text"] for e in self.state(cookie)["entries"]], ["remote"])
        # SELECT on the clip with every call stalled: the player waits for its file.
        self.share.stall()
        self.assertEqual(self.request("POST", "/command", "entry=0", cookie)[0], 204)
        self.share.wait_blocked(1)
        wait_for(lambda: self.state(cookie)["window"] == "player", timeout=5,
                 what="the player opening, told while the share stalls")
        self.assertEqual(self.state(cookie)["clip"]["title"], "remote.avi")
        # STOP from the phone ends the wait: the list is back on the TV and on the phone.
        self.assertEqual(self.request("POST", "/command", "word=STOP", cookie)[0], 204)
        wait_for(lambda: self.probe.shows_background(self.width, self.height), timeout=5,
                 what="the list back on the TV")
        wait_for(lambda: self.state(cookie)["window"] == "list", timeout=5,
                 what="the list back on the phone")
        self.share.release()
        self.assertTrue(self.s.running())


if __name__ == "__main__":
    unittest.main()
