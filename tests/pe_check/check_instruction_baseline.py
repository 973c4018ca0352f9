#!/usr/bin/env python3
"""Checks that a built filter module runs on an i586 (Pentium, K6) processor.

    check_instruction_baseline.py OBJDUMP MODULE

The whole image is disassembled (OBJDUMP -d -C) and every instruction above
the i586 baseline (CMOV, FCMOV, FCOMI, the multi-byte NOP, MMX, 3DNow!, SSE
and later) is reported with the function that holds it. Such instructions
may appear only in the guarded functions named below, which the processor
probe lets run only where they exist, and in the pieces of the static
runtime listed in RUNTIME_FUNCTIONS (see docs/decisions.md). Every finding is
printed; the exit status is 1 if any check failed.
"""
import collections
import re
import sys

from check_module_pe import report_outcome, run

# ---- What may hold instructions above the baseline ----------------------
#
# Guarded functions: the processor probe chooses them only on a processor
# that has their instructions, so they are named after that instruction
# set. A function is guarded when its own name (without namespace,
# parameters or compiler clone suffix) ends in one of these suffixes, or is
# one of the exact names. This is the only place that says so: a new vector
# kernel named ...Sse2, ...Ssse3 or ...Avx2 passes without a change here.
# An instruction that is safe only after its own feature check (XGETBV after
# CPUID's OSXSAVE bit, say) belongs in such a function too.
GUARDED_SUFFIXES = ("Mmx", "Streaming", "Sse", "Sse2", "Ssse3", "Avx2")
# EndMmx executes EMMS or FEMMS, each only when the probe found it.
GUARDED_EXACT_NAMES = {"EndMmx"}

# Static runtime pieces (mingw-w64's CRT, built for i686) that carry such
# instructions and cannot be replaced by ordinary means, with exactly what
# they carry. Both are reached only through mark_section_writable, which
# _pei386_runtime_relocator calls once per runtime pseudo-relocation; the
# module must have none (checked below), so neither ever runs.
RUNTIME_FUNCTIONS = {
    "mark_section_writable": {"cmove": 1},  # pseudo-reloc.c
    "_GetPEImageBase": {"cmove": 1},  # pesect.c
}
RUNTIME_NEEDS_NO_PSEUDO_RELOCATIONS = True

# ---- The i586 baseline ---------------------------------------------------
#
# The Pentium has CPUID, RDTSC, CMPXCHG8B, RDMSR and WRMSR; everything the
# P6, MMX and later brought is above it. Two encodings are left alone: UD2
# is there to fault, and its opcode faults on every processor; TZCNT is
# REP BSF, which a processor without BMI executes as BSF, and the compiler
# emits it for ordinary code only where the operand is known to be nonzero,
# where both give the same count (LZCNT, REP BSR, differs from BSR and is
# reported).
ABOVE_BASELINE_MNEMONICS = {
    "fcomi", "fcomip", "fucomi", "fucomip",  # P6 floating-point compares
    "nopw", "nopl",  # the multi-byte NOP 0F 1F (P6)
    "endbr32", "endbr64",  # hint NOPs 0F 1E (P6)
    "rdpmc", "sysenter", "sysexit", "syscall", "sysret",
    "emms", "femms",  # MMX and 3DNow! state
    "sfence", "lfence", "mfence", "clflush", "clflushopt", "movnti",
    "prefetch", "prefetchw", "prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2",
    "ldmxcsr", "stmxcsr", "fxsave", "fxrstor", "xsave", "xrstor", "xgetbv",
    "popcnt", "lzcnt", "movbe", "crc32", "rdrand", "rdseed", "rdtscp",
    "andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "pdep", "pext",
    "rorx", "sarx", "shlx", "shrx", "adcx", "adox",
}
ABOVE_BASELINE_PREFIXES = ("cmov", "fcmov")
# MMX, SSE and AVX registers in an operand.
VECTOR_REGISTER = re.compile(r"%(?:mm\d|[xyz]mm\d+|k[0-7]\b)")

