#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""pinpad-sim's page (--ui) in a real browser: headless Chromium driven by Selenium, with a
host that drives the simulator through the built library (libbravik.so.1, over ctypes) on a
loopback TCP port. Every step waits until the page shows what the previous click answered,
and leaves a screenshot in $UI_ARTEFACTS/<test>/.

Run one case: page_test.py PageTest.test_menu_option_clicked_reaches_the_host
Environment: PINPAD_SIM (the simulator), BRAVIK_LIBRARY (the library), UI_ARTEFACTS."""

import ctypes
import datetime
import http.client
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

SIMULATOR = os.environ.get("PINPAD_SIM", "pinpad-sim")
LIBRARY = os.environ.get("BRAVIK_LIBRARY", "libbravik.so.1")
ARTEFACTS = os.environ.get("UI_ARTEFACTS", os.path.join(tempfile.gettempdir(), "pinpad-ui"))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Headless Chromium as root on a machine without a network: no sandbox, no GPU, and none of
# the background connections it would otherwise try.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,800"]

PP_OK, PP_PROCESSING, PP_NOTIFY = 0, 1, 2
PAGE_WAIT_S = 10   # the page shows what a click answered well within this
HOST_WAIT_S = 20   # a host's start/poll command ends within this

# The PIN entry of the tests: method 1 (triple DES master key), slot 12, working key A5 x 16.
PIN_KEY = "A5" * 16
DEFAULT_PAN = "4761739001010010"
PIN_PROMPT = "DIGITE A SENHA"
# A 2048-bit RSA key pair of the tests (exponent 65537) for the secure open.
RSA_MODULUS = (
    "A95851B788C248CEA1741FDC8AF5ADFFF1C38039D7750311DCD4AFC0FFA13609"
    "BB43D7236D2BC0E5734CE84E4F96CDD278AA1F8713C7A57C3487A094BF6630DC"
    "223AB14942C2C167088F2FF0DF9534C3148DE345789BD54E74B2B1D2BEBC07F1"
    "B4CA1B6B7F71D8C52CA0D50373F36197EB66145EBDB1813E861E3E080E700D25"
    "57885FAC5D4409A389C952DE7CF86C1A4C7F6D6D7408754556ACF6E19BB9A798"
    "ED05162C6B178413AD22162444585EB81672FFEEC721850BB6A9ACE055EB559F"
    "0389155D0DDEB395E2CAD6F116E1DE1ACAFF3DF64E0BBD3A3DCEA2FE9CD081AD"
    "29C84D77804F3C5F89DC5FAB754386F322E9475E8F5B77565837CEF1AE7B6541")
RSA_PRIVATE_EXPONENT = (
    "083BCF03D2E07AE2A08D1D4A375FAAFB4C738063D790E4F280B39EDCBDF51633"
    "F68CDDAC4757E2F1E9076C8D57AF6DF0117DB88914562EFAAD3169B667C0B1C8"
    "173A3631D91F0FE1190480BCC7FB28C0C22A64AA255B42CD94ED160A288BCB01"
    "569463CD4809D693BE27EEF973311A7DF4E41E820D7C309BF4108AFCB06A846A"
    "07C2BA7DD96108EBCD66D4EC49C59638723AC3439941AF8C165537081A5A3F60"
    "E405ED43729E1482B9EA8CA40070B9544FA6D08022E93CBDAFDD47D3029986BA"
    "F40E887323D823143744B2D339808CA585DE2976123DF61CB631A7B3CEFBE1F4"
    "437CA2061035396C8EFDAB41FD44D2E5332DA0737A8FB5C538476C08A5365F51")
# The page's own cards.
OWN_CARDS = {
    "insert": ("5067001234567891", "2908", "MARIA DA SILVA"),  # expiry YYMM
    "swipe": ("6062821234567890123", "2711", "JOAO PEREIRA"),
}


class Simulator:
    """pinpad-sim on a loopback TCP port with its page on another; the cooperative operator of
    --operator-delay 50 acts whenever no page is open."""

    def __init__(self, folder, extra=()):
        self.folder = folder
        self.trace = os.path.join(folder, "simulator.txt")
        command = [SIMULATOR, "--tcp", "0", "--ui", "127.0.0.1:0", "--trace", self.trace,
                   "--preload-tables", "--operator-delay", "50", "--key-interval", "10", *extra]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.address = self._line()
        self.url = self._line()
        self.page_port = int(self.url.rstrip("/").rsplit(":", 1)[1])

    def _line(self, wait_s=10):
        """The next line the simulator prints: where it listens, then its page's address."""
        line = b""
        deadline = time.monotonic() + wait_s
        while not line.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.process.stdout], [], [], remaining)[0]:
                raise AssertionError("pinpad-sim did not print its addresses")
            byte = os.read(self.process.stdout.fileno(), 1)
            if not byte:
                raise AssertionError("pinpad-sim ended: %s" % self.process.stderr.read().decode())
            line += byte
        return line.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            return self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()
        finally:
            self.process.stdout.close()
            self.process.stderr.close()

    def trace_text(self):
        with open(self.trace, encoding="latin-1") as text:
            return text.read()


