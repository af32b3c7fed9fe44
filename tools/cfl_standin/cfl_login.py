"""The login the platform's user-known servers share: the alarm stand-in
takes "Login" here; the power-environment stand-in takes its own login
request but shares the connection, the 401 guard and the plain answer.

A client logs in with "Login" (form "Expires" and "Param", numbers, "userId",
empty or the header's, and "mac"), known by the user id of its CFL header: a
user of the platform (the server's `users`, or with None any id the central
stand-in hands out), else 401; the answer's CFL header carries a fresh
session (the server's `next_session`). Before the login, and for a header
that names another user than the login's, every operation wrapped in
`logged_in` is answered 401. Handlers run on the server's event loop.
"""

from cfl_core import is_platform_user
from cfl_wire import xml_body

STATUS_NOT_LOGGED_IN = 401


class UserConnection:
    """A client connection, known by its login's user id once logged in."""

    def __init__(self):
        self.logged_in = False
        self.session = 0
        self.user_id = 0


def logged_in(handler):
    """The handler, answering 401 unless the connection logged in as the
    user its request's header names."""
    def wrapper(server, conn, pdu):
        if not conn.logged_in or pdu.cfl.get("id", "") != str(conn.user_id):
            return STATUS_NOT_LOGGED_IN, b""
        return handler(server, conn, pdu)
    return wrapper


def on_login(server, conn, pdu):
    form = pdu.form()
    user = pdu.cfl.get("id", "")
    if (not is_platform_user(server.users, user) or not form.get("Expires", "").isdigit()
            or not form.get("Param", "").isdigit() or form.get("userId", "") not in ("", user)
            or "mac" not in form):
        return STATUS_NOT_LOGGED_IN, b""
    conn.user_id = int(user)
    conn.logged_in = True
    conn.session = server.next_session
    server.next_session += 1
    return 200, xml_body([("useless", "")])


@logged_in
def on_plain(server, conn, pdu):
    """The empty acknowledgement (the heartbeat and the requests that carry
    nothing back)."""
    return 200, xml_body([("useless", "")])
