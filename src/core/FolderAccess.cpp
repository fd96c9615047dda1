/*
 * Checks, without changing an existing configApi.ini, whether the folder accepts the writer's way
 * of saving it. It first creates and removes a probe file with a name no other call uses, which is
 * what the writer's temporary file needs. It then checks any existing configApi.ini for the
 * read-only mark or missing write rights. Reason turns a system error code into Portuguese text
 * that ends with the code. The Windows and POSIX branches follow the same steps with their own
 * calls.
 */
#include "core/FolderAccess.h"

#include "core/AppPaths.h"
#include "core/ConfigApiIni.h"
#include "core/TextCodec.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brivel {

namespace {

// Shared by every call and thread in the process. With the process id in the name, each probe name
// differs from those of other calls and other processes.
std::atomic<unsigned> probeCounter{0};

#ifdef _WIN32
// wchar_t is 16 bits on Windows, so the UTF-16 units copy over one for one for the W functions.
std::wstring Wide(const std::string& utf8)
{
    const std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string Reason(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return "acesso negado (código 5)";
    case ERROR_WRITE_PROTECT:
        return "a unidade está protegida contra gravação (código 19)";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "a pasta não existe (código " + std::to_string(code) + ")";
    case ERROR_DISK_FULL:
        return "não há espaço no disco (código 112)";
    default:
        break;
    }
    // FormatMessageW allocates the text itself, and LocalFree must release it. A code without a
    // system message leaves text null, and the reason becomes "erro".
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text ? Utf16ToUtf8(std::u16string(reinterpret_cast<char16_t*>(text))) : std::string();
    if (text)
        LocalFree(text);
    // Trailing line breaks, blanks and a final period are stripped so the code follows the
    // sentence. For example, "Some message.\r\n" with code 87 becomes "Some message (código 87)".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    return (reason.empty() ? "erro" : reason) + " (código " + std::to_string(code) + ")";
}

std::string Problem(const std::string& folder)
{
    // A file of our own, created and removed: what the writer's temporary file needs.
    const std::wstring base = Wide(ConfigApiIniPath(WithTrailingSeparator(folder)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring probe = base + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(probeCounter++) + L".probe";
        // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, and the loop then tries
        // the next counter value. Any other failure is the folder's problem.
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_EXISTS)
                continue;
            return Reason(e);
        }
        CloseHandle(h);
        DeleteFileW(probe.c_str());
        break;
    }
    // An existing file: opened for writing and closed unchanged.
    const DWORD attrs = GetFileAttributesW(base.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return {};
    // Checked before the open, which would only report access denied for a read-only file.
    if (attrs & FILE_ATTRIBUTE_READONLY)
        return "o arquivo configApi.ini existente é somente leitura";
    // OPEN_EXISTING with write access tests rights and sharing locks without truncating. Closing
    // at once leaves the content and size as they were.
    HANDLE h = CreateFileW(base.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "o arquivo configApi.ini existente não pode ser alterado: " + Reason(GetLastError());
    CloseHandle(h);
    return {};
}
#else
std::string Reason(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return std::string("permissão negada (") + (code == EACCES ? "EACCES" : "EPERM") + ")";
    case EROFS:
        return "o sistema de arquivos é somente leitura (EROFS)";
    case ENOENT:
    case ENOTDIR:
        return "a pasta não existe (" + std::string(code == ENOENT ? "ENOENT" : "ENOTDIR") + ")";
    case ENOSPC:
    case EDQUOT:
        return "não há espaço no disco (" + std::string(code == ENOSPC ? "ENOSPC" : "EDQUOT") + ")";
    default:
        return std::string(std::strerror(code)) + " (errno " + std::to_string(code) + ")";
    }
}

std::string Problem(const std::string& folder)
{
    // A file of our own, created and removed: what the writer's temporary file needs.
    const std::string base = ConfigApiIniPath(WithTrailingSeparator(folder));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe =
            base + "." + std::to_string(::getpid()) + "-" + std::to_string(probeCounter++) + ".probe";
        // O_EXCL makes a taken name fail with EEXIST instead of opening someone else's file.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Reason(errno);
        }
        ::close(fd);
        ::unlink(probe.c_str());
        break;
    }
    // An existing file: the writer refuses to replace one without write permission,
    // root included (as Windows refuses a read-only file).
    struct stat st {};
    // stat follows a symbolic link, so the file checked is the one the writer would replace. A
    // missing file gives no problem.
    if (::stat(base.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return "configApi.ini não é um arquivo";
    // 0222 covers the write bits of owner, group and others. With none set, the file is refused
    // even for root, whom access() would let through.
    if ((st.st_mode & 0222) == 0)
        return "o arquivo configApi.ini existente é somente leitura";
    // access() checks the real user and group ids against the file's mode.
    if (::access(base.c_str(), W_OK) != 0)
        return "o arquivo configApi.ini existente não pode ser alterado: " + Reason(errno);
    return {};
}
#endif

} // namespace

std::string ConfigFolderWriteProblem(const std::string& folder) { return Problem(folder); }

bool ConfigFileMarkedReadOnly(const std::string& folder)
{
#ifdef _WIN32
    const DWORD attrs = GetFileAttributesW(Wide(ConfigApiIniPath(WithTrailingSeparator(folder))).c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY);
#else
    (void)folder;
    // Elsewhere no attribute stands above account rights, so the answer is always false.
    return false;
#endif
}

} // namespace brivel
