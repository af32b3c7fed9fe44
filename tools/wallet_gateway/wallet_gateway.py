#!/usr/bin/env python3
"""Stand-in for the wallet's payment gateway, for tests and the demo.

Usage:
  wallet_gateway.py [--data FILE] [--port N] [--host H] [--journal FILE]
                    [--sms-url URL] [--control-token T] [--partner-key-file FILE]

It binds 127.0.0.1 (port 0 unless --port says otherwise) and prints the port
it got as the first line of standard output.

The gateway. POST /gateway-outrpc/acquirer/interact with a JSON body and the
headers `partner`, `sign` and `version`. `version` must be "v1.1". `partner`
names a member (bodies with a `service`) or a partner token (the order
creation, whose body has no `service`); its key is the member's signing key or
the partner's host key. `sign` must be MD5(raw body bytes + key) in lowercase
hex, checked before the body is parsed: a mismatch (or an unknown partner)
answers responseCode "gateway00". Enciphered fields (payPassword,
oldPayPassword, newPayPassword, certNumber, cardNum) are deciphered with single
DES (ECB, PKCS#7) under the first 8 bytes of the member's cipher key. Every
reply is a JSON object with `responseCode` ("000" success, "111" a further
step follows, anything else a failure) and `responseMsg`.

The partners' host keys are no part of the data: a partner the data names
without a "key" takes the one in --partner-key-file (a file only its owner may
read, written by whoever started the gateway, which hands the same file to
the host's server); without one that partner's requests are refused
("gateway00").

State (from --data, see demo/gateway.json): members with their keys,
certified name and identity number, pay password, accounts of type 1
(available) and 2 (frozen) in integer cents, bound cards and statement lines;
a BIN table, the quick-payment brands, pending card binds with their SMS
codes, merged orders. Amounts go out as numbers in yuan with two decimals.

As strict as a real gateway:
- A partner registers its users as members ("registerMember", partner-signed:
  hostUserId). A new member has keys but no account until its identity is
  certified (account opening). The keys are answered once, to the
  registration that made the member: the same user registered again is
  refused ("member02" 会员已注册) with no keys, so that whoever holds a
  partner's key cannot take the keys of its users. A registration that
  carried a requestId is that registration again under the same id (its
  answer was lost on the way): it is answered the member and its keys again.
  A member of the data names its host user ("host": {"partner", "userId"}),
  and is registered already.
- A host order ("createOrder", partner-signed) is a merchant order: its
  merchantOrderNo is kept, and the same number gives the same merged order
  again (same amount, same member); a paid or closed one is refused with
  "pay03" 订单已支付 / "pay06" 订单已关闭 (naming its mergeId), so it is paid
  at most once. Its
  `expireTime` (seconds since 1970, when the host closes its order) closes the
  merged order too. When it is paid, the gateway posts the settlement to the
  order's notifyUrl (plain http on loopback only), signed like the order (MD5
  of the body and the host key in the header `sign`), before it answers the
  paying request. A host that answers {"code": "1"} took it; a host that
  refuses it has the payment reversed (the order closed, a balance payment
  refunded with a statement line "退款") and the paying request answered
  "pay06" 订单已关闭，款项已退回; a host that does not answer is posted the
  same settlement again after 1, 2, 4 ... seconds (at most 60) until it does.
- Every payment service refuses a paid or closed order with those codes; a
  balance payment is charged once however often it is sent.
- An SMS code (card binding, quick payment) is good for one confirmation,
  for five minutes and for five wrong tries ("sms01" expired, "sms02" too
  many tries: a new code must be asked); a confirmed payment or binding
  refuses another ("pay07" 验证码已使用 / "bind01"). Each code is posted to
  --sms-url as the text a phone would show ({"mobile", "text"};
  tools/sms_standin shows it): nowhere else does it appear.
- A statement page (queryFlow) holds at most 20 lines, whatever pageSize
  asks; its pageCount counts the pages so.
- A withdrawal and a recharge carry a `requestId`; the same id again with the
  same fields answers the first reply and moves no money twice; the same id
  with other fields (another amount, card or password) is refused ("req01"
  请求号已被另一笔请求使用) and moves nothing.
- openAccount on a member that has a pay password needs the old one
  (`oldPayPassword`); identity certification refuses a name that is no name
  ("cert03") and a number that is no well-formed 18-character resident
  identity number, check character included ("cert04"). A certified member's
  identity cannot be replaced: certification (or openAccount) with another
  name or number is refused ("cert05" 该账户已实名认证，身份信息不可更改), the
  same name and number again answer as certified.
- Pay passwords are kept as salted PBKDF2 digests only. Five wrong pay
  passwords in a row, by any service that checks one, lock the member's pay
  password for three hours ("pwd04" 支付密码错误次数过多，请3小时后再试):
  while it is locked every check is refused, the right password too; a right
  password before the fifth wrong one starts the count again. Each wrong one
  before the lock says how many tries are left ("pwd02" 支付密码错误，还可输入4次).
- Alipay and WeChat Pay are paid in the outside application: the preparation
  leaves the order open until the channel reports the payment (the control's
  {"channelPaid": mergeId}); asking ("queryMerge") pays nothing.

Control. Every request to /__control must carry the token given at start-up
(--control-token or the environment's WALLET_GATEWAY_CONTROL_TOKEN) in the
header X-Control-Token; without a token the control is closed. GET answers the
state: members (no keys, no pay password nor any digest of it; the withdrawals
each made), binds and orders (no SMS code; each order with its member and how it was paid), pending settlements, the clock, the
rules and how many answers "late" holds. POST takes
{"reset": true} (back to the data file), {"now": seconds | null} (pins the
gateway's clock, a test's virtual time, by which statement lines, SMS codes and
orders age, and posts the settlements that came due; null: the real clock), {"members": {id: {...}}} (adds or replaces
members, as in the data file), {"rules": [...]} (replaces the misbehaviour
rules), {"channelPaid": mergeId} (the outside channel reports a payment),
{"payPasswordRounds": n} (the PBKDF2 rounds of the pay passwords set from
then on, the data's at a reset included: a test that checks passwords by the
thousand need not pay the real cost each time; it applies before "reset"),
{"carried": {"service", "field", "value"}} (answers "carried": whether that
service's last request carried that secret, as deciphered: a test's check
that the wallet enciphered what was typed), {"payPasswordIs": {"member",
"value"}}, {"holding": true} (answers "holding": how many requests it holds
back right now whose client still waits, the late answers not yet released
and the stalled requests not yet resumed or abandoned: a test waits until its
client has nothing else in flight) and {"release": true} (lets the answers
held by "late" go), and
answers the state (only what was asked when the document says {"state":
false}: a test that sets rules at every step need not read the world each
time); DELETE clears the rules. A rule {"service":
"queryAccount", "mode": "empty" | "nonjson" | "code" | "delay" | "drop" |
"lost" | "late" | "stall", "responseCode": ..., "responseMsg": ..., "fields": {...},
"delay_ms": 0, "times": -1} applies to requests of that service (the order creation is
"createOrder"; no service matches every one) after the signature check;
"code" answers that code and message, and the "fields" given besides (as a
gateway whose error still names, say, a merged order of 0); "delay" waits
delay_ms and then answers normally (delay_ms also applies
before the other modes); "drop" closes the connection without doing the
work; "lost" does the work and then closes the connection (its answer lost on
the way); "late" does the work, journals it and holds the answer until a
release comes after the request arrived (at most two minutes), so that a test
can let its client give up first; "stall" holds the request before its work
is done: it is journalled as it arrives (rule "stall", its "stall" id, no
code), and does its work only when the control resumes it ({"resume": [ids]
or true}), before or after its client gave up (then the answer goes to
nobody), or never ({"abandon": [ids] or true}, or two minutes without a word:
the connection closes with no work done). A resumed request is journalled
again with its outcome (rule "resumed"), an abandoned one with rule
"abandoned"; the state lists the ids still held ("stalled"), and the control
answers a resume once that work is done.

Journal. One JSON line per request: time, path, service, the partner,
version and sign headers, whether the signature held, the body as received
with every secret field (pay passwords, card and identity numbers, SMS codes,
enciphered or not) replaced by "***", the mode of the rule that applied (none
when none did) and the reply's code. It never holds a
key, a secret or a deciphered field.
"""

