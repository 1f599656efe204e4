#!/usr/bin/env python3
"""Every CTest test of the build has a timeout: a test that hangs ends as a
failure of its own instead of holding the run until someone stops it.

  test_timeouts_test.py CTEST BUILD_FOLDER
"""

import json
import subprocess
import sys


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listed = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, check=False)
    if listed.returncode != 0:
        print(listed.stderr)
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
