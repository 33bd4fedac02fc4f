"""The layers check on scratch trees: an include from a lower folder into a
higher one fails naming file, line and include; tests, allowed entries and
includes downward pass."""

import contextlib
import importlib.util
import io
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("layers", os.path.join(HERE, "..", "layers.py"))
layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(layers)


def check(files, allow=None):
    """(exit code, stderr) of the check on a scratch tree of {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        argv = ["layers.py", root]
        if allow is not None:
            allow_path = os.path.join(root, "allow.txt")
            with open(allow_path, "w", encoding="utf-8") as f:
                f.write(allow)
            argv += ["--allow", allow_path]
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            code = layers.main(argv)
        return code, err.getvalue()


CLEAN = {
    "geometry/kcurve.h": "#pragma once\n#include <QPointF>\n",
    "document/kentity.cpp": '#include "document/kentity.h"\n#include "geometry/kcurve.h"\n#include "settings/kusersetting.h"\n',
    "cutting/kcutter.h": '#pragma once\n#include "motion/kwarning.h"\n#include "vision/kvisionview.h"\n',
    "app/main.cpp": '#include "facade/kaddnewfunction.h"\n#include "cutting/kcutter.h"\n',
    "document/tests/tst_entity.cpp": '#include "cutting/kcutter.h"\n#include "app/shell.h"\n',
    "motion/fuzz/fuzz_reply.cpp": '#include "app/shell.h"\n',
    "bench/bench_offset.cpp": '#include "app/shell.h"\n',
    "testsupport/startedprogram.h": '#include "app/shell.h"\n',
}


class Layers(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, err = check(CLEAN)
        self.assertEqual(code, 0, err)

    def test_upward_includes_fail_naming_file_line_and_include(self):
        cases = [
            ("document/kdocument.cpp", '#include <QString>\n#include "cutting/kcutter.h"\n', 2, "cutting/kcutter.h"),
            ("settings/x.h", '  #  include "motion/kwarning.h"\n', 1, "motion/kwarning.h"),
            ("geometry/sub/y.cpp", '#include "document/kcutpath.h"\n', 1, "document/kcutpath.h"),
            ("motion/z.cpp", '#include "vision/kvisionview.h"\n', 1, "vision/kvisionview.h"),
            ("facade/f.cpp", '#include "app/shell.h"\n', 1, "app/shell.h"),
            ("platform/mccdll/sim.cpp", '#include "geometry/kcurve.h"\n', 1, "geometry/kcurve.h"),
        ]
        for path, text, line, include in cases:
            with self.subTest(path=path):
                code, err = check(dict(CLEAN, **{path: text}))
                self.assertEqual(code, 1)
                self.assertIn('%s:%d: includes "%s"' % (path, line, include), err)

    def test_allow_list_entry_passes_and_others_still_fail(self):
        files = dict(CLEAN)
        files["document/kdocument.cpp"] = '#include "cutting/kcutter.h"\n'
        files["settings/a.cpp"] = '#include "cutting/kcutter.h"\n'
        code, err = check(files, "# heading\ndocument/kdocument.cpp -> cutting/kcutter.h  # a reason\n")
        self.assertEqual(code, 1)
        self.assertNotIn("document/kdocument.cpp", err)
        self.assertIn("settings/a.cpp:1", err)

    def test_allow_list_entry_without_reason_fails(self):
        files = dict(CLEAN, **{"document/kdocument.cpp": '#include "cutting/kcutter.h"\n'})
        code, err = check(files, "document/kdocument.cpp -> cutting/kcutter.h\n")
        self.assertEqual(code, 1)
        self.assertIn("no reason", err)


if __name__ == "__main__":
    unittest.main()
