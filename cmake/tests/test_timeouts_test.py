#!/usr/bin/env python3
"""Every CTest test of the build has a timeout: a test that hangs ends as a
failure of its own instead of holding the run until someone stops it.

  test_timeouts_test.py CTEST BUILD_FOLDER

The listing runs from a folder of its own that takes in the build's tests:
CTest writes a new Testing/Temporary/LastTest.log in the folder it lists,
which in the build's would take the place of the log of the run this test is
part of.
"""

import json
import os
import subprocess
import sys
import tempfile


def log_file(build):
    """The running CTest's log: its inode, or None when there is none."""
    try:
        return os.stat(os.path.join(build, "Testing", "Temporary", "LastTest.log")).st_ino
    except FileNotFoundError:
        return None


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    log = log_file(build)
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as listing:
            listing.write('subdirs("%s")\n' % os.path.abspath(build).replace("\\", "/").replace('"', '\\"'))
        listed = subprocess.run([ctest, "--test-dir", folder, "--show-only=json-v1"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, check=False)
    if listed.returncode != 0:
        print(listed.stderr)
        return 1
    if log_file(build) != log:
        print("the listing replaced the log of the CTest run in %s" % build)
        return 1
    tests = json.loads(listed.stdout)["tests"]
    missing = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not properties.get("TIMEOUT"):
            missing.append(test["name"])
    for name in missing:
        print("no timeout: %s" % name)
    print("%d tests, %d without a timeout" % (len(tests), len(missing)))
    return 1 if missing or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