import argparse
import copy
import datetime
import hashlib
import hmac
import json
import os
import re
import secrets
import select
import socket
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from decimal import Decimal, InvalidOperation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_common  # noqa: E402  (tools/, beside this folder)

try:  # newer python3-cryptography keeps TripleDES here
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # the version Debian ships
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, modes

GATEWAY_PATH = "/gateway-outrpc/acquirer/interact"
CONTROL_PATH = "/__control"
VERSION = "v1.1"
ENCIPHERED = ("payPassword", "oldPayPassword", "newPayPassword", "certNumber", "cardNum")
# Fields the journal never keeps, in whatever form they came.
REDACTED = ENCIPHERED + ("verifyCode", "signatureKey", "cipherKey")
NOTIFY_TIMEOUT_S = 5
# How long a control's resume waits for the work of the requests it resumed.
STALL_WORK_LIMIT_S = 10
# A settlement the host has not acknowledged is posted again after 1, 2, 4 ...
# seconds, at most NOTICE_MAX_BACKOFF_S apart, until the host answers.
NOTICE_FIRST_BACKOFF_S = 1
NOTICE_MAX_BACKOFF_S = 60
NOTICE_POLL_S = 0.5
LOOPBACK_HOSTS = ("127.0.0.1", "localhost", "::1")
SMS_LIFETIME_S = 300  # an SMS code is good for five minutes
SMS_MAX_TRIES = 5     # and for five wrong tries; then a new code must be asked
PAY_PASSWORD_MAX_TRIES = 5      # wrong pay passwords in a row that lock it
PAY_PASSWORD_LOCK_S = 3 * 3600  # for three hours
PWD_LOCKED_CODE = "pwd04"
PWD_MSG_LOCKED = "支付密码错误次数过多，请3小时后再试"
# A wrong pay password says how many tries are left before the lock.
PWD_MSG_WRONG = "支付密码错误，还可输入%d次"
REUSED_ID_CODE = "req01"
REUSED_ID_MSG = "请求号已被另一笔请求使用"
CERTIFIED_CODE = "cert05"
REGISTERED_CODE = "member02"
REGISTERED_MSG = "会员已注册"
CERTIFIED_MSG = "该账户已实名认证，身份信息不可更改"
# The pay password is kept as a salted PBKDF2 digest, never in the clear.
PBKDF2_ROUNDS = 100_000
CONTROL_TOKEN_HEADER = "X-Control-Token"
HOST_ACK_CODE = "1"  # the host's envelope code of an acknowledged settlement
SMS_MSG_WRONG = "报文交易要素格式错误密文域中参数sms_code校验失败"
SMS_MSG_EXPIRED = "验证码已过期，请重新获取"
REVERSED_MSG = "订单已关闭，款项已退回"
SMS_MSG_TOO_MANY = "验证码错误次数过多，请重新获取"
ID_MSG_WRONG = "报文交易要素格式错误密文域中参数id_card校验失败"
DAY_MS = 86_400_000
# The most statement lines a queryFlow page holds.
FLOW_PAGE_LIMIT = 20


class GatewayError(Exception):
    """A refusal: its code and message become the reply."""

    def __init__(self, code, msg, **extra):
        super().__init__(msg)
        self.reply = dict(responseCode=code, responseMsg=msg, **extra)


# ---- Field cipher

def des_decipher(hex_text, key_text):
    """Plain text of a hex cipher text under the first 8 key bytes (single DES
    as TripleDES with the key taken three times)."""
    key = key_text.encode("utf-8")[:8]
    if len(key) < 8:
        raise GatewayError("gateway03", "密钥错误")
    try:
        data = bytes.fromhex(hex_text)
        decryptor = Cipher(TripleDES(key * 3), modes.ECB()).decryptor()
        padded = decryptor.update(data) + decryptor.finalize()
        unpadder = padding.PKCS7(64).unpadder()
        return (unpadder.update(padded) + unpadder.finalize()).decode("utf-8")
    except (ValueError, TypeError, UnicodeDecodeError):
        raise GatewayError("gateway03", "密文域解密失败")


def des_encipher(plain, key_text):
    """The counterpart, for the tests of this stand-in."""
    key = key_text.encode("utf-8")[:8]
    padder = padding.PKCS7(64).padder()
    data = padder.update(plain.encode("utf-8")) + padder.finalize()
    encryptor = Cipher(TripleDES(key * 3), modes.ECB()).encryptor()
    return (encryptor.update(data) + encryptor.finalize()).hex()


# ---- Amounts

def cents_of(value):
    """Integer cents of a yuan amount given as a number or a decimal text."""
    try:
        d = Decimal(str(value).strip())
    except (InvalidOperation, ValueError):
        raise GatewayError("param01", "金额格式错误")
    if not d.is_finite() or d < 0 or d != d.quantize(Decimal("0.01")):
        raise GatewayError("param01", "金额格式错误")
    return int(d * 100)


def yuan(cents):
    """A JSON number of yuan whose shortest form is the two-decimal amount."""
    return float(Decimal(cents) / 100)


def mask(card_num):
    return card_num[:6] + "*" * max(len(card_num) - 10, 0) + card_num[-4:]


# ---- State

class Member:
    def __init__(self, member_id, doc, rounds=PBKDF2_ROUNDS):
        self.id = str(member_id)
        self.rounds = rounds  # PBKDF2 rounds of the pay passwords it is given
        self.signature_key = doc["signatureKey"]
        self.cipher_key = doc["cipherKey"]
        self.certified = bool(doc.get("certified", False))
        self.cert_name = doc.get("certName", "")
        self.cert_number = doc.get("certNumber", "")
        self.pay_secret = None  # (salt, PBKDF2 digest, rounds) of the pay password
        self.wrong_pay_tries = 0  # wrong pay passwords since the last right one
        self.pay_locked_until = None  # seconds since 1970 the lock ends, or None
        if doc.get("payPassword") is not None:
            self.set_pay_password(str(doc["payPassword"]))
        self.accounts = [dict(a) for a in doc.get("accounts", [])]
        self.cards = [dict(c) for c in doc.get("cards", [])]
        self.flows = {}  # account id -> lines, newest first
        for account in self.accounts:
            self.flows[account["id"]] = []
        self.load_flows(doc.get("flows", {}))

    def load_flows(self, plan):
        """Explicit lines per account, or {"generate": {"account": id, "count": n,
        "days": d}}: n lines spread over the last d days."""
        now = int(time.time() * 1000)
        for account_id, lines in plan.get("lines", {}).items():
            self.flows[int(account_id)] = [dict(l) for l in lines]
        for g in plan.get("generate", []):
            account = self.account_by_id(g["account"])
            count, days = int(g["count"]), int(g.get("days", 30))
            balance = account["cents"]
            lines = []
            for i in range(count):
                income = i % 3 == 0
                cents = 1000 + (i * 737) % 50000
                lines.append({"id": account["id"] * 10000 + i,
                              "time": now - (i * days * DAY_MS) // max(count, 1) - 60_000,
                              "describe": "充值" if income else "订单支付",
                              "type": 1 if income else 2, "cents": cents, "balanceCents": balance,
                              "opposite": "钱包" if income else "Vantiro"})
                balance += -cents if income else cents
            self.flows[account["id"]] = lines

    def set_pay_password(self, plain):
        salt = secrets.token_bytes(16)
        self.pay_secret = (salt, hashlib.pbkdf2_hmac("sha256", plain.encode("utf-8"), salt, self.rounds), self.rounds)

    def has_pay_password(self):
        return self.pay_secret is not None

    def pay_password_matches(self, plain):
        if self.pay_secret is None or not isinstance(plain, str):
            return False
        salt, digest, rounds = self.pay_secret
        return hmac.compare_digest(digest, hashlib.pbkdf2_hmac("sha256", plain.encode("utf-8"), salt, rounds))

    def account(self, kind):
        for a in self.accounts:
            if a["type"] == kind:
                return a
        raise GatewayError("account01", "账户不存在")

    def account_by_id(self, account_id):
        for a in self.accounts:
            if a["id"] == account_id:
                return a
        raise GatewayError("account01", "账户不存在")

    def add_flow(self, account, kind, cents, describe, now, opposite="钱包"):
        """A statement line made at `now` (the gateway's clock, in seconds)."""
        lines = self.flows.setdefault(account["id"], [])
        lines.insert(0, {"id": account["id"] * 10000 + 5000 + len(lines), "time": int(now * 1000),
                         "describe": describe, "type": kind, "cents": cents,
                         "balanceCents": account["cents"], "opposite": opposite})

    def public(self):
        # No secret: neither the pay password nor any digest of it.
        return {"certified": self.certified, "certName": self.cert_name,
                "payPasswordSet": self.has_pay_password(),
                "payPasswordLockedUntil": self.pay_locked_until,
                "accounts": [{"id": a["id"], "type": a["type"], "cents": a["cents"]} for a in self.accounts],
                "cards": [{"id": c["id"], "cardNum": mask(c["cardNum"]), "brandId": c["brandId"],
                           "bankCode": c["bankCode"], "supportWithdraw": c["supportWithdraw"]}
                          for c in self.cards],
                "flows": {str(k): len(v) for k, v in self.flows.items()},
                # Every withdrawal made, newest first: what left for which card.
                "withdrawals": [{"cents": l["cents"], "opposite": l["opposite"], "time": l["time"]}
                                for lines in self.flows.values() for l in lines if l["describe"] == "提现"]}


