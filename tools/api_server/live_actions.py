"""Stateful answers of the live view's classroom and teacher actions.

The reply files say what a classroom's live view and a teacher list hold; this
module remembers what users did to them while the stand-in runs:
- classroom_api.php "remember_video" / "unremember_video" (uid, vid) switch a
  user's start reminder of a booked classroom on and off; "online_watch" with a
  uid answers with each classroom's "hasRemember" as that user left it ("0"
  until switched on). With the orders world (orders_actions.py "watch"), the
  video password's booking there is the answer, whoever asks; without it, the
  reply file is, and a request without a uid is left to the reply files;
- teacher_api.php "teacher_list" answers a group of `limit` teachers of the
  reply file's (its pool, in key order), keyed "0" on, each request of the
  same asker (uid, or nobody) the next group round the pool, so that the live
  view's 换一组 shows other teachers while the pool has more than a group;
- "interest_teacher" (tid, uid, oper 1 like / 2 unlike) records
  a user's like; "teacher_list" with a uid answers its group with each
  teacher's "iid" (the like record, null when none) and "praise" as that user's
  likes leave them. With the world's teachers (discovery_actions.py), a like is
  a follow: liking and unliking here follow and unfollow the teacher in the
  user's one follow record, which the follow list ("get_my_interest_list") and
  the teacher detail read too, and the list shows liked exactly the teachers
  followed there; a like of a teacher or by a user the world does not hold is
  refused. Without that world, likes are kept here, over the reply file's.
Requests without the fields they need get code "0". Everything else is left
to the reply files. Safe from the handler threads (one lock).
"""

import json
import threading

CLASSROOM_API = "/api_v6/classroom_api.php"
TEACHER_API = "/api_v6/teacher_api.php"


def envelope(code, msg):
    return json.dumps({"code": code, "msg": msg}, ensure_ascii=False).encode()


class LiveActions:
    # Not the world's state (world_record.py): a memo of the teacher groups
    # each asker was answered so far.
    NOT_STATE = ("groups_asked",)

    def __init__(self, follows=None, watch=None):
        self.lock = threading.Lock()
        # The orders world's online watch of a video password
        # (OrdersActions.watch), or None: the reply files answer then.
        self.watch = watch
        # The world's follow record (DiscoveryActions: followed_teachers and
        # set_teacher_follow), or None: likes are then kept in self.likes.
        self.follows = follows
        self.reminders = set()  # (uid, vid)
        self.likes = {}         # (uid, tid) -> True liked / False unliked, without the world
        self.groups_asked = {}  # asker (uid, "" for nobody) -> teacher groups answered so far

    def answer(self, path, action, fields, fixture):
        """The reply body, or None to let the reply files answer. `fixture()`
        gives the reply file's (body, content type), or None."""
        handler = {
            (CLASSROOM_API, "remember_video"): self.remember,
            (CLASSROOM_API, "unremember_video"): self.unremember,
            (CLASSROOM_API, "online_watch"): self.online_watch,
            (TEACHER_API, "interest_teacher"): self.interest,
            (TEACHER_API, "teacher_list"): self.teacher_list,
        }.get((path, action))
        if not handler:
            return None
        with self.lock:
            return handler(fields, fixture)

    # ---- Start reminders

    def remember(self, fields, fixture):
        return self.switch_reminder(fields, True)

    def unremember(self, fields, fixture):
        return self.switch_reminder(fields, False)

    def switch_reminder(self, fields, on):
        uid, vid = fields.get("uid", ""), fields.get("vid", "")
        if not uid or not vid:
            return envelope("0", "参数错误")
        if on:
            self.reminders.add((uid, vid))
        else:
            self.reminders.discard((uid, vid))
        return envelope("1", "加入提醒成功" if on else "取消提醒成功")

    def online_watch(self, fields, fixture):
        uid = fields.get("uid", "")
        watched = self.watch(fields.get("vcode", "")) if self.watch is not None else None
        if watched is not None:
            code, msg, data = watched
            doc = {"code": code, "msg": msg, "data": [data] if data else []}
        else:
            doc = self.fixture_json(fixture) if uid else None
        if doc is None or not isinstance(doc.get("data"), list):
            return None
        for room in doc["data"]:
            if isinstance(room, dict):
                room["hasRemember"] = "1" if (uid, str(room.get("id", ""))) in self.reminders else "0"
        return json.dumps(doc, ensure_ascii=False).encode()

    # ---- Teacher likes

    def interest(self, fields, fixture):
        uid, tid, oper = fields.get("uid", ""), fields.get("tid", ""), fields.get("oper", "")
        if not uid or not tid or oper not in ("1", "2"):
            return envelope("0", "参数错误")
        if self.follows is None:
            self.likes[(uid, tid)] = oper == "1"
        elif not self.follows.set_teacher_follow(uid, tid, oper == "1"):
            return envelope("0", "操作失败")
        return envelope("1", "操作成功")

    def liked(self, uid, tid, followed):
        """Whether the user likes the teacher: None to keep the reply file's word."""
        if self.follows is None:
            return self.likes.get((uid, tid))
        return followed is not None and tid in followed

    def next_group(self, uid, pool, limit):
        """The asker's next `limit` teachers of the pool, round it."""
        asked = self.groups_asked.get(uid, 0)
        self.groups_asked[uid] = asked + 1
        size = min(limit, len(pool))
        start = (asked * size) % len(pool) if pool else 0
        return [pool[(start + i) % len(pool)] for i in range(size)]

    def teacher_list(self, fields, fixture):
        uid = fields.get("uid", "")
        doc = self.fixture_json(fixture)
        if doc is None or not isinstance(doc.get("data"), dict):
            return None
        try:
            limit = max(1, int(fields.get("limit", "5")))
        except ValueError:
            limit = 5
        keys = sorted(doc["data"], key=lambda k: (not k.isdigit(), int(k) if k.isdigit() else 0, k))
        group = self.next_group(uid, [doc["data"][k] for k in keys], limit)
        doc["data"] = {str(i): teacher for i, teacher in enumerate(group)}
        if not uid:
            return json.dumps(doc, ensure_ascii=False).encode()
        followed = self.follows.followed_teachers(uid) if self.follows is not None else None
        for teacher in doc["data"].values():
            if not isinstance(teacher, dict):
                continue
            tid = str(teacher.get("id", ""))
            liked = self.liked(uid, tid, followed)
            if liked is None:
                continue
            was_liked = teacher.get("iid") is not None
            try:
                praise = int(teacher.get("praise", "0"))
            except ValueError:
                praise = 0
            praise += (1 if liked else 0) - (1 if was_liked else 0)
            teacher["praise"] = str(max(praise, 0))
            teacher["iid"] = ("like-%s-%s" % (uid, tid)) if liked else None
        return json.dumps(doc, ensure_ascii=False).encode()

    @staticmethod
    def fixture_json(fixture):
        found = fixture()
        if found is None:
            return None
        try:
            doc = json.loads(found[0].decode("utf-8"))
        except ValueError:
            return None
        return doc if isinstance(doc, dict) else None
