#!/usr/bin/env python3
"""Stand-in for the wallet's payment gateway, for tests and the demo.

Usage:
  wallet_gateway.py [--data FILE] [--port N] [--host H] [--journal FILE]
                    [--sms-url URL]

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

State (from --data, see demo/gateway.json): members with their keys,
certified name and identity number, pay password, accounts of type 1
(available) and 2 (frozen) in integer cents, bound cards and statement lines;
a BIN table, the quick-payment brands, pending card binds with their SMS
codes, merged orders. Amounts go out as numbers in yuan with two decimals.

As strict as a real gateway:
- A partner registers its users as members ("registerMember", partner-signed:
  hostUserId; the same user always gets the same member). A new member has
  keys but no account until its identity is certified (account opening).
- A host order ("createOrder", partner-signed) is a merchant order: its
  merchantOrderNo is kept, and the same number gives the same merged order
  again (same amount, same member); a paid or closed one is refused with
  "pay03" 订单已支付 / "pay06" 订单已关闭, so it is paid at most once. When
  it is paid, the gateway posts the settlement to the order's notifyUrl (a
  loopback address only), signed like the order (MD5 of the body and the host
  key in the header `sign`), before it answers the paying request.
- Every payment service refuses a paid or closed order with those codes; a
  balance payment is charged once however often it is sent.
- An SMS code (card binding, quick payment) is good for one confirmation; a
  confirmed payment or binding refuses another ("pay07" 验证码已使用 /
  "bind01"). With --sms-url each code is also posted there as the text a
  phone would show ({"mobile", "text"}; tools/sms_standin shows it).
- Alipay and WeChat Pay are paid in the outside application: the preparation
  leaves the order open, and the first "queryMerge" after it (the wallet asks
  once the outside application has returned) settles it.

Control. GET /__control answers the state: members (no keys; the pay password
only as a SHA-256 digest), the last SMS code, binds, orders, rules, and the
MD5 digests of the enciphered fields of each service's last request, as
deciphered (a test's check that the wallet enciphered what was typed). POST
/__control takes {"reset": true} (back to the data file), {"members": {id:
{...}}} (adds or replaces members, as in the data file), {"rules": [...]}
(replaces the misbehaviour rules) and answers the state; DELETE /__control
clears the rules. A rule {"service": "queryAccount", "mode": "empty" |
"nonjson" | "code" | "delay" | "drop", "responseCode": ..., "responseMsg":
..., "delay_ms": 0, "times": -1} applies to requests of that service (the
order creation is "createOrder"; no service matches every one) after the
signature check; "delay" waits delay_ms and then answers normally (delay_ms
also applies before the other modes).

Journal. One JSON line per request: time, path, service, the partner,
version and sign headers, whether the signature held, the body as received
with every secret field (pay passwords, card and identity numbers, SMS codes,
enciphered or not) replaced by "***", and the reply's code. It never holds a
key, a secret or a deciphered field.
"""

import argparse
import copy
import hashlib
import json
import os
import random
import re
import secrets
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
LOOPBACK_HOSTS = ("127.0.0.1", "localhost", "::1")
SMS_MSG_WRONG = "报文交易要素格式错误密文域中参数sms_code校验失败"
ID_MSG_WRONG = "报文交易要素格式错误密文域中参数id_card校验失败"
DAY_MS = 86_400_000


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
    def __init__(self, member_id, doc):
        self.id = str(member_id)
        self.signature_key = doc["signatureKey"]
        self.cipher_key = doc["cipherKey"]
        self.certified = bool(doc.get("certified", False))
        self.cert_name = doc.get("certName", "")
        self.cert_number = doc.get("certNumber", "")
        self.pay_password = doc.get("payPassword")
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

    def add_flow(self, account, kind, cents, describe):
        lines = self.flows.setdefault(account["id"], [])
        lines.insert(0, {"id": account["id"] * 10000 + 5000 + len(lines), "time": int(time.time() * 1000),
                         "describe": describe, "type": kind, "cents": cents,
                         "balanceCents": account["cents"], "opposite": "钱包"})

    def public(self):
        digest = (hashlib.sha256(self.pay_password.encode()).hexdigest()
                  if self.pay_password is not None else None)
        return {"certified": self.certified, "certName": self.cert_name,
                "payPasswordSet": self.pay_password is not None, "payPasswordDigest": digest,
                "accounts": [{"id": a["id"], "type": a["type"], "cents": a["cents"]} for a in self.accounts],
                "cards": [{"id": c["id"], "cardNum": mask(c["cardNum"]), "brandId": c["brandId"],
                           "bankCode": c["bankCode"], "supportWithdraw": c["supportWithdraw"]}
                          for c in self.cards],
                "flows": {str(k): len(v) for k, v in self.flows.items()}}


