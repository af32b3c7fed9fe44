"""Account actions of the API stand-in that depend on who asks or on what was
asked before. Users come from a JSON file (tools/api_server/account/users.json
for the demo) and live in memory: registrations, password changes, bindings and
settings last as long as the process. Replies are the PHP endpoints' envelopes;
None lets the fixture router answer instead.

- Phone login checks phone and password; the outside-account login checks its
  signature (md5 of "id|timestamp|salt") when a salt is given.
- SMS codes: "sms_send" makes a code per number and purpose ("1" register,
  "2" reset, "3" binding) and sends it as the text a phone shows to the demo's
  SMS stand-in (tools/sms_standin, its /sms address given with --sms-url or
  {"sms_url"} in a control document), as the wallet gateway does its codes. A
  code is random unless the users file names a fixed "sms_code" (tests).
  "verify_code" checks it; "register" and "modify_phone_password" need a
  verified code and the same code in `code`; "third_bind_mobile" and
  "modifyPhone" need the code sent for purpose "3". A code has the gateway's
  limits, so that four digits cannot be guessed: it is good for five minutes
  and five wrong tries (by any action that checks it), then a new one must be
  asked ("验证码已过期，请重新获取", "验证码错误次数过多，请重新获取"); a new
  one is sent no sooner than SMS_RESEND_S after the last for that number and
  purpose, and at most SMS_DAILY_SENDS a day ("验证码发送过于频繁，请稍后再试").
- A registered user starts empty: a profile of their number only (no
  organisation, no teacher profile shown), no follows, messages or orders;
  the booking world gives them its new-user coupon.
- Profile, settings, follows and messages of the user named by `uid`; the
  profile's blacklist count is the organisation world's when there is one.
  Message times are written as ages in seconds before the world's start
  (world_clock.py), as the orders world dates its orders, so that a message
  and the order it is about age together: an order message about an unpaid
  order leads to the unpaid orders only while that order can still be paid.
  A start reminder (陪读提醒, a message naming a `video` password) is the
  orders world's: sent the user's lead time (`remerber`, minutes) before the
  latest start of that paid booking's live view whose reminder is due, and
  saying how long before the start it was sent; none is due before the first.
"""

import hashlib
import hmac
import json
import os
import re
import secrets
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_common  # noqa: E402  (tools/, beside this folder)

USER_API = "/api_v6/user_api.php"
COMMON_API = "/api_v6/common_api.php"
MOBILE = re.compile(r"^1[3-9]\d{9}$")
PAGE_LIMIT = re.compile(r"^(\d+),(\d+)$")
PASSWORD_LENGTH = (6, 18)  # the password rule of registration, reset and change
SMS_PURPOSES = {"1": "注册账号", "2": "找回密码", "3": "绑定手机号"}
SMS_TEXT = "【课室预订】您正在%s，验证码%s，请勿告诉他人。"
# The limits of a code, as the wallet gateway keeps its own: a lifetime and a
# few wrong tries; then a new code, sent no sooner than a little under the
# app's 59-second countdown after the last, and only so often a day.
SMS_LIFETIME_S = 300
SMS_MAX_TRIES = 5
SMS_RESEND_S = 55
SMS_DAILY_SENDS = 10
SMS_WRONG = "验证码错误"
SMS_EXPIRED = "验证码已过期，请重新获取"
SMS_TOO_MANY = "验证码错误次数过多，请重新获取"
SMS_TOO_OFTEN = "验证码发送过于频繁，请稍后再试"
# The profile a newly registered user starts with: their number, nothing else.
NEW_PROFILE = {"name": "", "sex": "0", "age": "", "avatar": "", "email": "", "credit": "0", "praise": "0",
               "is_teacher": "0", "teacher_id": "0", "teacher_info": "", "show_teacher": "0", "org_id": "0",
               "org_name": "", "is_auth": "0", "org_auth": "0", "is_pay": "0", "is_order_remerber": "1",
               "is_sys_remerber": "1", "is_remerber": "1", "remerber": "15", "cnum": "0", "third_id": "",
               "third_source": "", "third_qq": "", "third_wechat": "", "third_weibo": "", "login_time": "",
               "trouble_btime": "2200", "trouble_etime": "800"}


