#pragma once
// Reading a regedit export ("Windows Registry Editor Version 5.00" text) into keys and values.
// Only HKEY_LOCAL_MACHINE sections are taken. Value lines: "Name"="text" (escapes \\ and \"),
// "Name"=dword:0000000a, "Name"=hex:01,02 and "Name"=hex(N):.. (raw bytes of type N); @ names the
// default value. Blank lines and ; comments are skipped; a line ending in \ continues on the next.
// The bytes may be UTF-8 (with or without BOM) or UTF-16LE with BOM.

#include "platform/WindowsTypes.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct RegistryExportValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;  // as Windows stores it: text is UTF-16LE with its terminating zero
};

struct RegistryExportKey {
    std::wstring path;  // below HKEY_LOCAL_MACHINE, components joined by '\'
    std::vector<RegistryExportValue> values;
};

struct RegistryExportProblem {
    int line = 0;  // 1-based
    std::string reason;
};

struct RegistryExport {
    std::vector<RegistryExportKey> keys;
    std::vector<RegistryExportProblem> problems;  // lines that were skipped, in file order
};

RegistryExport ParseRegistryExport(std::string_view fileBytes);

// Reads and parses a file; every skipped line, or a file that cannot be read, is reported once on `problems`.
RegistryExport ReadRegistryExportFile(const std::string& path, std::ostream& problems);

}  // namespace Platform
