#!/usr/bin/env python3
"""Checks the built kanvo.scr as Windows will read it, from the file's own bytes:
a 64-bit GUI program, Terminal Server aware, relocatable, no time stamp; only the
system's own DLLs imported; the icon, the screen saver's name (string 1), the
version record with its strings, and the application manifest with per-monitor
v2 DPI awareness and its system-aware fallback, long paths, the supported
systems, common controls 6 and asInvoker.  With --no-path FOLDER (repeatable),
also that FOLDER occurs nowhere in the file (neither in UTF-8 nor in UTF-16).

    tests/windows/pe_check.py KANVO_SCR VERSION [--no-path FOLDER]...

Prints every failed check and exits 1 if there is any."""

import struct
import sys
import xml.etree.ElementTree as ET

# DLLs that every Windows from 7 on has in its system folder.  Anything else
# (libstdc++-6.dll, libwinpthread-1.dll, SDL2.dll, ucrtbase.dll on Windows 7)
# would have to travel with the .scr, which is installed as a single file.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "dwmapi.dll", "gdi32.dll", "imm32.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "winmm.dll",
}
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
DLL_FLAGS = {
    0x0020: "HIGH_ENTROPY_VA",
    0x0040: "DYNAMIC_BASE",
    0x0100: "NX_COMPAT",
    0x8000: "TERMINAL_SERVER_AWARE",
}
RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 14, 16, 24

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


class BadImage(Exception):
    pass