class State:
    def __init__(self, data, partner_key=None):
        self.data = data
        self.partner_key = partner_key  # the key of the data's partners that name none
        self.lock = threading.Lock()
        self.rules = []
        self.pinned = None  # seconds since 1970 the control pinned the clock at, or None
        self.releases = 0  # the control's "release" documents; a "late" answer waits for one more
        self.released = threading.Condition(self.lock)
        self.held = 0  # answers "late" holds right now (their work done)
        # What holds each held request back ("late": the release it waits
        # beyond; "stall": its id), with its client's connection, by hold id:
        # the control counts those still held whose client still waits.
        self.holds = {}
        self.next_hold = 0
        # Requests "stall" holds before their work, by stall id: "waiting",
        # then "resume" or "abandon" as the control says; "done" once a
        # resumed one's work is done and journalled.
        self.stalls = {}
        self.next_stall = 0
        # PBKDF2 rounds of the pay passwords set from now on (the control may
        # lower them for a test that checks passwords by the thousand).
        self.pay_password_rounds = PBKDF2_ROUNDS
        self.load()

    def now(self):
        """The gateway's clock in seconds: the real one, or where the control
        pinned it (a test's virtual time)."""
        return self.pinned if self.pinned is not None else time.time()

    def load(self):
        d = copy.deepcopy(self.data)
        self.partners = d.get("partners", {})
        for partner in self.partners.values():
            if partner.get("key") is None and self.partner_key:
                partner["key"] = self.partner_key
        self.bins = sorted(d.get("bins", []), key=lambda b: -len(b["prefix"]))
        self.brands = d.get("brands", [])
        self.members = {}
        self.host_users = {}  # (partner, hostUserId) -> member id
        self.registrations = {}  # (partner, hostUserId) -> the requestId of the registration that made it
        for member_id, doc in d.get("members", {}).items():
            self.members[str(member_id)] = self.new_member(member_id, doc)
        self.binds = {}
        self.orders = {}
        self.merchant_orders = {}  # (partner, merchantOrderNo) -> merged order id
        self.payments = {}
        # service -> {field: keyed digest of what its last request carried, deciphered}; only
        # compared against a test's guess ({"carried": ...}), never shown.
        self.secret_digests = {}
        self.outbox = []  # (mobile, text) of the SMS codes to deliver
        self.notices = []  # settlements to post to hosts: {"url", "body", "key", "order", "due", "backoff"}
        # (member, service, requestId) -> (digest of the fields asked, the reply
        # it got): applied once, and only for what was first asked
        self.requests = {}
        self.next_id = 70000
        self.next_member = 880100

    def new_member(self, member_id, doc):
        member = Member(member_id, doc, self.pay_password_rounds)
        host = doc.get("host")
        if host:
            self.host_users[(str(host["partner"]), str(host["userId"]))] = member.id
        for card in member.cards:
            self.complete_card(card)
        return member

    def complete_card(self, card):
        brand = self.brand(card["brandId"])
        kabin = self.kabin(card["cardNum"]) or {}
        card.setdefault("bankCode", brand["bankCode"])
        card.setdefault("bankName", brand["bankName"])
        card.setdefault("categoryCode", brand["categoryCode"])
        card.setdefault("supportWithdraw", 1 if brand["categoryCode"] == "debit" else 0)
        card.setdefault("issuerCode", kabin.get("issuerCode", brand["bankCode"]))
        card.setdefault("issuerName", kabin.get("issuerName", brand["bankName"]))
        card.setdefault("cardType", kabin.get("cardType", brand["categoryCode"]))
        card.setdefault("kabinName", kabin.get("kabinName", ""))

    def hold(self, connection, **what):
        """Files a request held back with its client's connection; answers its
        hold id. Called with the lock held."""
        self.next_hold += 1
        self.holds[self.next_hold] = dict(what, connection=connection)
        return self.next_hold

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def brand(self, brand_id):
        for b in self.brands:
            if b["id"] == brand_id:
                return b
        raise GatewayError("brand01", "银行不支持")

    def kabin(self, card_num):
        for b in self.bins:
            if card_num.startswith(b["prefix"]):
                return b
        return None

    def public(self):
        # No secret and no code: SMS codes reach the user's phone (--sms-url),
        # pay passwords are kept only as salted digests and never shown.
        return {"members": {k: m.public() for k, m in self.members.items()},
                "binds": {str(k): {"state": b["state"]} for k, b in self.binds.items()},
                "orders": {str(k): {"state": o["state"], "cents": o["cents"], "kind": o["kind"],
                                    "member": o["member"], "paidBy": o["paidBy"],
                                    "channel": o["channel"], "expires": o.get("expires"),
                                    "merchantOrderNo": o["merchant"][1] if o.get("merchant") else None}
                           for k, o in self.orders.items()},
                "notices": [{"order": n["order"], "due": n["due"], "attempts": n["attempts"]} for n in self.notices],
                "now": self.now(), "held": self.held,
                "stalled": sorted(k for k, v in self.stalls.items() if v == "waiting"),
                "rules": self.rules}


# ---- Services

DIGEST_KEY = secrets.token_bytes(32)  # this process's key for the digests of carried secrets


def secret_digest(plain):
    return hmac.new(DIGEST_KEY, plain.encode("utf-8"), hashlib.sha256).hexdigest()


def ok(**fields):
    return dict(responseCode="000", responseMsg="成功", **fields)


def need(body, *names):
    for n in names:
        if body.get(n) in (None, ""):
            raise GatewayError("param01", "缺少参数" + n)


def as_int(value, name):
    if isinstance(value, bool) or not isinstance(value, int):
        raise GatewayError("param02", name + "须为数字")
    return value


def as_id(value, name):
    """An id the wallet sends as text ("%@" of a number) or as a number."""
    if isinstance(value, str) and value.isdigit():
        return int(value)
    return as_int(value, name)


def check_password(state, member, plain):
    """Checks a pay password: refused while it is locked (the right one too);
    the PAY_PASSWORD_MAX_TRIES-th wrong one in a row locks it for
    PAY_PASSWORD_LOCK_S, so that six digits cannot be guessed."""
    if not member.has_pay_password():
        raise GatewayError("pwd03", "未设置支付密码")
    if member.pay_locked_until is not None:
        if state.now() < member.pay_locked_until:
            raise GatewayError(PWD_LOCKED_CODE, PWD_MSG_LOCKED)
        member.pay_locked_until = None
    if not member.pay_password_matches(plain):
        member.wrong_pay_tries += 1
        if member.wrong_pay_tries >= PAY_PASSWORD_MAX_TRIES:
            member.wrong_pay_tries = 0
            member.pay_locked_until = state.now() + PAY_PASSWORD_LOCK_S
            raise GatewayError(PWD_LOCKED_CODE, PWD_MSG_LOCKED)
        raise GatewayError("pwd02", PWD_MSG_WRONG % (PAY_PASSWORD_MAX_TRIES - member.wrong_pay_tries))
    member.wrong_pay_tries = 0