FUNCTION_LINE = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION_LINE = re.compile(r"^\s*[0-9a-f]+:\t(?:[0-9a-f]{2} )+\s*\t(\S+)\s*(.*)$")
PREFIXES = {"lock", "rep", "repz", "repe", "repnz", "repne", "data16", "addr16", "cs", "ds", "es", "ss", "fs", "gs"}


def function_name(symbol):
    """The function's own name: no namespace, parameters or clone suffix."""
    name = re.sub(r" \[clone [^\]]*\]", "", symbol)
    name = name.replace("(anonymous namespace)::", "")
    name = name.split("(", 1)[0]
    name = re.sub(r"@\d+$", "", name)  # stdcall decoration
    return name.rsplit("::", 1)[-1]


def is_guarded(symbol):
    name = function_name(symbol)
    return name in GUARDED_EXACT_NAMES or name.endswith(GUARDED_SUFFIXES)


def above_baseline(mnemonic, operands):
    """The mnemonic to report if the instruction is above i586, else None."""
    base = mnemonic
    if base.startswith(ABOVE_BASELINE_PREFIXES) or base in ABOVE_BASELINE_MNEMONICS:
        return base
    if VECTOR_REGISTER.search(operands):
        return base
    return None


def findings_by_function(listing):
    """{symbol: Counter(mnemonic)} for every instruction above the baseline."""
    found = collections.defaultdict(collections.Counter)
    symbol = "<no symbol>"
    for line in listing.splitlines():
        match = FUNCTION_LINE.match(line)
        if match:
            symbol = match.group(1)
            continue
        match = INSTRUCTION_LINE.match(line)
        if not match:
            continue
        mnemonic, operands = match.group(1), match.group(2)
        # Prefixes are shown as words of their own: take the instruction.
        while mnemonic in PREFIXES and operands:
            parts = operands.split(None, 1)
            mnemonic, operands = parts[0], parts[1] if len(parts) > 1 else ""
        reported = above_baseline(mnemonic, operands)
        if reported:
            found[symbol][reported] += 1
    return found


def has_no_pseudo_relocations(symbol_table):
    """Whether the runtime pseudo-relocation list is empty."""
    values = {name: value for value, name in
              re.findall(r"0x([0-9a-f]+) _{1,2}(RUNTIME_PSEUDO_RELOC_LIST(?:_END)?__)$", symbol_table, re.M)}
    start = values.get("RUNTIME_PSEUDO_RELOC_LIST__")
    end = values.get("RUNTIME_PSEUDO_RELOC_LIST_END__")
    return start is not None and start == end


def check(listing, symbol_table):
    """(report lines, problems) for a disassembly and a symbol table."""
    found = findings_by_function(listing)
    report, problems = [], []
    runtime_seen = {}
    for symbol in sorted(found):
        counts = dict(found[symbol])
        text = ", ".join("%s x%d" % (m, n) for m, n in sorted(counts.items()))
        if is_guarded(symbol):
            report.append("guarded:  %s: %s" % (symbol, text))
        elif symbol in RUNTIME_FUNCTIONS:
            runtime_seen[symbol] = counts
            report.append("runtime:  %s: %s" % (symbol, text))
            if counts != RUNTIME_FUNCTIONS[symbol]:
                problems.append("%s carries %s, listed as %s" % (symbol, counts, RUNTIME_FUNCTIONS[symbol]))
        else:
            problems.append("%s: %s above the i586 baseline outside a guarded function" % (symbol, text))
    for symbol in sorted(set(RUNTIME_FUNCTIONS) - set(runtime_seen)):
        problems.append("%s is listed as runtime code above the baseline but carries none: "
                        "update the list here and in docs/decisions.md" % symbol)
    if runtime_seen and RUNTIME_NEEDS_NO_PSEUDO_RELOCATIONS and not has_no_pseudo_relocations(symbol_table):
        problems.append("the module has runtime pseudo-relocations, so mark_section_writable runs at load")
    return report, problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    objdump, module = argv[1:]
    report, problems = check(run(objdump, "-d", "-C", module), run(objdump, "-t", module))
    print("module:   %s" % module)
    for line in report:
        print(line)
    return report_outcome("i586 baseline check", problems)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
