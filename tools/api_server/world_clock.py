"""The demo world's clock and calendar.

Every stateful part of the API stand-in reads the time here, so that a test can
pin the world to the moment its application's virtual clock shows. Control
document {"start": seconds since 1970} pins the clock there and starts the
worlds again at that moment: what their files date relative to the start (an
order's age, a room-date's day; a course's days, from the Monday of that
week) is counted from it. {"now": seconds} then moves the pinned clock (a
test's time passing); {"now": null} goes back to the real clock. The world lies in Shanghai: its days, week days and opening hours
are Shanghai's. Safe from any thread.
"""

import datetime
import threading
import time

SHANGHAI = datetime.timezone(datetime.timedelta(hours=8))


class WorldClock:
    def __init__(self):
        self.lock = threading.Lock()
        self.pinned = None  # seconds since 1970, or None for the real clock
        self.starters = []  # called with (old start, new start) when the worlds start again
        self.started = int(time.time())

    def pin(self, seconds):
        with self.lock:
            self.pinned = None if seconds is None else float(seconds)

    def on_start(self, starter):
        self.starters.append(starter)

    def start(self, seconds):
        """Pins the clock at seconds and moves the worlds' start there."""
        self.pin(seconds)
        old, self.started = self.started, int(seconds)
        for starter in self.starters:
            starter(old, self.started)

    def now(self):
        """Seconds since 1970, whole."""
        with self.lock:
            return int(self.pinned if self.pinned is not None else time.time())

    def local(self, seconds=None):
        """The Shanghai wall time of a moment (now by default)."""
        return datetime.datetime.fromtimestamp(self.now() if seconds is None else seconds, SHANGHAI)

    def today(self):
        return self.local().date()

    def week_start(self):
        """The Monday of the week the worlds started in: the demo's courses
        date their lessons from it, so that their week days hold whatever day
        the worlds start on."""
        first = self.local(self.started).date()
        return first - datetime.timedelta(days=first.weekday())