def sms_code():
    return "%06d" % secrets.randbelow(1_000_000)


def new_code(state):
    """A fresh SMS code with its birth time and the wrong tries it has left."""
    return {"code": sms_code(), "sent": state.now(), "tries": 0}


def check_code(state, holder, typed):
    """Checks a typed code against the pending code of a payment or bind: an
    expired code or one tried wrongly SMS_MAX_TRIES times is dead, and a new
    one must be asked."""
    sms = holder["sms"]
    if sms["tries"] >= SMS_MAX_TRIES:
        raise GatewayError("sms02", SMS_MSG_TOO_MANY)
    if state.now() - sms["sent"] > SMS_LIFETIME_S:
        raise GatewayError("sms01", SMS_MSG_EXPIRED)
    if not hmac.compare_digest(str(typed), sms["code"]):
        sms["tries"] += 1
        if sms["tries"] >= SMS_MAX_TRIES:
            raise GatewayError("sms02", SMS_MSG_TOO_MANY)
        raise GatewayError("channel1020", SMS_MSG_WRONG)


def send_sms(state, mobile, code, purpose):
    """Queues the text a phone shows (delivered to --sms-url)."""
    state.outbox.append((mobile, "【钱包】您正在%s，验证码%s，请勿告诉他人。" % (purpose, code)))


def order_reply(state, member, order):
    # A saved card's limits are in ten thousands of yuan, as the cashier shows them.
    cards = [{"id": c["id"], "bankCode": c["bankCode"], "bankName": c["bankName"], "cardNum": mask(c["cardNum"]),
              "onceLimit": 5, "dayLimit": 20, "enable": True, "toolCode": "quickPay"}
             for c in member.cards]
    # A recharge tops the balance up: the balance is no tool to pay it with.
    tools = [{"code": code, "name": name, "brands": []} for code, name in
             (("balancePay", "余额支付"), ("quickPay", "快捷支付"), ("alipaySDKPay", "支付宝"),
              ("weixinSDKPay", "微信支付")) if not (code == "balancePay" and order["kind"] == "recharge")]
    return ok(mergeId=order["id"], orderAmount=yuan(order["cents"]),
              payerBalance=yuan(member.account(1)["cents"]), orderDescribe=order["describe"],
              orderStatusValue="0", orderStatusName="待支付", protocolTitle="钱包支付服务协议",
              protocolUrl="", cards=cards, tools=tools)


def new_order(state, member, cents, kind, describe, merchant=None, expires=None):
    """A merged order; `merchant`: (partner, merchantOrderNo, notifyUrl) of a host order;
    `expires`: when the host closes its order (seconds since 1970), or None."""
    order = {"id": state.new_id(), "member": member.id, "cents": cents, "kind": kind, "state": "open",
             "describe": describe, "merchant": merchant, "channel": None, "expires": expires, "paidBy": None}
    state.orders[order["id"]] = order
    if merchant:
        state.merchant_orders[merchant[:2]] = order["id"]
    return order


def payable(order):
    """Refuses an order that was paid or closed."""
    if order["state"] == "paid":
        raise GatewayError("pay03", "订单已支付")
    if order["state"] == "closed":
        raise GatewayError("pay06", "订单已关闭")
    return order


def close_if_expired(state, order):
    """An open order whose host closed it (its expiry passed) is closed here too."""
    if order["state"] == "open" and order.get("expires") is not None and state.now() >= order["expires"]:
        order["state"] = "closed"
    return order


def find_order(state, member, order_id):
    try:
        order = state.orders.get(int(str(order_id)))
    except ValueError:
        order = None
    if not order or order["member"] != member.id:
        raise GatewayError("merge02", "订单不存在")
    return close_if_expired(state, order)


def settle(state, member, order, paid_by):
    """The order is paid, once: a recharge credits the available funds; a host
    order's settlement is queued for the host (posted until it answers)."""
    payable(close_if_expired(state, order))
    order["state"] = "paid"
    order["paidBy"] = paid_by
    if order["kind"] == "recharge":
        account = member.account(1)
        account["cents"] += order["cents"]
        member.add_flow(account, 1, order["cents"], "充值", state.now())
    if order["merchant"]:
        partner, number, url = order["merchant"]
        if url:
            body = json.dumps({"merchantOrderNo": number, "mergeId": order["id"], "orderAmount": yuan_text(order["cents"]),
                               "memberId": member.id, "status": "paid"}, separators=(",", ":")).encode()
            state.notices.append({"url": url, "body": body, "key": state.partners[partner]["key"],
                                  "order": order["id"], "due": state.now(), "backoff": NOTICE_FIRST_BACKOFF_S,
                                  "attempts": 0, "sending": False})


def reverse(state, order):
    """The host refused the settlement (its order was closed meanwhile): the
    order is closed and the money goes back where it came from; the balance
    shows the refund as a line of its own."""
    member = state.members.get(order["member"])
    order["state"] = "closed"
    order["reversed"] = True
    if member and order.get("paidBy") == "balance":
        account = member.account(1)
        account["cents"] += order["cents"]
        member.add_flow(account, 1, order["cents"], "退款", state.now())


def post_notice(notice):
    """Posts one settlement to its host: "ack" when the host took it, "refused"
    when it answered a refusal, "none" when no answer came."""
    request = urllib.request.Request(notice["url"], data=notice["body"], method="POST", headers={
        "Content-Type": "application/json",
        "sign": hashlib.md5(notice["body"] + notice["key"].encode()).hexdigest()})
    try:
        with urllib.request.urlopen(request, timeout=NOTIFY_TIMEOUT_S) as r:
            answer = json.loads(r.read(64 * 1024).decode("utf-8"))
    except (OSError, urllib.error.URLError, ValueError, UnicodeDecodeError):
        return "none"
    if not isinstance(answer, dict) or "code" not in answer:
        return "none"
    return "ack" if str(answer["code"]) == HOST_ACK_CODE else "refused"


def deliver_notices(state, only=None):
    """Posts every due settlement (or only the ones listed) outside the lock;
    answers {order id: outcome} of this round. Acknowledged ones are done, a
    refused one is reversed, an unanswered one is posted again later."""
    with state.lock:
        now = state.now()
        # A settlement its paying request holds is posted by that request
        # only, so that the payer hears what the host answered.
        due = [n for n in state.notices if not n["sending"]
               and (n in only if only is not None else n["due"] <= now and not n.get("held"))]
        for n in due:
            n["sending"] = True
            n["held"] = False
    outcomes = {n["order"]: post_notice(n) for n in due}
    with state.lock:
        for n in due:
            n["sending"] = False
            n["attempts"] += 1
            outcome = outcomes[n["order"]]
            if outcome == "none":
                n["due"] = state.now() + n["backoff"]
                n["backoff"] = min(n["backoff"] * 2, NOTICE_MAX_BACKOFF_S)
                continue
            state.notices.remove(n)
            if outcome == "refused":
                reverse(state, state.orders[n["order"]])
    return outcomes


def notice_loop(state):
    """Posts the settlements whose time came, for ever (a daemon thread)."""
    while True:
        time.sleep(NOTICE_POLL_S)
        # On a pinned clock (a test's virtual time) the control's clock moves
        # post what came due, so that a test sees each round complete.
        if state.pinned is None:
            deliver_notices(state)


def yuan_text(cents):
    return "%d.%02d" % divmod(cents, 100)


def ensure_accounts(state, m):
    """A certified member's two accounts, opened empty the first time."""
    if m.accounts:
        return
    for kind in (1, 2):
        account = {"id": state.new_id(), "type": kind, "cents": 0, "name": m.cert_name, "status": 1}
        m.accounts.append(account)
        m.flows[account["id"]] = []


