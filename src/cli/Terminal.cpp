/*
 * Connects the command-line program to the operating system: it reads the arguments as UTF-8,
 * masks the password option in argument memory, sets binary standard output, prompts without echo,
 * and reads and replaces whole files. On Windows each path and argument passes through core's
 * UTF-16 codec, so callers always work in UTF-8. PromptWithoutEcho puts back the terminal mode it
 * changed once one line is read.
 */
#include "cli/Terminal.h"

#include "core/Error.h"
#include "core/FileReplace.h"
#include "core/TextCodec.h"

#include <cstdio>
#include <cstring>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace brivel::cli {

namespace {
bool IsPasswordOption(const char* arg) { return std::strcmp(arg, "--senha") == 0; }
// The value starts right after the eight characters of "--senha=".
bool IsPasswordAssignment(const char* arg) { return std::strncmp(arg, "--senha=", 8) == 0; }

#ifdef _WIN32
std::wstring Wide(const std::string& utf8)
{
    const std::u16string w = Utf8ToUtf16(utf8);
    return std::wstring(w.begin(), w.end());
}
std::string Utf8(const wchar_t* wide) { return Utf16ToUtf8(std::u16string(wide, wide + std::wcslen(wide))); }
#endif
} // namespace

std::vector<std::string> ArgumentsUtf8(int argc, char** argv)
{
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argv;
    int n = 0;
    // CommandLineToArgvW returns null on failure, and then the narrow argv below is used.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i)
            args.push_back(Utf8(wide[i]));
        LocalFree(wide);
        // The wide list is kept only when it has as many entries as argc; otherwise it is dropped
        // for the narrow argv.
        if (n == argc)
            return args;
        args.clear();
    }
#endif
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

void HidePasswordArgument(int argc, char** argv)
{
    // Starts at 1 so the program name is never touched; "--senha" as the last argument has no
    // value and is left alone.
    for (int i = 1; i < argc; ++i) {
        char* value = nullptr;
        if (IsPasswordOption(argv[i]) && i + 1 < argc)
            value = argv[i + 1];
        else if (IsPasswordAssignment(argv[i]))
            value = argv[i] + 8;
        // Overwrites in place with one asterisk per byte, so the argument keeps its length.
        if (value)
            std::memset(value, '*', std::strlen(value));
    }
}

void BinaryStandardOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
}

bool StandardInputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

std::string PromptWithoutEcho(const std::string& prompt)
{
    std::string line;
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when standard input is a pipe or file; then the mode is neither changed
    // nor restored.
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console)
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::cerr << prompt << std::flush;
    std::getline(std::cin, line);
    if (console)
        SetConsoleMode(in, mode);
#else
    termios old {};
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSANOW: input already typed (a password pasted early) is kept.
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // The prompt comes once echo is off, so nothing typed after it is shown.
    std::cerr << prompt << std::flush;
    std::getline(std::cin, line);
    if (tty)
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
#endif
    // The Enter key was not echoed, so this newline moves the terminal past the prompt.
    std::cerr << "\n" << std::flush;
    // Drops a carriage return left by CR LF input, such as piped Windows text.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
#ifdef _WIN32
    FILE* f = _wfopen(Wide(path).c_str(), L"rb");
#else
    FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    // Appends to `bytes` without clearing it; after a read error the bytes read so far stay there
    // and false is returned.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    // ReplaceFileSafely reports success with an empty reason.
    if (const std::string reason = ReplaceFileSafely(path, bytes, NewFileAccess::Everyone); !reason.empty())
        throw Error("Não foi possível gravar o arquivo " + path + ": " + reason);
}

} // namespace brivel::cli