class State:
    def __init__(self, data):
        self.data = data
        self.lock = threading.Lock()
        self.rules = []
        self.load()

    def load(self):
        d = copy.deepcopy(self.data)
        self.partners = d.get("partners", {})
        self.bins = sorted(d.get("bins", []), key=lambda b: -len(b["prefix"]))
        self.brands = d.get("brands", [])
        self.members = {}
        for member_id, doc in d.get("members", {}).items():
            self.members[str(member_id)] = self.new_member(member_id, doc)
        self.binds = {}
        self.orders = {}
        self.merchant_orders = {}  # (partner, merchantOrderNo) -> merged order id
        self.payments = {}
        self.host_users = {}  # (partner, hostUserId) -> member id
        self.last_sms = None
        self.secret_digests = {}  # service -> {field: MD5 of what its last request carried, deciphered}
        self.outbox = []  # (mobile, text) of the SMS codes to deliver
        self.notices = []  # (url, body) of the settlements to post to hosts
        self.next_id = 70000
        self.next_member = 880100

    def new_member(self, member_id, doc):
        member = Member(member_id, doc)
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
        return {"members": {k: m.public() for k, m in self.members.items()},
                "lastSmsCode": self.last_sms,
                "secretDigests": self.secret_digests,
                "binds": {str(k): {"state": b["state"], "smsCode": b["sms"]} for k, b in self.binds.items()},
                "orders": {str(k): {"state": o["state"], "cents": o["cents"], "kind": o["kind"],
                                    "merchantOrderNo": o["merchant"][1] if o.get("merchant") else None}
                           for k, o in self.orders.items()},
                "rules": self.rules}


# ---- Services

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


def check_password(member, plain):
    if member.pay_password is None:
        raise GatewayError("pwd03", "未设置支付密码")
    if plain != member.pay_password:
        raise GatewayError("pwd02", "支付密码错误")


def sms_code():
    return "%06d" % random.randint(0, 999999)


def send_sms(state, mobile, code, purpose):
    """Remembers the code (control's lastSmsCode) and queues the text a phone shows."""
    state.last_sms = code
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


def new_order(state, member, cents, kind, describe, merchant=None):
    """A merged order; `merchant`: (partner, merchantOrderNo, notifyUrl) of a host order."""
    order = {"id": state.new_id(), "member": member.id, "cents": cents, "kind": kind, "state": "open",
             "describe": describe, "merchant": merchant, "channel": None}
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


def find_order(state, member, order_id):
    try:
        order = state.orders.get(int(str(order_id)))
    except ValueError:
        order = None
    if not order or order["member"] != member.id:
        raise GatewayError("merge02", "订单不存在")
    return order


def settle(state, member, order):
    """The order is paid, once: a recharge credits the available funds; a host
    order's settlement is posted to the host."""
    payable(order)
    order["state"] = "paid"
    if order["kind"] == "recharge":
        account = member.account(1)
        account["cents"] += order["cents"]
        member.add_flow(account, 1, order["cents"], "充值")
    if order["merchant"]:
        partner, number, url = order["merchant"]
        if url:
            body = json.dumps({"merchantOrderNo": number, "mergeId": order["id"], "orderAmount": yuan_text(order["cents"]),
                               "memberId": member.id, "status": "paid"}, separators=(",", ":")).encode()
            state.notices.append((url, body, state.partners[partner]["key"]))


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