REGION_CODES = {"11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33", "34", "35", "36", "37", "41",
                "42", "43", "44", "45", "46", "50", "51", "52", "53", "54", "61", "62", "63", "64", "65", "71",
                "81", "82", "91"}
ID_WEIGHTS = (7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2)
ID_CHECK_CHARACTERS = "10X98765432"
NAME_CHARACTERS = re.compile(r"^[\u4e00-\u9fa5A-Za-z·• ]{2,30}$")


def well_formed_resident_id(number):
    """An 18-character resident identity number: region, a real birth date and
    the check character of GB 11643."""
    if not isinstance(number, str) or not re.fullmatch(r"[0-9]{17}[0-9Xx]", number):
        return False
    if number[:2] not in REGION_CODES:
        return False
    try:
        datetime.date(int(number[6:10]), int(number[10:12]), int(number[12:14]))
    except ValueError:
        return False
    total = sum(int(c) * w for c, w in zip(number[:17], ID_WEIGHTS))
    return ID_CHECK_CHARACTERS[total % 11] == number[17].upper()


def check_identity(name, number):
    """A legal name (two characters at least, letters or Chinese characters) and
    a well-formed resident identity number, as the certification authority
    demands before it looks the person up."""
    if not isinstance(name, str) or not NAME_CHARACTERS.match(name.strip()) or len(name.strip()) < 2:
        raise GatewayError("cert03", "姓名格式错误")
    if not well_formed_resident_id(number):
        raise GatewayError("cert04", "身份证号码格式错误")


def keep_identity(m, name, number):
    """A certified member keeps its identity: the same name and number again
    are no change, any other is refused (the money and the pay password stay
    with the person certified)."""
    if m.certified and (name, number) != (m.cert_name, m.cert_number):
        raise GatewayError(CERTIFIED_CODE, CERTIFIED_MSG)


def svc_id_certification(state, m, b):
    if "certName" in b or "certNumber" in b:
        need(b, "certName", "certNumber")
        if b.get("certType") != "1":
            raise GatewayError("cert02", "证件类型不支持")
        check_identity(b["certName"], b["certNumber"])
        keep_identity(m, b["certName"], b["certNumber"])
        m.certified, m.cert_name, m.cert_number = True, b["certName"], b["certNumber"]
        ensure_accounts(state, m)
        return ok(idCertification=1)
    if not m.certified:
        return {"responseCode": "cert01", "responseMsg": "用户未实名认证", "idCertification": 0}
    return ok(idCertification=1)


def svc_open_account(state, m, b):
    need(b, "certName", "certNumber", "payPassword")
    check_identity(b["certName"], b["certNumber"])
    keep_identity(m, b["certName"], b["certNumber"])
    # An account that exists keeps its pay password unless the old one is given.
    if m.has_pay_password():
        need(b, "oldPayPassword")
        check_password(state, m, b["oldPayPassword"])
    m.certified, m.cert_name, m.cert_number = True, b["certName"], b["certNumber"]
    m.set_pay_password(b["payPassword"])
    ensure_accounts(state, m)
    return ok()


def svc_query_account(state, m, b):
    return ok(accounts=[{"id": a["id"], "type": a["type"], "balance": yuan(a["cents"]),
                         "name": a.get("name", m.cert_name), "status": a.get("status", 1)}
                        for a in m.accounts])


def svc_is_set_pay_password(state, m, b):
    return ok(setPayPassword=1 if m.has_pay_password() else 0)


def svc_create_pay_password(state, m, b):
    need(b, "payPassword")
    if m.has_pay_password():
        raise GatewayError("pwd01", "支付密码已设置")
    m.set_pay_password(b["payPassword"])
    return ok()


def svc_check_pay_password(state, m, b):
    need(b, "payPassword")
    check_password(state, m, b["payPassword"])
    return ok()


def svc_change_pay_password(state, m, b):
    need(b, "oldPayPassword", "newPayPassword")
    check_password(state, m, b["oldPayPassword"])
    m.set_pay_password(b["newPayPassword"])
    return ok()


def svc_query_id_certification(state, m, b):
    if not m.certified:
        return {"responseCode": "cert01", "responseMsg": "用户未实名认证", "certName": ""}
    return ok(certName=m.cert_name)


def svc_search_kabin(state, m, b):
    need(b, "cardNum")
    kabin = state.kabin(b["cardNum"])
    if not kabin:
        raise GatewayError("kabin01", "卡号无法识别")
    return ok(bankCode=kabin["bankCode"], bankName=kabin["bankName"], categoryCode=kabin["categoryCode"],
              cardType=kabin["cardType"], issuerCode=kabin.get("issuerCode", ""),
              issuerName=kabin.get("issuerName", ""), kabinName=kabin.get("kabinName", ""))


def svc_query_brands(state, m, b):
    if b.get("toolCode") != "quickPay":
        raise GatewayError("param03", "支付工具不支持")
    return ok(brands=state.brands)


def svc_send_bind_code(state, m, b):
    need(b, "brandId", "cardNum", "mobile")
    brand = state.brand(as_int(b["brandId"], "brandId"))
    kabin = state.kabin(b["cardNum"])
    if brand["categoryCode"] == "credit" or (kabin and kabin["categoryCode"] == "credit"):
        raise GatewayError("channel187", "信用卡暂不支持")
    mobile = str(b["mobile"])
    if len(mobile) != 11 or not mobile.isdigit():
        raise GatewayError("channel1007", "手机号格式错误")
    card_id = state.new_id()
    code = new_code(state)
    state.binds[card_id] = {"member": m.id, "brand": brand, "cardNum": b["cardNum"], "mobile": mobile,
                            "certNumber": b.get("certNumber"), "sms": code, "state": "pending"}
    send_sms(state, mobile, code["code"], "绑定银行卡")
    return ok(cardId=card_id)


def svc_check_bind_code(state, m, b):
    need(b, "cardId", "verifyCode")
    bind = state.binds.get(as_int(b["cardId"], "cardId"))
    if not bind or bind["member"] != m.id or bind["state"] != "pending":
        raise GatewayError("bind01", "绑卡申请不存在")
    check_code(state, bind, b["verifyCode"])
    if bind["certNumber"] and m.certified and bind["certNumber"] != m.cert_number:
        bind["state"] = "failed"
        raise GatewayError("channel1021", ID_MSG_WRONG)
    bind["state"] = "bound"
    card = {"id": as_int(b["cardId"], "cardId"), "cardNum": bind["cardNum"], "brandId": bind["brand"]["id"],
            "mobile": bind["mobile"]}
    state.complete_card(card)
    m.cards.append(card)
    return ok()


def svc_query_cards(state, m, b):
    cards = [c for c in m.cards if b.get("toolCode") != "withdraw2card" or c["supportWithdraw"] == 1]
    return ok(cards=[{"id": c["id"], "bankCode": c["bankCode"], "bankName": c["bankName"],
                      "cardNum": mask(c["cardNum"]), "categoryCode": c["categoryCode"],
                      "supportWithdraw": c["supportWithdraw"], "brands": [], "issuerCode": c["issuerCode"],
                      "issuerName": c["issuerName"], "cardType": c["cardType"], "kabinName": c["kabinName"]}
                     for c in cards])


def svc_recharge(state, m, b):
    need(b, "amount")
    if b.get("terminalType") != "SDK":
        raise GatewayError("param04", "终端类型错误")
    cents = cents_of(b["amount"])
    m.account(1)  # a member without an account cannot top one up ("account01")
    first = once(state, m, b, "recharge", lambda: {"order": new_order(state, m, cents, "recharge", "钱包充值")["id"]})
    if "order" not in first:
        return first
    # The same request id names the same recharge order, as it now stands.
    return order_reply(state, m, payable(state.orders[first["order"]]))


def channel_pay(state, m, b):
    need(b, "orderId", "payAmount")
    order = payable(find_order(state, m, b["orderId"]))
    if cents_of(b["payAmount"]) != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    # Paid in the outside application: the order stays open until the channel
    # reports the payment (the control's {"channelPaid": mergeId}).
    order["channel"] = b.get("service")
    return order


