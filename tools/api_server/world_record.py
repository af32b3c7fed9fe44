"""The world's record of its state: what each request changed.

A test that judges a user's intent by what the world did (once per intent:
one edit, one follow, one order) reads this record rather than the replies'
words: every request with an action that the world acted on and that left a
part of its state otherwise than before is noted, in order, with its path,
its action and the parts it changed ("discovery.follows", "booking.carts").

A part is one attribute of a world's object that holds plain data (its users,
carts, orders, follows, codes sent); what a world keeps that is no state of
its own (locks, clocks, other worlds, memos of what it answered) is not
looked at, nor an attribute the world's class names in NOT_STATE. The parts
are looked at each time a request's answer is sent (or lost on its way
back), so a change is noted with the request that made it; a request the
world did not act on (a drawn refusal, a connection dropped) changes
nothing. Safe from the handler threads (one lock).
"""

import hashlib
import json
import threading

# Values that are state: plain data, as JSON writes it.
_PLAIN = (dict, list, tuple, set, frozenset, str, int, float, bool, type(None))


def _plain(value):
    """The value as plain data (sets sorted), or None for what is no state."""
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items() if isinstance(v, _PLAIN)}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value if isinstance(v, _PLAIN)]
    if isinstance(value, (set, frozenset)):
        return sorted((_plain(v) for v in value if isinstance(v, _PLAIN)),
                      key=lambda v: json.dumps(v, sort_keys=True, default=str))
    return value


def _parts(name, world):
    """{"name.attribute": fingerprint} of the world's parts, read under the
    world's own lock (when it has one) so that no handler changes them
    meanwhile."""
    skip = set(getattr(type(world), "NOT_STATE", ()))
    lock = getattr(world, "lock", None)
    out = {}
    with lock if hasattr(lock, "acquire") else _NO_LOCK:
        for attribute, value in vars(world).items():
            if attribute.startswith("_") or attribute in skip or not isinstance(value, _PLAIN):
                continue
            text = json.dumps(_plain(value), sort_keys=True, ensure_ascii=False, default=str)
            out["%s.%s" % (name, attribute)] = hashlib.sha1(text.encode()).hexdigest()
    return out


class _NoLock:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


_NO_LOCK = _NoLock()


class WorldRecord:
    """The changes of the worlds given by watch(), noted by note()."""

    def __init__(self):
        self.lock = threading.Lock()
        self.worlds = {}   # name -> the world's object
        self.marks = {}    # part -> its fingerprint when last looked at
        self.changes = []  # {"seq", "path", "action", "what": [parts]} in order

    def watch(self, worlds):
        """Looks at these worlds (name -> object; None left out) from now on."""
        with self.lock:
            self.worlds = {name: world for name, world in worlds.items() if world is not None}
            self.marks = self._look()

    def _look(self):
        marks = {}
        for name, world in self.worlds.items():
            marks.update(_parts(name, world))
        return marks

    def note(self, path, action):
        """After a request was answered: its changes, if any, are noted."""
        with self.lock:
            now = self._look()
            what = sorted(part for part in set(now) | set(self.marks) if now.get(part) != self.marks.get(part))
            self.marks = now
            if what:
                self.changes.append({"seq": len(self.changes) + 1, "path": path, "action": action, "what": what})

    def noted(self):
        with self.lock:
            return list(self.changes)