def svc_id_certification(state, m, b):
    if "certName" in b or "certNumber" in b:
        need(b, "certName", "certNumber")
        if b.get("certType") != "1":
            raise GatewayError("cert02", "证件类型不支持")
        m.certified, m.cert_name, m.cert_number = True, b["certName"], b["certNumber"]
        ensure_accounts(state, m)
        return ok(idCertification=1)
    if not m.certified:
        return {"responseCode": "cert01", "responseMsg": "用户未实名认证", "idCertification": 0}
    return ok(idCertification=1)


def svc_open_account(state, m, b):
    need(b, "certName", "certNumber", "payPassword")
    m.certified, m.cert_name, m.cert_number = True, b["certName"], b["certNumber"]
    m.pay_password = b["payPassword"]
    ensure_accounts(state, m)
    return ok()


def svc_query_account(state, m, b):
    return ok(accounts=[{"id": a["id"], "type": a["type"], "balance": yuan(a["cents"]),
                         "name": a.get("name", m.cert_name), "status": a.get("status", 1)}
                        for a in m.accounts])


def svc_is_set_pay_password(state, m, b):
    return ok(setPayPassword=1 if m.pay_password is not None else 0)


def svc_create_pay_password(state, m, b):
    need(b, "payPassword")
    if m.pay_password is not None:
        raise GatewayError("pwd01", "支付密码已设置")
    m.pay_password = b["payPassword"]
    return ok()


def svc_check_pay_password(state, m, b):
    need(b, "payPassword")
    check_password(m, b["payPassword"])
    return ok()


def svc_change_pay_password(state, m, b):
    need(b, "oldPayPassword", "newPayPassword")
    check_password(m, b["oldPayPassword"])
    m.pay_password = b["newPayPassword"]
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
    code = sms_code()
    state.binds[card_id] = {"member": m.id, "brand": brand, "cardNum": b["cardNum"], "mobile": mobile,
                            "certNumber": b.get("certNumber"), "sms": code, "state": "pending"}
    send_sms(state, mobile, code, "绑定银行卡")
    return ok(cardId=card_id)


def svc_check_bind_code(state, m, b):
    need(b, "cardId", "verifyCode")
    bind = state.binds.get(as_int(b["cardId"], "cardId"))
    if not bind or bind["member"] != m.id or bind["state"] != "pending":
        raise GatewayError("bind01", "绑卡申请不存在")
    if str(b["verifyCode"]) != bind["sms"]:
        raise GatewayError("channel1020", SMS_MSG_WRONG)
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
    return order_reply(state, m, new_order(state, m, cents_of(b["amount"]), "recharge", "钱包充值"))


def channel_pay(state, m, b):
    need(b, "orderId", "payAmount")
    order = payable(find_order(state, m, b["orderId"]))
    if cents_of(b["payAmount"]) != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    # Paid in the outside application: the first queryMerge after it settles.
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
    check_password(m, b["payPassword"])
    cents = cents_of(b["payAmount"])
    account = m.account(1)
    if cents != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    if account["cents"] < cents:
        raise GatewayError("pay04", "余额不足")
    account["cents"] -= cents
    m.add_flow(account, 2, cents, order["describe"])
    settle(state, m, order)
    return ok()


def svc_quick_pay(state, m, b):
    need(b, "orderId", "cardId", "payPassword", "payAmount")
    order = payable(find_order(state, m, b["orderId"]))
    check_password(m, b["payPassword"])
    card = next((c for c in m.cards if c["id"] == as_id(b["cardId"], "cardId")), None)
    if not card:
        raise GatewayError("card01", "银行卡不存在")
    if cents_of(b["payAmount"]) != order["cents"]:
        raise GatewayError("pay01", "支付金额不符")
    payment_id = state.new_id()
    code = sms_code()
    state.payments[payment_id] = {"order": order["id"], "member": m.id, "sms": code, "state": "pending"}
    send_sms(state, card.get("mobile", ""), code, "使用银行卡支付%s元" % yuan_text(order["cents"]))
    return {"responseCode": "111", "responseMsg": "验证码已发送", "paymentId": payment_id,
            "mobile": card.get("mobile", ""), "interactId": payment_id}


