#!/usr/bin/env python3
"""The instruction scan of check_instruction_baseline.py on small listings
in objdump's format: what counts as above i586, what counts as guarded,
and when the listed runtime pieces pass."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_instruction_baseline as scan  # noqa: E402

EMPTY_RELOCATIONS = (
    "[1](sec  3)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x000005c4 __RUNTIME_PSEUDO_RELOC_LIST__\n"
    "[2](sec  3)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x000005c4 __RUNTIME_PSEUDO_RELOC_LIST_END__\n")
SOME_RELOCATIONS = EMPTY_RELOCATIONS.replace("5c4 __RUNTIME_PSEUDO_RELOC_LIST_END", "5d0 __RUNTIME_PSEUDO_RELOC_LIST_END")


def listing(functions):
    """An objdump -d listing: [(symbol, [(bytes, mnemonic and operands)])]."""
    lines, address = [], 0x1000
    for symbol, instructions in functions:
        lines += ["", "%08x <%s>:" % (address, symbol)]
        for code, text in instructions:
            lines.append("%8x:\t%s \t%s" % (address, code, text))
            address += len(code.split())
    return "\n".join(lines) + "\n"


class Baseline(unittest.TestCase):
    def test_instructions_above_and_at_the_baseline(self):
        cases = [
            ("0f 4c f8", "cmovl  %eax,%edi", "cmovl"),
            ("da c1", "fcmovb %st(1),%st", "fcmovb"),
            ("df f1", "fcomip %st(1),%st", "fcomip"),
            ("66 0f 1f 44 00 00", "nopw   0x0(%eax,%eax,1)", "nopw"),
            ("0f 6f 00", "movq   (%eax),%mm0", "movq"),
            ("0f 0e", "femms", "femms"),
            ("0f ae f8", "sfence", "sfence"),
            ("66 0f 6f c1", "movdqa %xmm1,%xmm0", "movdqa"),
            ("f3 0f bd c8", "lzcnt  %eax,%ecx", "lzcnt"),
            ("0f 01 d0", "xgetbv", "xgetbv"),
            ("f0 0f c7 0e", "lock cmpxchg8b (%esi)", None),
            ("0f a2", "cpuid", None),
            ("0f 31", "rdtsc", None),
            ("0f 0b", "ud2", None),
            ("f3 0f bc c8", "tzcnt  %eax,%ecx", None),
            ("8d b4 26 00 00 00 00", "lea    0x0(%esi,%eiz,1),%esi", None),
            ("f3 ab", "rep stos %eax,%es:(%edi)", None),
            ("8b 45 08", "mov    0x8(%ebp),%eax", None),
        ]
        for code, text, reported in cases:
            with self.subTest(text):
                found = scan.findings_by_function(listing([("f()", [(code, text)])]))
                self.assertEqual(dict(found.get("f()", {})), {reported: 1} if reported else {})

    def test_guarded_names(self):
        cases = [
            ("(anonymous namespace)::WordRowsMmx(unsigned char*, int) [clone .constprop.0]", True),
            ("CopyRowsStreaming(unsigned char*, int)", True),
            ("BlendSpanSse2(unsigned char*)", True),
            ("snow::BlendSpanSsse3(unsigned char*)", True),
            ("BlendSpanAvx2(unsigned char*) [clone .part.0]", True),
            ("EndMmx()", True),
            ("RowCopierRunsHere(void (*)(unsigned char*, int, int, int, int, unsigned char const*, int, int, int, int))",
             False),
            ("ChooseMmxRelease(FilterState const&)", False),
            ("DrawFlake(int, int, int, int, int, int, int, int, int, int, int)", False),
            ("_CRT_INIT@12", False),
        ]
        for symbol, guarded in cases:
            with self.subTest(symbol):
                self.assertEqual(scan.is_guarded(symbol), guarded)


class Check(unittest.TestCase):
    RUNTIME = [("mark_section_writable", [("0f 44 c2", "cmove  %edx,%eax")]),
               ("_GetPEImageBase", [("0f 44 c2", "cmove  %edx,%eax")])]

    def test_guarded_kernels_and_listed_runtime_pass(self):
        dump = listing(self.RUNTIME + [("BlendSpanSse2(unsigned char*)", [("66 0f 6f c1", "movdqa %xmm1,%xmm0")]),
                                       ("DrawFlake(int)", [("8b 45 08", "mov    0x8(%ebp),%eax")])])
        report, problems = scan.check(dump, EMPTY_RELOCATIONS)
        self.assertEqual(problems, [])
        self.assertEqual(len(report), 3)

    def test_ordinary_function_with_cmov_fails(self):
        dump = listing(self.RUNTIME + [("DrawFlake(int)", [("0f 4c f8", "cmovl  %eax,%edi")])])
        _, problems = scan.check(dump, EMPTY_RELOCATIONS)
        self.assertEqual(len(problems), 1)
        self.assertIn("DrawFlake(int): cmovl x1", problems[0])

    def test_runtime_list_must_stay_exact(self):
        more = [("mark_section_writable", [("0f 44 c2", "cmove  %edx,%eax"), ("0f 45 c2", "cmovne %edx,%eax")])]
        for functions, expected in [(more + self.RUNTIME[1:], "mark_section_writable carries"),
                                    (self.RUNTIME[:1], "_GetPEImageBase is listed")]:
            with self.subTest(expected):
                _, problems = scan.check(listing(functions), EMPTY_RELOCATIONS)
                self.assertEqual(len(problems), 1)
                self.assertIn(expected, problems[0])

    def test_runtime_pieces_fail_once_pseudo_relocations_make_them_run(self):
        _, problems = scan.check(listing(self.RUNTIME), SOME_RELOCATIONS)
        self.assertEqual(len(problems), 1)
        self.assertIn("pseudo-relocations", problems[0])


if __name__ == "__main__":
    unittest.main()
