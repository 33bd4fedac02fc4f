"""The property generator's table checks and what it makes of the columns
beyond the settings files: lists of points, tables without JSON storage and
the settings pages' copies."""

import contextlib
import importlib.util
import io
import os
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("settingsgen", os.path.join(HERE, "..", "settingsgen.py"))
settingsgen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(settingsgen)

PAGES = """\
@class KFacade
@columns name type default page owner flags
@pages first second
@owner KOwner owner/kowner.h
"""


def generate(text, stem="kfacade", pages=False):
    """(exit code, stderr, header, source) of generating the table text; with
    pages the source is the page accessors and the header empty."""
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, stem + ".table")
        with open(table, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        out = os.path.join(folder, "out")
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            code = settingsgen.main(["settingsgen.py"] + (["--pages"] if pages else []) + [table, out])
        texts = []
        for ext in ((".h", "pages.cpp") if pages else (".h", ".cpp")):
            path = os.path.join(out, stem + "base" + ext)
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    texts.append(f.read())
            else:
                texts.append("")
        return code, err.getvalue(), texts[0], texts[1]


class PageTables(unittest.TestCase):
    def test_copies_carry_owner_pages_and_reload(self):
        code, err, h, cpp = generate(PAGES + """\
            marks      QPointF[]   0,0    -             -          -
            groups     QPointF[2]  1,2    -             -          -
            speedT     double[]    0.0    first         KOwner.speed  -
            offsetT    double      0.0    first,second  KOwner.offset noreload
        """)
        self.assertEqual(code, 0, err)
        self.assertIn("QList<QPointF> marks() const", h)
        self.assertIn("static constexpr int pageCopyCount = 2;", h)
        self.assertNotIn("Json", h + cpp)
        self.assertIn("settingsstore::filled<QPointF>(2, QPointF(1.0, 2.0))", cpp)
        self.assertIn('{2, "KOwner", "speed", 0x1u, true, false},', cpp)
        self.assertIn('{3, "KOwner", "offset", 0x3u, false, false},', cpp)
        self.assertIn('    "second",\n};', cpp)

    def test_page_accessors_load_and_write_back_all_but_pending_copies(self):
        table = PAGES + """\
            speedT     double[]    0.0    first         KOwner.speed  -
            laterT     int         0      second        KLater.later  pending
            offsetT    double      0.0    first,second  KOwner.offset noreload
        """
        code, err, h, cpp = generate(table, pages=True)
        self.assertEqual(code, 0, err)
        self.assertEqual(h, "")
        self.assertIn('#include "owner/kowner.h"', cpp)
        self.assertIn("set_speedT(pagecopies::remember(loads().speedT, KOwner::ins()->speed()));", cpp)
        self.assertIn("[](const QList<double> &value) { KOwner::ins()->set_speed(value); }", cpp)
        self.assertIn("case 2:", cpp)  # the offset, third copy
        self.assertNotIn("later", cpp)  # pending: neither loaded nor saved, and no owner needed
        self.assertIn('if (owner && std::strcmp(owner, "KOwner") == 0)', cpp)
        code, err, h, cpp = generate(table)
        self.assertIn('{1, "KLater", "later", 0x2u, true, true},', cpp)
        self.assertIn("void loadPageCopy(int copy);", h)

    def test_stored_points_read_element_by_element(self):
        code, err, h, cpp = generate("""\
            @class KFacade
            corners  QPointF[4]  0,0  =  point  A  -
        """)
        self.assertEqual(code, 0, err)
        self.assertIn("settingsjson::readElements<QPointF>", cpp)
        self.assertIn('#include "settings/jsonconvert.h"', h)
        self.assertNotIn("pageCopies", h)

    def test_refusals_name_the_fault(self):
        cases = [
            ("a copy not named after its owner", PAGES + "speedX double 0.0 first KOwner.speed -\n",
             "must be named speedT"),
            ("an owner without a class", PAGES + "speedT double 0.0 first speed -\n", "is not Class.property"),
            ("a page nobody declared", PAGES + "speedT double 0.0 third KOwner.speed -\n", "page third is not in @pages"),
            ("a page without an owner", PAGES + "speedT double 0.0 first - -\n", "needs its pages and its owner"),
            ("a page named twice", PAGES + "speedT double 0.0 first,first KOwner.speed -\n", "a page named twice"),
            ("noreload outside the pages", PAGES + "speed double 0.0 - - noreload\n", "noreload applies"),
            ("pending outside the pages", PAGES + "speed double 0.0 - - pending\n", "pending applies"),
            ("an owner without its header", PAGES + "speedT double 0.0 first KOther.speed -\n",
             "no @owner for KOther"),
            ("a file check without a file", PAGES + "speedT double 1.0 first KOwner.speed positive\n",
             "needs JSON storage"),
            ("a key without its rule", "@class KFacade\n@columns name type default key flags\n", "come together"),
            ("a page column without @pages", "@class KFacade\n@columns name type default page owner\n",
             "@pages come together"),
            ("an unknown column", "@class KFacade\n@columns name type default colour\n", "unknown columns"),
            ("@read without a file", PAGES + "@read speedT\nspeedT double 0.0 first KOwner.speed -\n",
             "@read in a table without JSON"),
            ("a default that is no point", PAGES + "marks QPointF[] 1 - - -\n", "not enough values"),
            ("a line of the wrong width", PAGES + "speedT double 0.0 first KOwner.speed\n", "expected 6 fields"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                code, err, h, cpp = generate(text)
                self.assertEqual(code, 1)
                self.assertIn(message, err)
                self.assertEqual(h, "")


class ItemTables(unittest.TestCase):
    def test_a_painted_item_checks_its_values_and_notifies_on_its_own_thread(self):
        code, err, h, cpp = generate("""\
            @class KView
            @base QQuickPaintedItem
            @notify owner
            width    int     1280  =  whole   A  checked
            slope    float   5.0   =  number  -  -
            names    QString[]  "" =  text    -  -
        """, stem="kview")
        self.assertEqual(code, 0, err)
        self.assertIn("class KViewBase : public QQuickPaintedItem", h)
        self.assertIn("explicit KViewBase(QQuickItem *parent = nullptr);", h)
        self.assertIn("bool check_width(int value) const;", h)
        self.assertIn("std::atomic<float> m_slope{5.0};", h)
        self.assertIn("    if (!check_width(value))\n        return;\n", cpp)
        self.assertIn("settingsstore::notifyOnOwnThread(this, &KViewBase::namesChanged);", cpp)
        self.assertNotIn("emit ", cpp)

    def test_item_refusals(self):
        cases = [
            ("an unknown base", "@class KView\n@base QWidget\n", "bad base"),
            ("an unknown notification", "@class KView\n@notify later\n", "@notify takes"),
            ("a checked list", "@class KView\nnames double[2] 0.0 = number A checked\n", "checked applies"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                code, err, h, cpp = generate(text, stem="kview")
                self.assertEqual(code, 1)
                self.assertIn(message, err)


class Counters(unittest.TestCase):
    def test_a_counter_adds_in_one_atomic_step(self):
        code, err, h, cpp = generate("""\
            @class KCount
            runs   int   0  =  whole  A  counter
        """, stem="kcount")
        self.assertEqual(code, 0, err)
        self.assertIn("int add_runs(int delta);", h)
        self.assertIn("const int value = m_runs.fetch_add(delta) + delta;", cpp)

    def test_only_a_single_int_counts(self):
        for what, line in [("a double", "runs double 0 = number A counter"),
                           ("a list", "runs int[2] 0 = whole A counter")]:
            with self.subTest(what):
                code, err, h, cpp = generate("@class KCount\n" + line + "\n", stem="kcount")
                self.assertEqual(code, 1)
                self.assertIn("counter applies", err)


if __name__ == "__main__":
    unittest.main()