class Host:
    """A host program of the tests' own: a session of the built library over ctypes."""

    def __init__(self, folder, address):
        self.lib = ctypes.CDLL(LIBRARY)
        settings = os.path.join(folder, "bravik.ini")
        with open(settings, "w", encoding="ascii") as text:
            text.write("[COM_ETH]\nIP=%s\n[Debug]\nLogFile=%s\n"
                       % (address, os.path.join(folder, "library.txt")))
        self.session = ctypes.c_void_p()
        self.call("BV_Create", ctypes.byref(self.session), settings.encode())
        self.call("BV_Open", b"00", with_session=True)

    def call(self, name, *args, with_session=False, expect=PP_OK):
        function = getattr(self.lib, name)
        result = function(self.session, *args) if with_session else function(*args)
        if expect is not None and result != expect:
            raise AssertionError("%s returned %d" % (name, result))
        return result

    def poll(self, name, *args):
        """A poll function, called with a pause until its final result, which it returns."""
        deadline = time.monotonic() + HOST_WAIT_S
        while time.monotonic() < deadline:
            result = self.call(name, *args, with_session=True, expect=None)
            if result not in (PP_PROCESSING, PP_NOTIFY):
                return result
            time.sleep(0.02)
        raise AssertionError("%s did not end within %d s" % (name, HOST_WAIT_S))

    def close(self):
        self.lib.BV_Free(self.session)


def pin_request(pan=DEFAULT_PAN):
    """PP_StartGetPIN's input: one entry of 4 to 12 digits."""
    return ("1" + "12" + PIN_KEY + "%02d" % len(pan) + pan.ljust(19) + "1" + "04" + "12"
            + PIN_PROMPT.ljust(32)).encode()


def card_request():
    """PP_StartGetCard's input: any acquirer and type, the preloaded tables' version, the
    contactless reader allowed (no flag byte)."""
    now = datetime.datetime.now()
    return ("00" + "99" + "000000001500" + now.strftime("%y%m%d%H%M%S") + "0000000100"
            + "00").encode()


def expected_pin_block(pin, pan=DEFAULT_PAN):
    output = subprocess.run([SIMULATOR, "--calc-pinblock", "1:12:%s:%s:%s" % (PIN_KEY, pan, pin)],
                            check=True, capture_output=True, text=True).stdout
    return output.strip()


class PageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pinpad-ui-")
        self.shots = os.path.join(ARTEFACTS, self.id().rsplit(".", 1)[1])
        shutil.rmtree(self.shots, ignore_errors=True)
        os.makedirs(self.shots)
        self.step = 0
        self.sim = Simulator(self.folder)
        self.addCleanup(self._stop_simulator)
        self.host = Host(self.folder, self.sim.address)
        self.addCleanup(self.host.close)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(self.folder, "chromium")]:
            options.add_argument(flag)
        self.browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.addCleanup(self.browser.quit)
        self.set_viewport(1280, 800)
        self.browser.get(self.sim.url)
        # The page is the operator once the simulator has taken its arrival.
        self.wait_for(lambda: self.body("data-operator") == "page", "the page to be the operator")
        self.shot("page-open")

    def _stop_simulator(self):
        try:
            if self._outcome.result.errors or self._outcome.result.failures:
                print("--- simulator trace ---\n" + self.sim.trace_text())
            self.assertEqual(self.sim.stop(), 0)
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    # ---- The page ----

    def set_viewport(self, width, height):
        """Sizes the window so that the page itself gets width x height pixels."""
        self.browser.set_window_size(width, height)
        inner = self.browser.execute_script("return [window.innerWidth, window.innerHeight]")
        self.browser.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    def shot(self, name):
        self.step += 1
        self.browser.save_screenshot(os.path.join(self.shots, "%02d-%s.png" % (self.step, name)))

    def wait_for(self, condition, what):
        try:
            # An element read while the page redraws it may be gone: that read is tried again.
            WebDriverWait(self.browser, PAGE_WAIT_S,
                          ignored_exceptions=[StaleElementReferenceException]).until(
                lambda _: condition())
        except TimeoutException:
            self.shot("timeout")
            self.fail("the page did not show %s within %d s" % (what, PAGE_WAIT_S))

    def body(self, attribute):
        return self.browser.find_element(By.TAG_NAME, "body").get_attribute(attribute)

    def texts(self, selector):
        """The text of every element the selector finds, read in one step of the page's own: the
        page redraws whole lists when the simulator's state changes."""
        return self.browser.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0]), e => e.textContent)", selector)

    def display_rows(self):
        # The display keeps its blanks (white-space: pre); the end of a row's are not compared.
        return [row.rstrip() for row in self.texts("#display .row")]

    def click(self, selector):
        # A button of a list the page redraws (the menu's) may be replaced between the look-up
        # and the click: the new one is clicked.
        for attempt in range(3):
            try:
                return self.browser.find_element(By.CSS_SELECTOR, selector).click()
            except StaleElementReferenceException:
                if attempt == 2:
                    raise

    def trace_lines(self):
        return self.texts("#trace li")

    def use_own_card(self, pan, expiry_yymm, name):
        for field, value in (("#own-pan", pan), ("#own-expiry", expiry_yymm[2:] + "/" + expiry_yymm[:2]),
                             ("#own-name", name)):
            element = self.browser.find_element(By.CSS_SELECTOR, field)
            element.clear()
            element.send_keys(value)

    # ---- The cases ----

    def test_display_shows_what_the_host_sent(self):
        self.host.call("BV_Display", b"OLA".ljust(32), with_session=True)
        self.wait_for(lambda: self.display_rows()[:1] == ["OLA"], "OLA on its display")
        self.wait_for(lambda: any("RX DSP" in line for line in self.trace_lines()),
                      "the DSP command in its trace")
        self.shot("display-ola")
        self.host.call("BV_Display", b"SEGUNDA LINHA".rjust(32), with_session=True)
        self.wait_for(lambda: self.display_rows()[:2] == ["", "   SEGUNDA LINHA"],
                      "the second line of the next text")
        self.shot("display-second-line")
        # The tables the PIN pad holds: preloaded, one AID record in each of the 3 networks.
        self.assertEqual(self.texts("#acquirers td"),
                         [cell for network in ("01", "02", "03") for cell in (network, "0000000100", "1")])
        # The page's own texts in both languages; the PIN pad's text stays as the host sent it.
        for language, title, enter in (("pt", "PIN pad simulado", "ENTRA"),
                                       ("en", "Simulated PIN pad", "ENTER")):
            self.click('[data-lang="%s"]' % language)
            self.wait_for(lambda: self.browser.find_element(By.TAG_NAME, "h1").text == title,
                          "its title in %s" % language)
            self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, '[data-key="ENTER"]').text, enter)
            self.assertEqual(self.display_rows()[:2], ["", "   SEGUNDA LINHA"])
            self.shot("language-" + language)
        # On a phone-sized window the keys stay within the width, and the display above them.
        self.set_viewport(390, 844)
        self.wait_for(lambda: self.browser.execute_script(
            "return document.documentElement.scrollWidth <= window.innerWidth"), "no sideways scrolling")
        for key in ("1", "0", "ENTER", "F4"):
            box = self.browser.find_element(By.CSS_SELECTOR, '[data-key="%s"]' % key).rect
            self.assertLessEqual(box["x"] + box["width"], 390, key)
        display = self.browser.find_element(By.ID, "display").rect
        self.assertLessEqual(display["x"] + display["width"], 390)
        self.shot("phone")

    def test_secure_session_is_shown_and_its_display_too(self):
        self.wait_for(lambda: self.browser.find_element(By.ID, "state-secure").text == "no",
                      "a plain session")
        self.host.call("BV_Close", b" " * 32, with_session=True)
        opened = ctypes.create_string_buffer(2)
        key_text = ("0" + "256" + RSA_MODULUS + "3" + "010001").encode()
        self.host.call("BV_OpenSec", b"00", key_text, RSA_PRIVATE_EXPONENT.encode(), opened,
                       with_session=True)
        self.assertEqual(opened.raw[:1], b"1")
        self.wait_for(lambda: self.browser.find_element(By.ID, "state-secure").text == "open (AES-128)",
                      "the secure session")
        self.host.call("BV_Display", b"SESSAO SEGURA".ljust(32), with_session=True)
        self.wait_for(lambda: self.display_rows()[:1] == ["SESSAO SEGURA"], "the enciphered DSP's text")
        self.assertTrue(any('RX [enciphered] DSP [32]"SESSAO SEGURA' in line for line in self.trace_lines()))
        self.shot("secure-session")
        self.host.call("BV_Close", b"ATE LOGO".ljust(32), with_session=True)
        self.wait_for(lambda: self.browser.find_element(By.ID, "state-secure").text == "no"
                      and self.display_rows()[:1] == ["ATE LOGO"], "the session closed")
        self.shot("closed")

    def test_pin_entered_on_the_page_reaches_the_host(self):
        pin = "9713"
        self.host.call("BV_StartGetPIN", pin_request(), with_session=True)
        self.wait_for(lambda: self.body("data-waiting") == "pin"
                      and self.display_rows()[0].startswith(PIN_PROMPT), "the PIN prompt")
        self.shot("pin-prompt")
        # Two digits by mouse, two by keyboard; each waits for its asterisk.
        for typed, digit in enumerate(pin, start=1):
            if typed <= 2:
                self.click('[data-key="%s"]' % digit)
            else:
                ActionChains(self.browser).send_keys(digit).perform()
            self.wait_for(lambda: self.display_rows()[1] == "*" * typed, "%d asterisks" % typed)
            self.shot("pin-%d-digits" % typed)
        self.click('[data-key="ENTER"]')
        output, message = ctypes.create_string_buffer(37), ctypes.create_string_buffer(33)
        self.assertEqual(self.host.poll("BV_GetPIN", output, message), PP_OK)
        self.assertEqual(output.raw[:16].decode(), expected_pin_block(pin))
        self.assertEqual(output.raw[16:36].decode(), "0" * 20)
        self.wait_for(lambda: self.body("data-waiting") == "", "the end of the PIN entry")
        self.wait_for(lambda: any("TX GPN status 000" in line for line in self.trace_lines()),
                      "the GPN answer in its trace")
        self.shot("pin-answered")
        answer = [line for line in self.trace_lines() if "TX GPN status 000" in line][0]
        self.assertIn('"' + "*" * 16 + "0" * 20 + '"', answer)
        self.assertNotIn(output.raw[:16].decode(), self.browser.page_source)
        self.assertNotIn(pin, self.browser.page_source)
        self.assertNotIn(pin, self.sim.trace_text())

    def read_card(self, act, step):
        """A host's card read answered by act() on the page: returns the output."""
        self.host.call("BV_StartGetCard", card_request(), with_session=True)
        self.wait_for(lambda: self.body("data-waiting") == "card", "the card read waiting")
        self.shot(step + "-waiting")
        act()
        output, message = ctypes.create_string_buffer(1000), ctypes.create_string_buffer(33)
        self.assertEqual(self.host.poll("BV_GetCard", output, message), PP_OK)
        self.wait_for(lambda: self.body("data-waiting") == "", "the end of the card read")
        self.shot(step + "-read")
        return output.value.decode("latin-1")

    def test_cards_from_the_tray_answer_the_hosts_reads(self):
        # Inserted: the page's own card, read as a chip card; it stays in until removed.
        pan, expiry, name = OWN_CARDS["insert"]
        self.use_own_card(pan, expiry, name)
        card = self.read_card(lambda: self.click('[data-own-card="insert"]'), "insert")
        self.assertEqual(card[:2], "03")
        self.assertIn(pan, card)
        self.assertIn(name, card)
        self.wait_for(lambda: self.browser.find_element(By.ID, "chip-slot").get_attribute(
            "data-inserted") == "true", "the card in the chip reader")
        self.click('[data-card-action="remove"]')
        self.wait_for(lambda: self.browser.find_element(By.ID, "chip-slot").get_attribute(
            "data-inserted") == "false", "the chip reader empty")
        self.shot("removed")
        # Tapped: the settings' card, read by the contactless reader.
        card = self.read_card(lambda: self.click('[data-card-action="tap"][data-variant=""]'), "tap")
        self.assertEqual(card[:2], "06")
        self.assertIn(DEFAULT_PAN, card)
        # Swiped: another card of one's own, read from its magnetic stripe.
        pan, expiry, name = OWN_CARDS["swipe"]
        self.use_own_card(pan, expiry, name)
        card = self.read_card(lambda: self.click('[data-own-card="swipe"]'), "swipe")
        self.assertEqual(card[:2], "00")
        self.assertIn("B%s^%s^%s" % (pan, name, expiry), card)
        self.assertIn("%s=%s" % (pan, expiry), card)

    def test_menu_option_clicked_reaches_the_host(self):
        self.host.call("BV_AbecsStartCmd", b"MNU", with_session=True)
        for identifier, value in ((0x1B, b"ESCOLHA A FORMA\rDE PAGAMENTO"), (0x20, b"CREDITO"),
                                  (0x20, b"DEBITO"), (0x20, b"VOUCHER")):
            self.host.call("BV_AbecsSetParam", identifier, len(value), value, with_session=True)
        message = ctypes.create_string_buffer(33)
        self.host.call("BV_AbecsStartExec", with_session=True)
        self.wait_for(lambda: self.texts("#menu button .option-text") == ["CREDITO", "DEBITO", "VOUCHER"],
                      "the menu's options")
        self.assertEqual(self.display_rows()[:2], ["ESCOLHA A FORMA", "DE PAGAMENTO"])
        self.shot("menu")
        self.click('#menu button[data-option="2"]')
        self.assertEqual(self.host.poll("BV_AbecsFinishExec", message), PP_OK)
        value, length = ctypes.create_string_buffer(8), ctypes.c_int()
        self.host.call("BV_AbecsGetResp", 0x804D, 8, ctypes.byref(length), value, with_session=True)
        self.assertEqual(value.raw[:length.value], b"02")
        self.wait_for(lambda: not self.browser.find_element(By.ID, "menu").is_displayed(),
                      "the menu closed")
        self.shot("menu-answered")

    def request(self, method, path, headers, address="127.0.0.1"):
        connection = http.client.HTTPConnection(address, self.sim.page_port, timeout=5)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            for name, value in headers:
                connection.putheader(name, value)
            body = b'{"action":"key","key":"ENTER"}' if method == "POST" else b""
            if body:
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            return connection.getresponse().status
        finally:
            connection.close()

    def test_other_hosts_origins_and_addresses_are_refused(self):
        own = "127.0.0.1:%d" % self.sim.page_port
        json_type = ("Content-Type", "application/json")
        cases = [
            ("GET", "/", [("Host", own)], 200),
            ("GET", "/app.js", [("Host", own), ("Origin", "http://" + own)], 200),
            ("POST", "/api/action", [("Host", own), ("Origin", "http://" + own), json_type], 204),
            ("GET", "/", [("Host", "localhost:%d" % self.sim.page_port)], 403),
            ("GET", "/", [("Host", "attacker.example")], 403),
            ("GET", "/", [], 403),
            ("GET", "/", [("Host", own), ("Host", "attacker.example")], 403),
            ("GET", "/events", [("Host", own), ("Origin", "http://attacker.example")], 403),
            ("GET", "/app.js", [("Host", own), ("Origin", "http://127.0.0.1:1")], 403),
            ("POST", "/api/action", [("Host", own), ("Origin", "http://attacker.example"), json_type], 403),
            ("POST", "/api/action", [("Host", own), json_type], 403),
            ("POST", "/api/action", [("Host", own), ("Origin", "http://" + own),
                                     ("Content-Type", "text/plain")], 415),
            ("GET", "/../CMakeLists.txt", [("Host", own)], 404),
            ("GET", "/main.cpp", [("Host", own)], 404),
            ("GET", "/%2e%2e/sim/main.cpp", [("Host", own)], 404),
        ]
        for method, path, headers, status in cases:
            with self.subTest(method=method, path=path, headers=headers):
                self.assertEqual(self.request(method, path, headers), status)
        # The page's port on the other loopback addresses: nobody listens there.
        for address in ("127.0.0.2", "127.1.2.3"):
            with self.subTest(address=address):
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection((address, self.sim.page_port), timeout=5).close()
        # An address off the loopback network is refused before anything listens.
        for address in ("0.0.0.0:0", "10.1.2.3:8080", "localhost:8080", "127.0.0.1"):
            with self.subTest(ui=address):
                result = subprocess.run([SIMULATOR, "--tcp", "0", "--ui", address],
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertIn("loopback", result.stderr)
        self.browser.get("http://localhost:%d/" % self.sim.page_port)
        self.shot("localhost-refused")
        self.assertIn("refused", self.browser.find_element(By.TAG_NAME, "body").text)

    def test_operator_takes_over_when_the_page_leaves(self):
        self.host.call("BV_StartGetKey", with_session=True)
        self.wait_for(lambda: self.body("data-waiting") == "key", "the key read waiting")
        # The cooperative operator (50 ms) leaves the key to the page's person.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(self.host.call("BV_GetKey", with_session=True, expect=None), PP_PROCESSING)
            time.sleep(0.05)
        self.shot("key-waiting")
        self.browser.get("about:blank")
        self.assertEqual(self.host.poll("BV_GetKey"), PP_OK)  # ENTER, from the cooperative operator
        self.assertIn("page: closed", self.sim.trace_text())


if __name__ == "__main__":
    unittest.main()