def svc_alipay(state, m, b):
    order = channel_pay(state, m, b)
    return {"responseCode": "111", "responseMsg": "待支付", "paymentId": state.new_id(),
            "urlParam": "partner=stand-in&out_trade_no=%d&total_fee=%s" % (order["id"], b["payAmount"])}


def svc_weixin(state, m, b):
    order = channel_pay(state, m, b)
    return {"responseCode": "111", "responseMsg": "待支付", "partnerid": "stand-in",
            "prepayid": "wx%d" % order["id"], "noncestr": "n%d" % order["id"],
            "timestamp": int(time.time()), "pkg": "Sign=WXPay", "sign": "stand-in"}


def svc_balance_pay(state, m, b):
    need(b, "orderId", "payerId", "payPassword", "payAmount")
    if str(b["payerId"]) != m.id:
        raise GatewayError("pay02", "付款人不符")
    order = payable(find_order(state, m, b["orderId"]))
    if order["kind"] == "recharge":
        raise GatewayError("pay08", "充值不能使用余额支付")
    check_password(state, m, b["payPassword"])
    cents = cents_of(b["payAmount"])
    account = m.account(1)
    if cents != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    if account["cents"] < cents:
        raise GatewayError("pay04", "余额不足")
    account["cents"] -= cents
    m.add_flow(account, 2, cents, order["describe"], state.now())
    settle(state, m, order, "balance")
    return ok()


def svc_quick_pay(state, m, b):
    need(b, "orderId", "cardId", "payPassword", "payAmount")
    order = payable(find_order(state, m, b["orderId"]))
    check_password(state, m, b["payPassword"])
    card = next((c for c in m.cards if c["id"] == as_id(b["cardId"], "cardId")), None)
    if not card:
        raise GatewayError("card01", "银行卡不存在")
    if cents_of(b["payAmount"]) != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    payment_id = state.new_id()
    code = new_code(state)
    state.payments[payment_id] = {"order": order["id"], "member": m.id, "sms": code, "state": "pending"}
    send_sms(state, card.get("mobile", ""), code["code"], "使用银行卡支付%s元" % yuan_text(order["cents"]))
    return {"responseCode": "111", "responseMsg": "验证码已发送", "paymentId": payment_id,
            "mobile": card.get("mobile", ""), "interactId": payment_id}


def svc_check_quickly_code(state, m, b):
    need(b, "paymentId", "verifyCode")
    payment = state.payments.get(int(str(b["paymentId"]))) if str(b["paymentId"]).isdigit() else None
    if not payment or payment["member"] != m.id:
        raise GatewayError("pay05", "支付不存在")
    if payment["state"] != "pending":
        raise GatewayError("pay07", "验证码已使用")
    order = payable(find_order(state, m, payment["order"]))
    check_code(state, payment, b["verifyCode"])
    payment["state"] = "done"
    settle(state, m, order, "card")
    return ok()


def svc_query_merge(state, m, b):
    need(b, "mergeId")
    order = find_order(state, m, b["mergeId"])
    if order["state"] == "closed":
        return {"responseCode": "pay06", "responseMsg": "订单已关闭", "mergeId": order["id"]}
    if order["state"] != "paid":
        return {"responseCode": "merge01", "responseMsg": "订单未支付", "mergeId": order["id"]}
    return ok(mergeId=order["id"], orderAmount=yuan(order["cents"]))


def request_fingerprint(b):
    """A keyed digest of what a request asks (its fields as deciphered, but
    for its time and id): two requests under one id must ask the same."""
    asked = {k: v for k, v in b.items() if k not in ("requestTime", "requestId")}
    return secret_digest(json.dumps(asked, sort_keys=True, ensure_ascii=False))


def once(state, m, b, service, apply):
    """Applies a money-moving request once per request id: the same id again
    with the same fields answers the first reply and moves nothing (a retry
    after a lost answer); with other fields it is refused, since answering the
    first reply would tell the caller that what it asked now was done."""
    need(b, "requestId")
    key = (m.id, service, str(b["requestId"]))
    fingerprint = request_fingerprint(b)
    if key in state.requests:
        first_fingerprint, first_reply = state.requests[key]
        if not hmac.compare_digest(first_fingerprint, fingerprint):
            raise GatewayError(REUSED_ID_CODE, REUSED_ID_MSG)
        return copy.deepcopy(first_reply)
    try:
        reply = apply()
    except GatewayError as e:
        reply = e.reply
    state.requests[key] = (fingerprint, copy.deepcopy(reply))
    return reply


def svc_withdraw(state, m, b):
    return once(state, m, b, "withdraw", lambda: withdraw(state, m, b))


def withdraw(state, m, b):
    need(b, "cardId", "amount", "payPassword")
    check_password(state, m, b["payPassword"])
    card = next((c for c in m.cards if c["id"] == as_id(b["cardId"], "cardId")), None)
    if not card or card["supportWithdraw"] != 1:
        raise GatewayError("card02", "该卡不支持提现")
    cents = cents_of(b["amount"])
    available, frozen = m.account(1), m.account(2)
    if cents <= 0 or available["cents"] < cents:
        raise GatewayError("pay04", "余额不足")
    available["cents"] -= cents
    frozen["cents"] += cents
    # The counterpart of a withdrawal is the card it went to.
    m.add_flow(available, 2, cents, "提现", state.now(), "%s（尾号%s）" % (card["bankName"], card["cardNum"][-4:]))
    return {"responseCode": "111", "responseMsg": "提现受理中", "tradeId": state.new_id()}


def channel_paid(state, merge_id):
    """The outside channel (Alipay, WeChat Pay) reports the payment of an order
    prepared for it: the order is settled, once."""
    order = state.orders.get(int(str(merge_id)))
    if not order or not order["channel"]:
        raise GatewayError("merge02", "订单未经第三方渠道支付")
    settle(state, state.members[order["member"]], order, "channel")


def svc_query_flow(state, m, b):
    for name in ("accountId", "type", "beginTime", "endTime", "pageSize", "pageNum"):
        need(b, name)
        as_int(b[name], name)
    account = m.account_by_id(b["accountId"])
    size, page = b["pageSize"], b["pageNum"]
    if size <= 0 or page <= 0:
        raise GatewayError("param05", "分页参数错误")
    # A page holds at most FLOW_PAGE_LIMIT lines, whatever is asked; the pages
    # are counted so.
    size = min(size, FLOW_PAGE_LIMIT)
    lines = [l for l in m.flows.get(account["id"], [])
             if b["beginTime"] <= l["time"] <= b["endTime"] and b["type"] in (0, l["type"])]
    chosen = lines[(page - 1) * size:page * size]
    return ok(pageCount=(len(lines) + size - 1) // size,
              flows=[{"id": l["id"], "time": l["time"], "describe": l["describe"], "type": l["type"],
                      "amount": yuan(l["cents"]), "balance": yuan(l["balanceCents"]),
                      "opposite": l["opposite"]} for l in chosen])


SERVICES = {
    "idCertification": svc_id_certification, "openAccount": svc_open_account,
    "queryAccount": svc_query_account, "isSetPayPassword": svc_is_set_pay_password,
    "createPayPassword": svc_create_pay_password, "checkPayPassword": svc_check_pay_password,
    "changePayPassword": svc_change_pay_password, "queryIdCertification": svc_query_id_certification,
    "searchKabin": svc_search_kabin, "queryBrands": svc_query_brands, "sendBindCode": svc_send_bind_code,
    "checkBindCode": svc_check_bind_code, "queryCards": svc_query_cards, "recharge": svc_recharge,
    "alipaySDKPay": svc_alipay, "weixinSDKPay": svc_weixin, "balancePay": svc_balance_pay,
    "quickPay": svc_quick_pay, "checkQuicklyCode": svc_check_quickly_code, "queryMerge": svc_query_merge,
    "withdraw": svc_withdraw, "queryFlow": svc_query_flow,
}


