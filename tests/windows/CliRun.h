#pragma once
// setupbriveldb-cli.exe, from the tests' folder, run as a process.
#include "WinSupport.h"

#include <string>
#include <windows.h>

namespace wintest {

struct CliRun {
    DWORD code = 0xFFFFFFFF;
    std::string out, err;
};

// Runs it with `arguments` and waits up to two minutes; its standard output and
// error go to files of their own in `dir`.
CliRun RunCli(const std::wstring& arguments, const TempFolder& dir);

} // namespace wintest
