#!/usr/bin/env python3
"""Checks that a built filter module is what the engine expects to load.

    check_module_pe.py OBJDUMP WINDRES MODULE

The module must be a 32-bit (PE32, i386) DLL that exports exactly the four
filter entry points under their plain names, imports nothing but Windows
system DLLs (the compiler's runtime is linked in statically), and carries
the version strings the engine's module list shows. Every finding is
printed; the exit status is 1 if any check failed.
"""
import re
import subprocess
import sys

EXPECTED_EXPORTS = {"CreateFilter", "DeleteFilter", "FilterFunc", "Hook_DrawDC"}

# DLLs that every Windows installation has. The compiler's own runtime
# DLLs (libgcc_s_*, libstdc++-*, libwinpthread-*) must never appear.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll",
               "advapi32.dll", "msvcrt.dll", "ntdll.dll"}

EXPECTED_VERSION_STRINGS = {
    "FileDescription": "Vandrel External Filter",
    "ProductName": "Windows 98/Me/2000/XP Vandrel External Filter",
    "FileVersion": "1.02",
    "ProductVersion": "1.02",
}


def run(*command):
    result = subprocess.run(command, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command),
                                                   result.returncode,
                                                   result.stderr.strip()))
    return result.stdout


def report_outcome(check_name, problems):
    """Prints every problem and the check's result; the exit status."""
    for problem in problems:
        print("FAIL: " + problem)
    print("%s: %s" % (check_name, "failed" if problems else "passed"))
    return 1 if problems else 0


def header_problems(dump):
    problems = []
    if not re.search(r"file format pei-i386\b", dump):
        problems.append("not a PE file for i386 (objdump format line missing)")
    if not re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M):
        problems.append("optional header is not PE32")
    characteristics = re.search(r"^Characteristics 0x[0-9a-fA-F]+\n((?:\t.*\n)+)",
                                dump, re.M)
    if not characteristics or not re.search(r"^\tDLL$", characteristics.group(1), re.M):
        problems.append("the DLL flag is not set in the file characteristics")
    return problems


def exported_names(dump):
    """Names in the export name table, and the size of the address table."""
    table = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)*)", dump, re.M)
    names = re.findall(r"^\t\[\s*\d+\] (\S+)$", table.group(1), re.M) if table else []
    addresses = re.search(r"^\tExport Address Table\s+([0-9a-fA-F]+)$", dump, re.M)
    address_count = int(addresses.group(1), 16) if addresses else 0
    module_name = re.search(r"^Name\s+[0-9a-fA-F]+ (\S+)$", dump, re.M)
    return names, address_count, module_name.group(1) if module_name else None


def export_problems(dump):
    names, address_count, module_name = exported_names(dump)
    problems = []
    if sorted(names) != sorted(EXPECTED_EXPORTS):
        missing = EXPECTED_EXPORTS - set(names)
        extra = sorted(set(names) - EXPECTED_EXPORTS)
        problems.append("exports are %s (missing %s, unexpected %s)"
                        % (sorted(names), sorted(missing), extra))
    if address_count != len(EXPECTED_EXPORTS):
        problems.append("export address table has %d entries, expected %d "
                        "(ordinal-only exports?)" % (address_count, len(EXPECTED_EXPORTS)))
    if module_name != "revi.vov":
        problems.append("export directory names the module %r, expected 'revi.vov'"
                        % module_name)
    return problems


def import_problems(dump):
    imported = re.findall(r"^\tDLL Name: (\S+)$", dump, re.M)
    problems = []
    if not imported:
        problems.append("no import table found")
    for dll in imported:
        if dll.lower() not in SYSTEM_DLLS:
            problems.append("imports %s, which is not a Windows system DLL" % dll)
    return problems, imported


def version_problems(resource_script):
    found = dict(re.findall(r'^\s*VALUE "(\w+)", "((?:[^"\\]|\\.)*)"\s*$',
                            resource_script, re.M))
    problems = []
    if "VERSIONINFO" not in resource_script:
        problems.append("no version resource")
    for key, expected in EXPECTED_VERSION_STRINGS.items():
        if found.get(key) != expected:
            problems.append("version string %s is %r, expected %r"
                            % (key, found.get(key), expected))
    return problems, found


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    objdump, windres, module = argv[1:]
    dump = run(objdump, "-p", module)
    try:
        resources = run(windres, "-i", module, "-O", "rc")
    except RuntimeError as error:  # e.g. no resource section at all
        resources = ""
        print("windres: %s" % error)

    problems = header_problems(dump) + export_problems(dump)
    imports, imported = import_problems(dump)
    versions, strings = version_problems(resources)
    problems += imports + versions

    names, _, _ = exported_names(dump)
    print("module:   %s" % module)
    print("exports:  %s" % ", ".join(sorted(names)))
    print("imports:  %s" % ", ".join(imported))
    for key in EXPECTED_VERSION_STRINGS:
        print("%-16s %s" % (key + ":", strings.get(key)))
    return report_outcome("module check", problems)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
