"""Account actions of the API stand-in that depend on who asks: the phone login
checks the demo users' phone and password, the outside-account login checks
its signature (md5 of "id|timestamp|salt") when a salt is given, and the
profile ("getInfo") answers the user named by `uid`. Users come from a JSON
file (tools/api_server/account/users.json for the demo). Replies are the PHP
endpoints' envelopes; None lets the fixture router answer instead.
"""

import hashlib
import json

USER_API = "/api_v6/user_api.php"


def envelope(code, msg, **rest):
    return json.dumps(dict(code=code, msg=msg, **rest), ensure_ascii=False).encode()


class AccountActions:
    def __init__(self, users_path, salt=""):
        with open(users_path, encoding="utf-8") as f:
            self.users = json.load(f)["users"]
        self.salt = salt

    def answer(self, path, action, fields, base):
        """The reply body for an account action, or None."""
        if path != USER_API:
            return None
        handler = {"login": self.login, "third_login": self.third_login, "getInfo": self.get_info}.get(action)
        return handler(fields, base) if handler else None

    def user_by(self, key, value):
        return next((u for u in self.users if value and u.get(key) == value), None)

    def login(self, fields, base):
        user = self.user_by("mobile", fields.get("username", ""))
        if not user or user["password"] != fields.get("password"):
            return envelope("0", "用户名或密码错误")
        return envelope("1", "登录成功", data={"id": user["id"], "mobile": user["mobile"]})

    def third_login(self, fields, base):
        third_id, stamp = fields.get("third_id", ""), fields.get("timestamp", "")
        if self.salt:
            want = hashlib.md5(("%s|%s|%s" % (third_id, stamp, self.salt)).encode()).hexdigest()
            if fields.get("sign") != want:
                return envelope("0", "签名错误")
        source = fields.get("third_source", "")
        user = next((u for u in self.users if u.get("third", {}).get(source) == third_id), None)
        if not user:
            return envelope("0", "该账号尚未绑定")
        return envelope("1", "登录成功", id=int(user["id"]))

    def get_info(self, fields, base):
        user = self.user_by("id", fields.get("uid", ""))
        if not user:
            return envelope("0", "用户不存在")
        profile = json.loads(json.dumps(user["profile"]).replace("{{base}}", base))
        return envelope("1", "", data=profile, alert_order=user.get("alert_order", {"count": 0}),
                        org_black_count=user.get("org_black_count", "0"))