def svc_check_quickly_code(state, m, b):
    need(b, "paymentId", "verifyCode")
    payment = state.payments.get(int(str(b["paymentId"]))) if str(b["paymentId"]).isdigit() else None
    if not payment or payment["member"] != m.id:
        raise GatewayError("pay05", "支付不存在")
    if payment["state"] != "pending":
        raise GatewayError("pay07", "验证码已使用")
    if str(b["verifyCode"]) != payment["sms"]:
        raise GatewayError("channel1020", SMS_MSG_WRONG)
    order = payable(find_order(state, m, payment["order"]))
    payment["state"] = "done"
    settle(state, m, order)
    return ok()


def svc_query_merge(state, m, b):
    need(b, "mergeId")
    order = find_order(state, m, b["mergeId"])
    if order["state"] == "open" and order["channel"]:
        settle(state, m, order)  # the outside application has paid
    if order["state"] != "paid":
        return {"responseCode": "merge01", "responseMsg": "订单未支付", "mergeId": order["id"]}
    return ok(mergeId=order["id"], orderAmount=yuan(order["cents"]))


def svc_withdraw(state, m, b):
    need(b, "cardId", "amount", "payPassword")
    check_password(m, b["payPassword"])
    card = next((c for c in m.cards if c["id"] == as_id(b["cardId"], "cardId")), None)
    if not card or card["supportWithdraw"] != 1:
        raise GatewayError("card02", "该卡不支持提现")
    cents = cents_of(b["amount"])
    available, frozen = m.account(1), m.account(2)
    if cents <= 0 or available["cents"] < cents:
        raise GatewayError("pay04", "余额不足")
    available["cents"] -= cents
    frozen["cents"] += cents
    m.add_flow(available, 2, cents, "提现")
    return {"responseCode": "111", "responseMsg": "提现受理中", "tradeId": state.new_id()}


def svc_query_flow(state, m, b):
    for name in ("accountId", "type", "beginTime", "endTime", "pageSize", "pageNum"):
        need(b, name)
        as_int(b[name], name)
    account = m.account_by_id(b["accountId"])
    size, page = b["pageSize"], b["pageNum"]
    if size <= 0 or page <= 0:
        raise GatewayError("param05", "分页参数错误")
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
            payable(known)
            if known["member"] != member.id or known["cents"] != cents:
                raise GatewayError("order04", "订单信息与原订单不符")
            return order_reply(state, member, known)
    url = str(body.get("notifyUrl") or "")
    if url and urllib.parse.urlsplit(url).hostname not in LOOPBACK_HOSTS:
        raise GatewayError("param06", "通知地址不可用")
    order = new_order(state, member, cents, "order", str(body.get("orderDescribe", "订单")),
                      (partner, number, url) if number else None)
    return order_reply(state, member, order)


def register_member(state, partner, body):
    """A host user becomes a member with keys of its own (the same user, the same member)."""
    need(body, "hostUserId")
    key = (partner, str(body["hostUserId"]))
    member_id = state.host_users.get(key)
    if member_id is None:
        state.next_member += 1
        member_id = str(state.next_member)
        state.members[member_id] = state.new_member(member_id, {
            "signatureKey": secrets.token_hex(16), "cipherKey": secrets.token_hex(8)})
        state.host_users[key] = member_id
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
            digests[name] = hashlib.md5(plain[name].encode("utf-8")).hexdigest()
    state.secret_digests[service] = digests
    return SERVICES[service](state, member, plain)


SECRET_VALUE = re.compile(r'("(?:%s)"\s*:\s*)"(?:[^"\\]|\\.)+"' % "|".join(REDACTED))


def redacted(raw):
    """The body as the journal keeps it: as sent, byte for byte, but for the
    text of every secret field, which reads "***"."""
    return SECRET_VALUE.sub(r'\1"***"', raw.decode("utf-8", errors="replace"))


