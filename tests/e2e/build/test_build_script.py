"""The build folder as ./run.sh leaves it (scripts/build.sh, which configures
before every build): configured again with nothing changed, no file the build
reads is written anew, so that a later ./run.sh compiles nothing. The folder
is a fresh one of the Run build type without module folders (a configure of
the whole tree takes a minute): what it configures is the tree's own set-up
(the shared precompiled headers, the build types), where a file written at
every configure once had every later ./run.sh compile the precompiled
header's unit again. The configure's own files (its cache, its logs) may
change; what the build reads may not."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
CONFIGURE_LIMIT_S = 240


class BuildScriptTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="vt-build-script-")
        self.addCleanup(self.tmp.cleanup)
        self.build = os.path.join(self.tmp.name, "build")

    def configure(self):
        """The configure step of scripts/build.sh, on a folder of no modules."""
        env = dict(os.environ)
        if shutil.which("clang++"):
            env.setdefault("CC", "clang")
            env.setdefault("CXX", "clang++")
        run = subprocess.run(["cmake", "-S", ROOT, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Run",
                              "-DVT_MODULE_FILTER=^$"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=CONFIGURE_LIMIT_S)
        self.assertEqual(run.returncode, 0, run.stdout.decode("utf-8", "replace"))

    def read_by_the_build(self):
        """The time stamps of the files in the build folder that the build of
        every target reads (those the configure wrote: ninja makes the others)."""
        targets = subprocess.run(["ninja", "-C", self.build, "-t", "targets", "all"], stdout=subprocess.PIPE,
                                 check=True, timeout=60).stdout.decode().splitlines()
        names = [line.rsplit(":", 1)[0] for line in targets if line.strip()]
        inputs = subprocess.run(["ninja", "-C", self.build, "-t", "inputs"] + names, stdout=subprocess.PIPE,
                                check=True, timeout=60).stdout.decode().splitlines()
        stamps = {}
        for name in inputs:
            path = name if os.path.isabs(name) else os.path.join(self.build, name)
            path = os.path.normpath(path)
            if path.startswith(self.build + os.sep) and os.path.isfile(path):
                stamps[os.path.relpath(path, self.build)] = os.stat(path).st_mtime_ns
        return stamps

    def test_a_configure_that_changes_nothing_writes_nothing_the_build_reads(self):
        self.configure()
        before = self.read_by_the_build()
        self.assertIn(os.path.join("vt_pch", "empty.cpp"), before, "the shared precompiled header's unit")
        self.configure()
        after = self.read_by_the_build()
        self.assertEqual(sorted(after), sorted(before))
        written = sorted(name for name in before if after[name] != before[name])
        self.assertEqual(written, [], "written anew by a configure that changed nothing")


if __name__ == "__main__":
    unittest.main()
