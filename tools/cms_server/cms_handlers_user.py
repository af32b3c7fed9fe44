"""User operations of the stand-in central management server.

"cuChangePassword" takes the password change of a logged-in user (the texts,
or their digests, as the client sends them) and answers it with an empty body.
"""

from cms_core import logged_in


@logged_in
def on_change_password(server, conn, pdu):
    return 200, b""


OPERATIONS = {
    "cuChangePassword": on_change_password,
}
