"""Sign-in sessions of the API stand-in, as the PHP server keeps them: a user
who signs in (password login, a third-party login, registration, a password
reset) gets a session cookie, and what only that user may have (their wallet
keys) is answered only within their own session, never for a bare `uid`
field that anyone on the machine could send. Logging out ends the session.
Safe from the handler threads (one lock)."""

import http.cookies
import json
import secrets
import threading

COOKIE = "VTSESSION"
# Sign-in actions and where their reply names the user.
SIGN_IN = {"login": ("data", "id"), "third_login": ("id",), "register": ("uid",),
           "modify_phone_password": ("uid",)}
SIGN_OUT = "logout"


def signed_in_uid(action, reply):
    """The user a successful sign-in reply names, or None."""
    where = SIGN_IN.get(action)
    if not where:
        return None
    try:
        doc = json.loads(reply.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    if not isinstance(doc, dict) or str(doc.get("code")) != "1":
        return None
    for key in where:
        doc = doc.get(key) if isinstance(doc, dict) else None
    return str(doc) if doc not in (None, "") else None


class Sessions:
    def __init__(self):
        self.lock = threading.Lock()
        self.users = {}  # session token -> uid

    def answered(self, action, reply, headers):
        """After an account action's reply: the Set-Cookie header value that
        opens the session of a user who signed in (None otherwise); a logout
        ends the asking session."""
        if action == SIGN_OUT:
            token = self.token(headers)
            with self.lock:
                self.users.pop(token, None)
            return None
        uid = signed_in_uid(action, reply)
        if uid is None:
            return None
        token = secrets.token_hex(16)
        with self.lock:
            self.users[token] = uid
        return "%s=%s; Path=/; HttpOnly" % (COOKIE, token)

    @staticmethod
    def token(headers):
        cookie = http.cookies.SimpleCookie()
        try:
            cookie.load((headers or {}).get("cookie", ""))
        except http.cookies.CookieError:
            return None
        morsel = cookie.get(COOKIE)
        return morsel.value if morsel else None

    def uid_of(self, headers):
        """The user of the asking session (headers with lower-case names), or None."""
        token = self.token(headers)
        with self.lock:
            return self.users.get(token)
