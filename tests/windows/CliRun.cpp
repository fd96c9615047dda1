#include "CliRun.h"

#include "Check.h"

namespace wintest {

// Standard output and error go to files: nothing can block on a full pipe. Each run
// has files of its own: Wine may close an ended child's copies of the handles a
// little after the process counts as ended.
CliRun RunCli(const std::wstring& arguments, const TempFolder& dir)
{
    static int runs = 0;
    ++runs;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = dir.file("out" + std::to_string(runs) + ".txt"),
                      errPath = dir.file("err" + std::to_string(runs) + ".txt");
    auto create = [&](const std::string& path) {
        HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw Failure("cannot create " + path);
        return h;
    };
    HANDLE out = create(outPath), err = create(errPath);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = L"\"" + W(ProgramFolder()) + L"setupbriveldb-cli.exe\" " + arguments;
    PROCESS_INFORMATION pi{};
    CliRun r;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &r.code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    r.out = ReadBytes(outPath);
    r.err = ReadBytes(errPath);
    return r;
}

} // namespace wintest