class Image:
    """The parts of a PE32+ file the checks read."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise BadImage("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadImage("no PE signature")
        self.machine, sections, self.timestamp = struct.unpack_from("<HHI", data, pe + 4)
        optional_size = self.u16(pe + 20)
        optional = pe + 24
        self.magic = self.u16(optional)
        if self.magic != 0x20B:
            raise BadImage("not a PE32+ (64-bit) image")
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = optional + 112
        count = self.u32(optional + 108)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            at = table + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, rva, max(virtual_size, raw_size), raw))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise BadImage("address 0x%x is in no section" % rva)

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii", "replace")

    def imports(self):
        rva, _ = self.directories[1]
        names = []
        if rva == 0:
            return names
        at = self.offset(rva)
        while True:
            lookup, _, _, name, thunk = struct.unpack_from("<IIIII", self.data, at)
            if lookup == 0 and name == 0 and thunk == 0:
                return names
            names.append(self.c_string(name))
            at += 20

    def resources(self):
        """{(type, name): bytes} of the first language of every resource; names
        are numbers, or strings where the resource is named."""
        rva, _ = self.directories[2]
        found = {}
        if rva == 0:
            return found
        base = self.offset(rva)

        def entries(table):
            named, numbered = struct.unpack_from("<HH", self.data, table + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, table + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = self.u16(at)
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, names in entries(base):
            for name, languages in entries(base + (names & 0x7FFFFFFF)):
                for _, leaf in entries(base + (languages & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(data_rva)
                    found[(kind, name)] = self.data[at:at + size]
                    break
        return found


def version_blocks(data, at=0):
    """A VS_VERSIONINFO tree: (key, value, children) of the block at `at`."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_at:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    if kind == 1:
        value = data[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        value_end = value_at + 2 * value_length
    else:
        value = data[value_at:value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = (value_end + 3) & ~3
    while child < end:
        block = version_blocks(data, child)
        children.append(block)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, children


def version_strings(data):
    key, fixed, children = version_blocks(data)
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, values in tables:
                for name, value, _ in values:
                    strings[name] = value
    file_version = None
    if len(fixed) >= 16 and struct.unpack_from("<I", fixed, 0)[0] == 0xFEEF04BD:
        ms, ls = struct.unpack_from("<II", fixed, 8)
        file_version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return key, file_version, strings


def string_table_entry(resources, number):
    block = resources.get((RT_STRING, number // 16 + 1))
    if block is None:
        return None
    at = 0
    for index in range(16):
        length = struct.unpack_from("<H", block, at)[0]
        text = block[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        if index == number % 16:
            return text
        at += 2 + 2 * length
    return None


def check_manifest(text, failures):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        failures.append("the manifest is not well-formed XML: %s" % error)
        return
    if root.tag != ASM_V1 + "assembly":
        failures.append("the manifest's root is %s, not an asm.v1 assembly" % root.tag)
        return
    settings = root.find("%sapplication/%swindowsSettings" % (ASM_V3, ASM_V3))
    if settings is None:
        failures.append("the manifest has no application/windowsSettings")
        settings = ET.Element("none")
    awareness = settings.findtext(WS2016 + "dpiAwareness", "").replace(" ", "").split(",")
    if awareness[:1] != ["PerMonitorV2"]:
        failures.append("dpiAwareness is %r, not PerMonitorV2 first" % ",".join(awareness))
    if settings.findtext(WS2005 + "dpiAware", "").strip().lower() != "true":
        failures.append("dpiAware (the system-aware fallback before Windows 10) is not true")
    if settings.findtext(WS2016 + "longPathAware", "").strip().lower() != "true":
        failures.append("longPathAware is not true")
    ids = {element.get("Id", "").lower() for element in root.iter(COMPAT + "supportedOS")}
    for guid, system in SUPPORTED_OS.items():
        if guid not in ids:
            failures.append("supportedOS lacks %s %s" % (system, guid))
    controls = [identity for identity in root.iter(ASM_V1 + "assemblyIdentity")
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if not controls or not controls[0].get("version", "").startswith("6."):
        failures.append("no dependency on common controls 6")
    levels = [element.get("level") for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        failures.append("requestedExecutionLevel is %s, not asInvoker" % (levels or "missing"))


def check(path, version, forbidden):
    failures = []
    with open(path, "rb") as file:
        data = file.read()
    image = Image(data)
    if image.machine != 0x8664:
        failures.append("machine 0x%04x, not x86-64" % image.machine)
    if image.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI:
        failures.append("subsystem %d, not the Windows GUI (2): a console would open" % image.subsystem)
    if image.timestamp != 0:
        failures.append("the header's time stamp is 0x%08x, not 0: two builds of one commit differ" % image.timestamp)
    for flag, name in DLL_FLAGS.items():
        if not image.dll_characteristics & flag:
            failures.append("DllCharacteristics 0x%04x lacks %s" % (image.dll_characteristics, name))

    dlls = image.imports()
    if "kernel32.dll" not in [dll.lower() for dll in dlls]:
        failures.append("imports read as %s: no KERNEL32.dll" % dlls)
    for dll in dlls:
        if dll.lower() not in SYSTEM_DLLS:
            failures.append("imports %s, which is not a system DLL" % dll)

    resources = image.resources()
    group = resources.get((RT_GROUP_ICON, 1))
    if group is None:
        failures.append("no icon (RT_GROUP_ICON 1)")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        sizes = set()
        for i in range(count):
            width, _, _, _, _, _, _, icon = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            sizes.add(width or 256)
            if (RT_ICON, icon) not in resources:
                failures.append("the icon group names image %d, which is missing" % icon)
        for size in (16, 32, 48, 256):
            if size not in sizes:
                failures.append("the icon has no %d x %d image (it has %s)" % (size, size, sorted(sizes)))

    name = string_table_entry(resources, 1)
    if name != "Kanvo":
        failures.append("string 1, the name the display settings list, is %r, not 'Kanvo'" % name)

    info = resources.get((RT_VERSION, 1))
    if info is None:
        failures.append("no version record (RT_VERSION 1)")
    else:
        key, file_version, strings = version_strings(info)
        numbers = tuple(int(part) for part in version.split("."))
        if key != "VS_VERSION_INFO" or file_version is None:
            failures.append("the version record does not read as VS_VERSION_INFO")
        elif file_version[:len(numbers)] != numbers:
            failures.append("FILEVERSION %s, not %s" % (".".join(map(str, file_version)), version))
        wanted = {
            "CompanyName": None, "FileDescription": None, "LegalCopyright": None,
            "FileVersion": version, "ProductVersion": version,
            "OriginalFilename": "kanvo.scr", "ProductName": "Kanvo",
        }
        for field, value in wanted.items():
            if not strings.get(field):
                failures.append("the version record has no %s" % field)
            elif value is not None and strings[field] != value:
                failures.append("%s is %r, not %r" % (field, strings[field], value))
        copyright_text = strings.get("LegalCopyright", "")
        if copyright_text and not ("©" in copyright_text and "Kanvo" in copyright_text):
            failures.append("LegalCopyright %r lacks the © sign or the holder" % copyright_text)

    manifest = resources.get((RT_MANIFEST, 1))
    if manifest is None:
        failures.append("no application manifest (RT_MANIFEST 1): Windows would stretch the saver, blurred")
    else:
        check_manifest(manifest, failures)

    for folder in forbidden:
        folder = folder.rstrip("/")
        for encoding in ("utf-8", "utf-16-le"):
            if folder.encode(encoding) in data:
                failures.append("the build folder %s is in the file (%s)" % (folder, encoding))
    return failures


def main(arguments):
    forbidden = []
    positional = []
    while arguments:
        argument = arguments.pop(0)
        if argument == "--no-path" and arguments:
            forbidden.append(arguments.pop(0))
        else:
            positional.append(argument)
    if len(positional) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, version = positional
    try:
        failures = check(path, version, forbidden)
    except (BadImage, struct.error, ValueError, OSError) as error:
        failures = ["%s cannot be read as a PE image: %s" % (path, error)]
    for failure in failures:
        print("pe check: %s: %s" % (path, failure), file=sys.stderr)
    if failures:
        return 1
    print("pe check: %s: GUI, Terminal Server aware, system DLLs only, icon, version %s, manifest" % (path, version))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