def create_order(state, partner, body):
    """The host's order body: memberId, orderAmount (yuan), orderDescribe, and
    merchantOrderNo with notifyUrl for a host order that is paid once."""
    need(body, "memberId", "orderAmount")
    member = state.members.get(str(body["memberId"]))
    if not member:
        raise GatewayError("member01", "会员不存在")
    cents = cents_of(body["orderAmount"])
    number = str(body.get("merchantOrderNo") or "")
    if number:
        known = state.orders.get(state.merchant_orders.get((partner, number)))
        if known:
            try:
                payable(close_if_expired(state, known))
            except GatewayError as e:
                # Names the merged order, so that its state can be asked.
                e.reply["mergeId"] = known["id"]
                raise
            if known["member"] != member.id or known["cents"] != cents:
                raise GatewayError("order04", "订单信息与原订单不符")
            return order_reply(state, member, known)
    url = str(body.get("notifyUrl") or "")
    if url and not loopback_http(url):
        raise GatewayError("param06", "通知地址不可用")
    expires = body.get("expireTime")
    if expires is not None:
        try:
            expires = float(str(expires))
        except ValueError:
            raise GatewayError("param07", "订单有效期格式错误")
    order = new_order(state, member, cents, "order", str(body.get("orderDescribe", "订单")),
                      (partner, number, url) if number else None, expires)
    return order_reply(state, member, order)


def loopback_http(url):
    """Only plain http to this machine: the gateway posts nowhere else."""
    try:
        parts = urllib.parse.urlsplit(url)
        parts.port  # noqa: B018  (a malformed port raises here)
    except ValueError:
        return False
    return parts.scheme == "http" and parts.hostname in LOOPBACK_HOSTS


def register_member(state, partner, body):
    """A host user becomes a member with keys of its own. The keys go to the
    registration that made the member only: a user registered already is
    refused and told nothing of its keys."""
    need(body, "hostUserId")
    key = (partner, str(body["hostUserId"]))
    request_id = str(body.get("requestId") or "")
    if key in state.host_users:
        # The registration that made the member, sent again after its answer
        # was lost, hears it again; any other is told nothing.
        made_by = state.registrations.get(key, "")
        if not (request_id and made_by and hmac.compare_digest(made_by, request_id)):
            raise GatewayError(REGISTERED_CODE, REGISTERED_MSG)
        m = state.members[state.host_users[key]]
        return ok(memberId=m.id, signatureKey=m.signature_key, cipherKey=m.cipher_key)
    state.next_member += 1
    member_id = str(state.next_member)
    state.members[member_id] = state.new_member(member_id, {
        "signatureKey": secrets.token_hex(16), "cipherKey": secrets.token_hex(8)})
    state.host_users[key] = member_id
    if request_id:
        state.registrations[key] = request_id
    m = state.members[member_id]
    return ok(memberId=member_id, signatureKey=m.signature_key, cipherKey=m.cipher_key)


PARTNER_SERVICES = {"createOrder": create_order, "registerMember": register_member}


def answer(state, headers, raw):
    """(reply dict, service, signature held) of one gateway request."""
    if headers.get("version") != VERSION:
        return {"responseCode": "gateway01", "responseMsg": "版本不支持"}, None, False
    partner = headers.get("partner") or ""
    member = state.members.get(partner)
    key = member.signature_key if member else state.partners.get(partner, {}).get("key")
    expected = hashlib.md5(raw + key.encode("utf-8")).hexdigest() if key is not None else None
    if expected is None or headers.get("sign") != expected:
        return {"responseCode": "gateway00", "responseMsg": "签名验证失败"}, None, False
    try:
        body = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        body = None
    if not isinstance(body, dict):
        return {"responseCode": "gateway02", "responseMsg": "报文格式错误"}, None, True
    service = body.get("service")
    if member is None:
        service = service or "createOrder"
        if service not in PARTNER_SERVICES:
            return {"responseCode": "gateway02", "responseMsg": "报文格式错误"}, service, True
        return (None, service, True)
    handler = SERVICES.get(service)
    if handler is None:
        return {"responseCode": "gateway04", "responseMsg": "服务不存在"}, service, True
    return (None, service, True)


def run_service(state, headers, raw, service):
    body = json.loads(raw.decode("utf-8"))
    if headers["partner"] not in state.members:
        return PARTNER_SERVICES[service](state, headers["partner"], body)
    member = state.members[headers["partner"]]
    plain = dict(body)
    digests = {}
    for name in ENCIPHERED:
        if isinstance(plain.get(name), str) and plain[name]:
            plain[name] = des_decipher(plain[name], member.cipher_key)
            digests[name] = secret_digest(plain[name])
    state.secret_digests[service] = digests
    return SERVICES[service](state, member, plain)


# A secret member's value in text that is no JSON: a string, or anything up to
# the next separator (a number, a literal, a stray word).
SECRET_VALUE = re.compile(r'("(?:%s)"\s*:\s*)(?:"(?:[^"\\]|\\.)*"?|[^,}\]\s]+)' % "|".join(REDACTED))


def holds_secret(doc):
    if isinstance(doc, dict):
        return any(k in REDACTED or holds_secret(v) for k, v in doc.items())
    if isinstance(doc, list):
        return any(holds_secret(v) for v in doc)
    return False


def without_secrets(doc):
    if isinstance(doc, dict):
        return {k: "***" if k in REDACTED else without_secrets(v) for k, v in doc.items()}
    if isinstance(doc, list):
        return [without_secrets(v) for v in doc]
    return doc


def redacted(raw):
    """The body as the journal keeps it: as sent, byte for byte, when it holds
    no secret; else with every secret member, at any depth and of any type
    (text, number, list, object), reading "***"."""
    text = raw.decode("utf-8", errors="replace")
    try:
        doc = json.loads(text)
    except ValueError:
        return SECRET_VALUE.sub(r'\1"***"', text)
    if not holds_secret(doc):
        return text
    return json.dumps(without_secrets(doc), ensure_ascii=False, indent=2)