def notify(url, body, key):
    """Posts a settlement to the host (signed with its key); the host's answer
    is not waited for beyond NOTIFY_TIMEOUT_S and not retried."""
    request = urllib.request.Request(url, data=body, method="POST", headers={
        "Content-Type": "application/json", "sign": hashlib.md5(body + key.encode()).hexdigest()})
    try:
        urllib.request.urlopen(request, timeout=NOTIFY_TIMEOUT_S).close()
    except (OSError, urllib.error.URLError):
        pass


def deliver_sms(url, mobile, text):
    """Hands an SMS to the SMS stand-in, when there is one."""
    if not url:
        return
    body = json.dumps({"mobile": mobile, "text": text}, ensure_ascii=False).encode("utf-8")
    request = urllib.request.Request(url, data=body, method="POST",
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        urllib.request.urlopen(request, timeout=NOTIFY_TIMEOUT_S).close()
    except (OSError, urllib.error.URLError):
        pass


class Handler(standin_common.QuietHandler):
    server_version = "wallet-gateway-stand-in/1"
    # Headers and body leave in one go, not 40 ms apart behind a delayed ACK.
    disable_nagle_algorithm = True
    state = None  # State, set before serving
    journal = None
    sms_url = ""  # where SMS codes go (--sms-url), or nothing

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
        rule = rule or {}
        standin_common.wait_rule_delay(rule)
        mode = rule.get("mode", "")
        if reply is None and mode not in ("", "delay"):
            reply = {"responseCode": rule.get("responseCode", "sys01"),
                     "responseMsg": rule.get("responseMsg", "系统繁忙")}
        elif reply is None:
            with state.lock:
                try:
                    reply = run_service(state, headers, raw, service)
                except GatewayError as e:
                    reply = e.reply
                outbox, state.outbox = state.outbox, []
                notices, state.notices = state.notices, []
            # Outside the lock: the host may ask this gateway again while it is told.
            for url, body, key in notices:
                notify(url, body, key)
            for mobile, text in outbox:
                deliver_sms(self.sms_url, mobile, text)
        self.journal.write({"time": time.time(), "path": path, "service": service,
                            "partner": headers.get("partner"), "version": headers.get("version"),
                            "sign": headers.get("sign"), "signed": signed,
                            "body": redacted(raw),
                            "responseCode": None if mode in ("empty", "nonjson", "drop")
                            else reply.get("responseCode")})
        if mode == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if mode == "empty":
            return self.send(200, b"")
        if mode == "nonjson":
            return self.send(200, b"<html><body>502 Bad Gateway</body></html>", "text/html")
        self.send_json(reply)

    def handle_control(self, raw):
        state = self.state
        if self.command == "POST":
            try:
                doc = json.loads(raw.decode("utf-8") or "{}")
                with state.lock:
                    if doc.get("reset"):
                        state.load()
                    for member_id, member in doc.get("members", {}).items():
                        state.members[str(member_id)] = state.new_member(member_id, member)
                    if "rules" in doc:
                        state.rules = [dict(r) for r in doc["rules"]]
            except (ValueError, KeyError, TypeError, AttributeError, GatewayError) as e:
                return self.send(400, json.dumps({"error": str(e)}).encode())
        elif self.command == "DELETE":
            with state.lock:
                state.rules = []
        with state.lock:
            doc = state.public()
        self.send_json(doc)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", help="JSON file of partners, members, BINs and brands")
    ap.add_argument("--sms-url", default="", help="where each SMS code is posted (the SMS stand-in)")
    standin_common.add_server_arguments(ap)
    args = ap.parse_args()
    data = {}
    if args.data:
        with open(args.data, encoding="utf-8") as f:
            data = json.load(f)
    Handler.state = State(data)
    Handler.journal = standin_common.JournalFile(args.journal)
    Handler.sms_url = args.sms_url
    standin_common.serve(standin_common.Server((args.host, args.port), Handler))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
