#!/usr/bin/python3
"""A small DevTools-protocol client for the browser end-to-end test.

Each run connects to the first page of a headless Chromium started with
--remote-debugging-port=0 (the port is read from DevToolsActivePort in its profile folder), does
one command and leaves. Uses Debian's python3-websocket.

  cdp.py PROFILE open URL            load a page (returns once it has loaded)
  cdp.py PROFILE reload              load the page again
  cdp.py PROFILE eval EXPR           print the JSON value of a JavaScript expression (promises
                                     are awaited)
  cdp.py PROFILE wait EXPR SECONDS   until EXPR is true; status 1 when it never is
  cdp.py PROFILE key NAME [MS]       press and release a key, held MS milliseconds (120)
  cdp.py PROFILE canvas FILE.png     the game canvas's own 640 x 400 pixels
  cdp.py PROFILE screenshot FILE.png the whole page as the browser shows it
  cdp.py PROFILE files SELECTOR FILE...  choose files in a file input, as a person would
  cdp.py PROFILE tap SELECTOR [MS]   a finger on the middle of an element, lifted after MS (120)
  cdp.py PROFILE hold MS SELECTOR... one finger on each element at once, all lifted after MS
  cdp.py PROFILE phone WIDTH HEIGHT  makes the page a touch screen of that size (three device
                                     pixels to a CSS pixel) for as long as this command runs:
                                     run it in the background and end it to leave the phone
"""

import base64
import json
import os
import sys
import time
import urllib.request

import websocket

# name: (DOM key, DOM code, key code, location). Key codes are what SDL maps to its key symbols,
# codes what it maps to scancodes.
KEYS = {
    "Return": ("Enter", "Enter", 13, 0),
    "Escape": ("Escape", "Escape", 27, 0),
    "Up": ("ArrowUp", "ArrowUp", 38, 0),
    "Down": ("ArrowDown", "ArrowDown", 40, 0),
    "Left": ("ArrowLeft", "ArrowLeft", 37, 0),
    "Right": ("ArrowRight", "ArrowRight", 39, 0),
    "Control_L": ("Control", "ControlLeft", 17, 1),
    "Tab": ("Tab", "Tab", 9, 0),
    "space": (" ", "Space", 32, 0),
    "BackSpace": ("Backspace", "Backspace", 8, 0),
    "Y": ("y", "KeyY", 89, 0),
    "N": ("n", "KeyN", 78, 0),
}


class Page:
    def __init__(self, profile):
        port = None
        for _ in range(300):
            try:
                with open(os.path.join(profile, "DevToolsActivePort")) as f:
                    port = int(f.readline())
                break
            except (OSError, ValueError):
                time.sleep(0.1)
        if port is None:
            sys.exit("cdp: the browser gave no DevTools port")
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as r:
            targets = json.load(r)
        pages = [t for t in targets if t.get("type") == "page"]
        if not pages:
            sys.exit("cdp: the browser has no page")
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    sys.exit("cdp: %s: %s" % (method, message["error"]))
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            return None
        return result.get("result", {}).get("value")

    def load(self, navigate):
        self.call("Page.enable")
        navigate()
        # The load event, or half a minute at most.
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            if message.get("method") == "Page.loadEventFired":
                return
        sys.exit("cdp: the page did not load")

    def key(self, name, hold_ms):
        key, code, key_code, location = KEYS[name]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code, "location": location}
        down = dict(common)
        if len(key) == 1:
            down["text"] = key
        self.call("Input.dispatchKeyEvent", type="keyDown", **down)
        time.sleep(hold_ms / 1000.0)
        self.call("Input.dispatchKeyEvent", type="keyUp", **common)


    def centre(self, selector):
        box = self.evaluate("(function () { var e = document.querySelector(%s); if (!e) return null;"
                            " var r = e.getBoundingClientRect(); return [r.left + r.width / 2,"
                            " r.top + r.height / 2]; })()" % json.dumps(selector))
        if not box:
            sys.exit("cdp: no element " + selector)
        return box

    def touch(self, selectors, hold_ms):
        points = []
        for i, selector in enumerate(selectors):
            x, y = self.centre(selector)
            points.append({"x": x, "y": y, "id": i + 1})
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=points)
        time.sleep(hold_ms / 1000.0)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def phone(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=3,
                  mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        print("phone", flush=True)
        # The overrides last while this connection does.
        self.ws.settimeout(None)
        while True:
            self.ws.recv()


def save_data_url(url, path):
    if not url or not url.startswith("data:image/png;base64,"):
        sys.exit("cdp: no picture")
    with open(path, "wb") as f:
        f.write(base64.b64decode(url.split(",", 1)[1]))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page = Page(sys.argv[1])
    command, args = sys.argv[2], sys.argv[3:]
    if command == "open":
        page.load(lambda: page.call("Page.navigate", url=args[0]))
    elif command == "reload":
        page.load(lambda: page.call("Page.reload", ignoreCache=True))
    elif command == "eval":
        print(json.dumps(page.evaluate(args[0])))
    elif command == "wait":
        deadline = time.time() + float(args[1])
        while not page.evaluate(args[0]):
            if time.time() > deadline:
                sys.exit(1)
            time.sleep(0.1)
    elif command == "key":
        page.key(args[0], int(args[1]) if len(args) > 1 else 120)
    elif command == "canvas":
        save_data_url(page.evaluate("document.getElementById('canvas').toDataURL('image/png')"), args[0])
    elif command == "screenshot":
        save_data_url("data:image/png;base64," + page.call("Page.captureScreenshot", format="png")["data"],
                      args[0])
    elif command == "files":
        root = page.call("DOM.getDocument")["root"]["nodeId"]
        node = page.call("DOM.querySelector", nodeId=root, selector=args[0])["nodeId"]
        if not node:
            sys.exit("cdp: no element " + args[0])
        page.call("DOM.setFileInputFiles", nodeId=node, files=[os.path.abspath(f) for f in args[1:]])
    elif command == "tap":
        page.touch([args[0]], int(args[1]) if len(args) > 1 else 120)
    elif command == "hold":
        page.touch(args[1:], int(args[0]))
    elif command == "phone":
        page.phone(int(args[0]), int(args[1]))
    else:
        sys.exit("cdp: unknown command " + command)


if __name__ == "__main__":
    main()