def envelope(code, msg, **rest):
    return json.dumps(dict(code=code, msg=msg, **rest), ensure_ascii=False).encode()


def reminder_switch(key):
    """The handler of one reminder switch: stores `is_remerber` under key."""
    return lambda actions, fields, base: actions.set_profile(fields, {key: fields.get("is_remerber", "0")}, "设置成功")


class AccountActions:
    # Not the world's state (world_record.py): the codes waiting to be handed
    # to the SMS stand-in (the codes themselves and their sends are).
    NOT_STATE = ("outbox",)

    def __init__(self, users_path, salt="", unpaid_count=None, sms_url="", coupon_count=None, clock=None):
        self.clock = clock  # the world's clock (WorldClock); None: the real clock
        with open(users_path, encoding="utf-8") as f:
            doc = json.load(f)
        self.users = doc["users"]
        self.sms_code = doc.get("sms_code")  # a fixed code (tests), else each one random
        self.sms_url = sms_url
        self.outbox = []  # (mobile, text) of the codes to hand to the SMS stand-in
        # The user's usable coupons in the booking world, for the 我的优惠券 count
        # (None: the users file's count stands).
        self.coupon_count = coupon_count
        self.salt = salt
        self.lock = threading.Lock()
        # (mobile, purpose) -> {"code": text, "verified": bool, "sent": seconds, "tries": wrong tries}
        self.codes = {}
        self.sends = {}  # (mobile, purpose) -> times (seconds) of the codes sent in the last day
        self.next_id = 20000
        # The user's unpaid orders in the orders world, for the 待付款 badge
        # (None: the users file's count stands).
        self.unpaid_count = unpaid_count
        # The organisations on the user's blacklist in the organisation world,
        # for the personal centre's 黑名单 row (None: the users file's count stands).
        self.black_count = None
        # The starts of a user's booked live views by video password
        # (OrdersActions.live_starts), for the start reminders (None: no reminders).
        self.live_starts = None
        # The follow rows as the discovery world shows them now
        # (DiscoveryActions.follow_rows: dates and states), for the follow
        # list (None: the users file's rows stand).
        self.follow_rows = None
        self.started = int(time.time())  # the world's start without a world clock

    def answer(self, path, action, fields, base):
        """The reply body for an account action, or None."""
        table = {USER_API: self.USER_ACTIONS, COMMON_API: self.COMMON_ACTIONS}.get(path, {})
        handler = table.get(action)
        if not handler:
            return None
        with self.lock:
            reply = handler(self, fields, base)
            outbox, self.outbox = self.outbox, []
            sms_url = self.sms_url
        # Outside the lock: the phone may take its time.
        for mobile, text in outbox:
            standin_common.deliver_sms(sms_url, mobile, text)
        return reply

    def set_sms_url(self, url):
        with self.lock:
            self.sms_url = url or ""

    def user_by(self, key, value):
        return next((u for u in self.users if value and u.get(key) == value), None)

    def me(self, fields):
        return self.user_by("id", fields.get("uid", ""))

    # ---- Login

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

    def logout(self, fields, base):
        return envelope("1", "退出成功") if self.me(fields) else envelope("0", "用户不存在")

    # ---- SMS codes

    def sms_send(self, fields, base):
        mobile, purpose = fields.get("mobile", ""), fields.get("type", "")
        if not MOBILE.match(mobile):
            return envelope("0", "手机号码格式不正确")
        known = self.user_by("mobile", mobile)
        if purpose == "1" and known:
            return envelope("0", "该手机号已注册")
        if purpose == "2" and not known:
            return envelope("0", "该手机号尚未注册")
        if purpose == "3" and known:
            return envelope("0", "该手机号已被绑定")
        if purpose not in SMS_PURPOSES:
            return envelope("0", "验证码类型不正确")
        now = self.now()
        sent = [t for t in self.sends.get((mobile, purpose), []) if now - t < 86400]
        if (sent and now - sent[-1] < SMS_RESEND_S) or len(sent) >= SMS_DAILY_SENDS:
            return envelope("0", SMS_TOO_OFTEN)
        self.sends[(mobile, purpose)] = sent + [now]
        code = self.sms_code or "%04d" % secrets.randbelow(10000)
        self.codes[(mobile, purpose)] = {"code": code, "verified": False, "sent": now, "tries": 0}
        self.outbox.append((mobile, SMS_TEXT % (SMS_PURPOSES[purpose], code)))
        return envelope("1", "发送成功")

    def now(self):
        return self.clock.now() if self.clock else int(time.time())

    def code_refusal(self, mobile, purpose, code, verified=False):
        """None when `code` is the live code sent for the number and purpose
        (verified first, when asked); else why not. A wrong code counts against
        the one sent: after SMS_MAX_TRIES, or after SMS_LIFETIME_S, it is dead
        and a new one must be asked."""
        sent = self.codes.get((mobile, purpose))
        if not sent:
            return SMS_WRONG
        if sent["tries"] >= SMS_MAX_TRIES:
            return SMS_TOO_MANY
        if self.now() - sent["sent"] > SMS_LIFETIME_S:
            return SMS_EXPIRED
        if not code or not hmac.compare_digest(code.encode("utf-8"), sent["code"].encode("utf-8")):
            sent["tries"] += 1
            return SMS_TOO_MANY if sent["tries"] >= SMS_MAX_TRIES else SMS_WRONG
        if verified and not sent["verified"]:
            return SMS_WRONG
        return None

    def verify_code(self, fields, base):
        mobile, purpose = fields.get("username", ""), fields.get("type", "")
        refusal = self.code_refusal(mobile, purpose, fields.get("code", ""))
        if refusal:
            return envelope("0", refusal)
        self.codes[(mobile, purpose)]["verified"] = True
        return envelope("1", "验证成功")

    @staticmethod
    def unless_dead(refusal, otherwise):
        """What an action says of a refused code: that it is dead, when it is
        (a new one is needed), else its own words."""
        return refusal if refusal in (SMS_EXPIRED, SMS_TOO_MANY) else otherwise

    def register(self, fields, base):
        mobile, password = fields.get("username", ""), fields.get("password", "")
        refusal = self.code_refusal(mobile, "1", fields.get("code", ""), verified=True)
        if refusal:
            return envelope("0", self.unless_dead(refusal, "请先验证手机号码"))
        if self.user_by("mobile", mobile):
            return envelope("0", "该手机号已注册")
        if not PASSWORD_LENGTH[0] <= len(password) <= PASSWORD_LENGTH[1]:
            return envelope("0", "密码格式不正确")
        del self.codes[(mobile, "1")]
        self.next_id += 1
        uid = str(self.next_id)
        self.users.append({"id": uid, "mobile": mobile, "password": password, "third": {},
                           "profile": dict(NEW_PROFILE, nickname=mobile, mobile=mobile,
                                           create_time=str(int(time.time()))),
                           "alert_order": {"count": 0}, "org_black_count": "0", "messages": [], "follows": {}})
        return envelope("1", "注册成功", uid=uid)

    def modify_phone_password(self, fields, base):
        mobile, password = fields.get("phone", ""), fields.get("password", "")
        user = self.user_by("mobile", mobile)
        refusal = self.code_refusal(mobile, "2", fields.get("code", ""), verified=True) if user else SMS_WRONG
        if refusal:
            return envelope("0", self.unless_dead(refusal, "请先验证手机号码"))
        if not PASSWORD_LENGTH[0] <= len(password) <= PASSWORD_LENGTH[1]:
            return envelope("0", "密码格式不正确")
        del self.codes[(mobile, "2")]
        user["password"] = password
        return envelope("1", "密码已重置", uid=user["id"])

    def bind_mobile(self, fields, mobile):
        """(the user, None) once the number is bound; (None, why not) else."""
        user = self.me(fields)
        refusal = self.code_refusal(mobile, "3", fields.get("code", "")) if user else SMS_WRONG
        if refusal:
            return None, self.unless_dead(refusal, "验证码错误")
        del self.codes[(mobile, "3")]
        user["mobile"] = mobile
        user["profile"]["mobile"] = mobile
        if fields.get("password"):
            user["password"] = fields["password"]
        return user, None

    def third_bind_mobile(self, fields, base):
        ok, refusal = self.bind_mobile(fields, fields.get("username", ""))
        return envelope("1", "绑定成功") if ok else envelope("0", refusal)

    def modify_phone(self, fields, base):
        ok, refusal = self.bind_mobile(fields, fields.get("phone", ""))
        return envelope("1", "手机号修改成功") if ok else envelope("0", refusal)

    def user_bind_third(self, fields, base):
        user, source, third_id = self.me(fields), fields.get("third_source", ""), fields.get("third_id", "")
        if not user or source not in ("1", "2", "3") or not third_id:
            return envelope("0", "绑定失败")
        if user.get("third", {}).get(source):
            return envelope("11112", "该账号已绑定")
        if any(u.get("third", {}).get(source) == third_id for u in self.users):
            return envelope("11113", "该第三方账号已被绑定过")
        user.setdefault("third", {})[source] = third_id
        user["profile"][{"1": "third_qq", "2": "third_wechat", "3": "third_weibo"}[source]] = third_id
        return envelope("1", "绑定成功")

    # ---- Profile and settings

    def get_info(self, fields, base):
        user = self.me(fields)
        if not user:
            return envelope("0", "用户不存在")
        profile = json.loads(json.dumps(user["profile"]).replace("{{base}}", base))
        alert = user.get("alert_order", {"count": 0})
        if self.unpaid_count:
            alert = dict(alert, count=self.unpaid_count(user["id"]))
        if self.coupon_count:
            profile["cnum"] = self.coupon_count(user["id"])
        black = self.black_count(user["id"]) if self.black_count else user.get("org_black_count", "0")
        return envelope("1", "", data=profile, alert_order=alert, org_black_count=black)

    def set_profile(self, fields, changes, msg):
        user = self.me(fields)
        if not user:
            return envelope("0", "用户不存在")
        user["profile"].update(changes)
        return envelope("1", msg)

    def modify_info(self, fields, base):
        kind = fields.get("type", "")
        if kind not in ("nickname", "show_teacher"):
            return envelope("0", "参数错误")
        return self.set_profile(fields, {kind: fields.get("value", "")}, "修改成功")

    def modify_pass(self, fields, base):
        user = self.me(fields)
        if not user or user["password"] != fields.get("old_password"):
            return envelope("0", "原密码错误")
        password = fields.get("password", "")
        if not PASSWORD_LENGTH[0] <= len(password) <= PASSWORD_LENGTH[1]:
            return envelope("0", "密码格式不正确")
        user["password"] = password
        return envelope("1", "密码修改成功")

    def send_mail(self, fields, base):
        return envelope("1", "验证邮件已发送") if self.me(fields) else envelope("0", "用户不存在")

    def modify_upic(self, fields, base):
        return self.set_profile(fields, {"avatar": fields.get("purl", "")}, "头像修改成功")

    def tags_add(self, fields, base):
        return envelope("1", "添加成功") if fields.get("tags") else envelope("0", "标签不能为空")

    def set_trouble_time(self, fields, base):
        return self.set_profile(fields, {"trouble_btime": fields.get("trouble_btime", ""),
                                         "trouble_etime": fields.get("trouble_etime", "")}, "设置成功")

    def modify_time(self, fields, base):
        return self.set_profile(fields, {"remerber": fields.get("time", "")}, "设置成功")

    # ---- Follows

    def follow_list(self, fields, base):
        user = self.me(fields)
        page = PAGE_LIMIT.match(fields.get("limit", ""))
        kind = {"1": "teachers", "2": "courses"}.get(fields.get("type", ""))
        if not user or not page or not kind:
            return envelope("0", "参数错误")
        start, count = int(page.group(1)), int(page.group(2))
        rows = user.get("follows", {}).get(kind, [])[start:start + count]
        if self.follow_rows:
            rows = self.follow_rows(kind, rows)
        return json.dumps({"code": 1, "msg": "获取成功", "data": rows}, ensure_ascii=False) \
            .replace("{{base}}", base).encode()

    def follows_of(self, uid):
        """The user's follows (teachers and courses), for the follow actions; None for no such user."""
        with self.lock:
            user = self.user_by("id", uid)
            return user.setdefault("follows", {}) if user else None

    # ---- Messages

    # Lead times (minutes) a user may choose for the start reminder, as the
    # reminder says them.
    LEAD_TEXTS = {"10080": "一周", "2880": "2天", "1440": "1天", "120": "2小时", "60": "1小时", "15": "15分钟",
                  "10": "10分钟", "5": "5分钟"}

    def reminder(self, user, m, now):
        """(create time, text) of a start reminder as due now, or None."""
        lead = user.get("profile", {}).get("remerber", "0")
        minutes = int(lead) if lead.isdigit() else 0
        starts = self.live_starts(user["id"], m["video"]) if self.live_starts else []
        due = [s for s in starts if s[0] - minutes * 60 <= now]
        if not due:
            return None
        start, store, room = due[-1]
        when = "将在%s后开始" % self.LEAD_TEXTS[lead] if lead in self.LEAD_TEXTS else "已开始"
        return start - minutes * 60, "您预订的%s%s的陪读%s，记得准时观看。" % (store, room, when)

    def messages_of(self, user, now):
        started = self.clock.started if self.clock else self.started
        for m in user.get("messages", []):
            if "video" in m:
                due = self.reminder(user, m, now)
                if due:
                    yield m, due[0], due[1]
            else:
                yield m, started - int(m["age_s"]), m["content"]

    def message_box(self, fields, base):
        user = self.me(fields)
        if not user:
            return envelope("0", "用户不存在")
        now = self.clock.now() if self.clock else int(time.time())
        data = [{"id": m["id"], "uid": user["id"], "type": m["type"], "content": content,
                 "detail_id": m.get("detail_id", "0"), "is_read": m.get("is_read", "0"), "is_send": "1",
                 "create_time": str(at)} for m, at, content in self.messages_of(user, now)]
        return envelope("1", "获取成功", data=data, time=str(now))

    def message_read(self, fields, base):
        user = self.me(fields)
        if not user:
            return envelope("0", "用户不存在")
        types = set(fields.get("type", "").split(","))
        for m in user.get("messages", []):
            if m["type"] in types:
                m["is_read"] = "1"
        return envelope("1", "")

    def message_box_noread(self, fields, base):
        user = self.me(fields)
        if not user:
            return None
        now = self.clock.now() if self.clock else int(time.time())
        unread = sum(1 for m, _, _ in self.messages_of(user, now) if m.get("is_read", "0") == "0")
        return json.dumps({"code": "1", "msg": "", "noread_count": str(unread)}).encode()

    USER_ACTIONS = {
        "login": login, "third_login": third_login, "logout": logout, "getInfo": get_info,
        "sms_send": sms_send, "verify_code": verify_code, "register": register,
        "modify_phone_password": modify_phone_password, "third_bind_mobile": third_bind_mobile,
        "modifyPhone": modify_phone, "user_bind_third": user_bind_third, "modifyInfo": modify_info,
        "modifyPass": modify_pass, "send_mail": send_mail, "modifyUPic": modify_upic, "tags_add": tags_add,
        "is_sys_remerber": reminder_switch("is_sys_remerber"),
        "is_order_remerber": reminder_switch("is_order_remerber"),
        "is_remerber": reminder_switch("is_remerber"),
        "set_trouble_time": set_trouble_time, "modifyTime": modify_time, "get_my_interest_list": follow_list,
    }
    COMMON_ACTIONS = {"message_box": message_box, "message_read": message_read,
                      "message_box_noread": message_box_noread}