class Handler(standin_common.QuietHandler):
    server_version = "wallet-gateway-stand-in/1"
    # Headers and body leave in one go, not 40 ms apart behind a delayed ACK.
    disable_nagle_algorithm = True
    state = None  # State, set before serving
    journal = None
    sms_url = ""  # where SMS codes go (--sms-url), or nothing
    control_token = ""  # what /__control requests must carry (--control-token)

    def send(self, status, body, content_type="application/json;charset=UTF-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_json(self, doc):
        self.send(200, json.dumps(doc, ensure_ascii=False).encode("utf-8"))

    def handle_any(self):
        path = self.path.split("?")[0]
        raw = self.read_body()
        if path == CONTROL_PATH:
            return self.handle_control(raw)
        if path != GATEWAY_PATH or self.command != "POST":
            return self.send(404, b'{"responseCode":"404","responseMsg":"no such path"}')
        headers = {k.lower(): v for k, v in self.headers.items()}
        state = self.state
        with state.lock:
            reply, service, signed = answer(state, headers, raw)
            rule = standin_common.take_rule(state.rules, service=service) if reply is None else None
            # A "late" answer waits for a release that comes after its request arrived.
            released_before = state.releases
        rule = rule or {}
        standin_common.wait_rule_delay(rule)
        mode = rule.get("mode", "")
        stall = None
        if mode == "stall" and reply is None:
            # Held before the work: the control decides whether and when it is done.
            with state.lock:
                state.next_stall += 1
                stall = state.next_stall
                state.stalls[stall] = "waiting"
                hold = state.hold(self.connection, stall=stall)
            self.journal.write({"time": time.time(), "path": path, "service": service,
                                "partner": headers.get("partner"), "version": headers.get("version"),
                                "sign": headers.get("sign"), "signed": signed, "body": redacted(raw),
                                "rule": "stall", "stall": stall, "responseCode": None})
            with state.lock:
                state.released.wait_for(lambda: state.stalls[stall] != "waiting",
                                        timeout=standin_common.MAX_DELAY_MS / 1000.0)
                fate = state.stalls[stall]
                if fate == "waiting":
                    state.stalls[stall] = fate = "abandon"
                state.holds.pop(hold, None)
            if fate == "abandon":
                self.journal.write({"time": time.time(), "path": path, "service": service,
                                    "partner": headers.get("partner"), "signed": signed, "body": redacted(raw),
                                    "rule": "abandoned", "stall": stall, "responseCode": None})
                with state.lock:
                    state.stalls.pop(stall, None)
                    state.released.notify_all()
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            mode = "resumed"
        if reply is None and mode not in ("", "delay", "lost", "late", "resumed"):
            reply = dict(rule.get("fields") or {})
            reply.update(responseCode=rule.get("responseCode", "sys01"), responseMsg=rule.get("responseMsg", "系统繁忙"))
        elif reply is None:
            with state.lock:
                queued = list(state.notices)
                try:
                    reply = run_service(state, headers, raw, service)
                except GatewayError as e:
                    reply = e.reply
                outbox, state.outbox = state.outbox, []
                fresh = [n for n in state.notices if n not in queued]
                for n in fresh:
                    n["held"] = True
            # Outside the lock: the host may ask this gateway again while it is
            # told. A settlement this request made is posted before it is
            # answered; one the host refuses is reversed and the payer told.
            if fresh and any(o == "refused" for o in deliver_notices(state, fresh).values()):
                reply = {"responseCode": "pay06", "responseMsg": REVERSED_MSG}
            for mobile, text in outbox:
                standin_common.deliver_sms(self.sms_url, mobile, text)
        self.journal.write({"time": time.time(), "path": path, "service": service,
                            "partner": headers.get("partner"), "version": headers.get("version"),
                            "sign": headers.get("sign"), "signed": signed,
                            "body": redacted(raw), "rule": mode or None,
                            **({"stall": stall} if stall is not None else {}),
                            "responseCode": None if mode in ("empty", "nonjson", "drop")
                            else reply.get("responseCode")})
        if stall is not None:
            # The work is done and journalled: the resume that asked for it is answered.
            with state.lock:
                state.stalls[stall] = "done"
                state.released.notify_all()
        if mode == "late":
            # The work is done and journalled; the answer waits for the release.
            with state.lock:
                state.held += 1
                hold = state.hold(self.connection, release=released_before)
                state.released.wait_for(lambda: state.releases > released_before,
                                        timeout=standin_common.MAX_DELAY_MS / 1000.0)
                state.held -= 1
                state.holds.pop(hold, None)
        if mode in ("drop", "lost"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if mode == "empty":
            return self.send(200, b"")
        if mode == "nonjson":
            return self.send(200, b"<html><body>502 Bad Gateway</body></html>", "text/html")
        try:
            self.send_json(reply)
        except OSError:
            # A late answer whose client gave up meanwhile: nobody to tell.
            self.close_connection = True

    def handle_control(self, raw):
        # Only whoever started this stand-in (the test, the demo's start-up)
        # holds the token; any other local process is refused.
        given = self.headers.get(CONTROL_TOKEN_HEADER, "")
        if not self.control_token or not hmac.compare_digest(given.encode(), self.control_token.encode()):
            return self.send(403, b'{"error":"control token required"}')
        state = self.state
        extra = {}
        want_state = True
        if self.command == "POST":
            try:
                doc = json.loads(raw.decode("utf-8") or "{}")
                want_state = doc.get("state", True) is not False
                with state.lock:
                    if "payPasswordRounds" in doc:
                        state.pay_password_rounds = max(1, int(doc["payPasswordRounds"]))
                    if doc.get("reset"):
                        # The world starts again: nothing held from before does its work.
                        stalls_told(state, True, "abandon")
                        state.load()
                    if "now" in doc:
                        state.pinned = None if doc["now"] is None else float(doc["now"])
                    for member_id, member in doc.get("members", {}).items():
                        state.members[str(member_id)] = state.new_member(member_id, member)
                    if "rules" in doc:
                        state.rules = [dict(r) for r in doc["rules"]]
                    if doc.get("release"):
                        state.releases += 1
                        state.released.notify_all()
                    resumed = stalls_told(state, doc.get("resume"), "resume")
                    stalls_told(state, doc.get("abandon"), "abandon")
                    if resumed:
                        # Answered once their work is done (or, past the limit,
                        # with the ids still at it).
                        state.released.wait_for(lambda: all(state.stalls.get(i, "done") == "done" for i in resumed),
                                                timeout=STALL_WORK_LIMIT_S)
                        extra["resumed"] = [i for i in resumed if state.stalls.get(i, "done") == "done"]
                        for i in resumed:
                            if state.stalls.get(i) == "done":
                                del state.stalls[i]
                    if "channelPaid" in doc:
                        channel_paid(state, doc["channelPaid"])
                    if "payPasswordIs" in doc:
                        c = doc["payPasswordIs"]
                        extra["payPasswordIs"] = state.members[str(c["member"])].pay_password_matches(str(c["value"]))
                    if doc.get("holding"):
                        extra["holding"] = holding(state)
                    if "carried" in doc:
                        c = doc["carried"]
                        digest = state.secret_digests.get(c["service"], {}).get(c["field"])
                        extra["carried"] = digest is not None and hmac.compare_digest(
                            digest, secret_digest(str(c["value"])))
                # Settlements whose time came on the moved clock (or the paid
                # channel's) are posted before the answer.
                deliver_notices(state)
            except (ValueError, KeyError, TypeError, AttributeError, GatewayError) as e:
                return self.send(400, json.dumps({"error": str(e)}, ensure_ascii=False).encode())
        elif self.command == "DELETE":
            with state.lock:
                state.rules = []
        if not want_state:
            return self.send_json(extra)
        with state.lock:
            doc = state.public()
        doc.update(extra)
        self.send_json(doc)


def client_gone(connection):
    """Whether the client of a request closed its connection (it gave up):
    the connection reads, and what it reads is its end. Never waits."""
    try:
        readable, _, _ = select.select([connection], [], [], 0)
        return bool(readable) and connection.recv(1, socket.MSG_PEEK) == b""
    except (OSError, ValueError):
        return True


def holding(state):
    """Requests held back right now whose client still waits for them: late
    answers whose release has not come, and stalled requests not yet told
    their fate. Called with the lock held."""
    count = 0
    for hold in state.holds.values():
        if "release" in hold and state.releases > hold["release"]:
            continue
        if "stall" in hold and state.stalls.get(hold["stall"]) != "waiting":
            continue
        if not client_gone(hold["connection"]):
            count += 1
    return count


def stalls_told(state, which, fate):
    """Gives the stalled requests named by the control (a list of ids, or true
    for all) their fate; answers the ids told. Called with the lock held."""
    if not which:
        return []
    waiting = [i for i, v in state.stalls.items() if v == "waiting"]
    ids = waiting if which is True else [int(i) for i in which if int(i) in waiting]
    for i in ids:
        state.stalls[i] = fate
    if ids:
        state.released.notify_all()
    return ids


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", help="JSON file of partners, members, BINs and brands")
    ap.add_argument("--sms-url", default="", help="where each SMS code is posted (the SMS stand-in)")
    ap.add_argument("--partner-key-file", default="",
                    help="file (mode 0600) holding the host key of the data's partners that name none")
    ap.add_argument("--control-token", default="",
                    help="the token /__control requests must carry in %s (else the environment's "
                         "WALLET_GATEWAY_CONTROL_TOKEN; without one the control is closed)" % CONTROL_TOKEN_HEADER)
    standin_common.add_server_arguments(ap)
    args = ap.parse_args()
    data = {}
    if args.data:
        with open(args.data, encoding="utf-8") as f:
            data = json.load(f)
    try:
        partner_key = standin_common.read_private_key(args.partner_key_file) if args.partner_key_file else None
    except (OSError, ValueError) as e:
        sys.exit("wallet_gateway: the partner key cannot be used: %s" % e)
    Handler.state = State(data, partner_key)
    Handler.journal = standin_common.JournalFile(args.journal)
    Handler.sms_url = args.sms_url
    Handler.control_token = args.control_token or os.environ.get("WALLET_GATEWAY_CONTROL_TOKEN", "")
    threading.Thread(target=notice_loop, args=(Handler.state,), daemon=True).start()
    standin_common.serve(standin_common.Server((args.host, args.port), Handler))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
