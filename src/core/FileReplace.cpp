#include "core/FileReplace.h"

#include "core/TextCodec.h"

#include <algorithm>
#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brivel {

#ifdef _WIN32
static std::wstring Wide(const std::string& utf8)
{
    const std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

// The system's own text for an error code, in the system's language.
static std::string SystemReason(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text ? Utf16ToUtf8(std::u16string(reinterpret_cast<char16_t*>(text)))
                              : "erro " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// Empty on success, else why it failed; a missing file is no error.
std::string ReadFileBytes(const std::string& path, std::string& bytes, bool& exists)
{
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        exists = false;
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? std::string() : SystemReason(e);
    }
    exists = true;
    std::string reason;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            reason = SystemReason(GetLastError());
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    CloseHandle(h);
    return reason;
}

// Empty on success, else why it failed.
std::string ReplaceFileSafely(const std::string& path, const std::string& bytes, NewFileAccess access)
{
    (void)access;  // a new file inherits the folder's ACL
    const std::wstring target = Wide(path);
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return "o caminho é uma pasta";
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        return "o arquivo está marcado como somente leitura";

    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return SystemReason(GetLastError());
    }
    if (h == INVALID_HANDLE_VALUE)
        return SystemReason(ERROR_FILE_EXISTS);

    DWORD error = 0;
    for (size_t done = 0; !error && done < bytes.size();) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr))
            error = GetLastError();
        else if (wrote == 0)
            error = ERROR_WRITE_FAULT;
        done += wrote;
    }
    if (!error && !FlushFileBuffers(h))
        error = GetLastError();
    if (!CloseHandle(h) && !error)
        error = GetLastError();
    if (!error && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (!error)
        return {};
    DeleteFileW(temp.c_str());
    return SystemReason(error);
}
#else
static std::string SystemReason(int code) { return std::strerror(code); }

// Empty on success, else why it failed; a missing file is no error.
std::string ReadFileBytes(const std::string& path, std::string& bytes, bool& exists)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        exists = false;
        return errno == ENOENT || errno == ENOTDIR ? std::string() : SystemReason(errno);
    }
    exists = true;
    std::string reason;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        reason = SystemReason(errno);
    else if (!S_ISREG(st.st_mode))
        reason = "não é um arquivo comum";
    char buffer[65536];
    while (reason.empty()) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            reason = SystemReason(errno);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return reason;
}

// errno of the failed write, or 0.
static int WriteAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        if (wrote == 0)
            return EIO;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

// Empty on success, else why it failed.
std::string ReplaceFileSafely(const std::string& path, const std::string& bytes, NewFileAccess access)
{
    std::string target = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        // rename() would replace a file we may not write; refuse it as Windows does.
        if (!S_ISREG(st.st_mode))
            return "não é um arquivo comum";
        if ((st.st_mode & 0222) == 0)
            return "o arquivo é somente leitura";
        if (::access(path.c_str(), W_OK) != 0)
            return SystemReason(errno);
        // Through a symbolic link, replace the file it names, not the link.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            target = resolved;
    }

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        // Owner only while a password may be being written.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    access == NewFileAccess::Everyone ? 0666 : 0600);
        if (fd < 0 && errno != EEXIST)
            return SystemReason(errno);
    }
    if (fd < 0)
        return SystemReason(EEXIST);

    int error = WriteAll(fd, bytes);
    if (!error && exists) {
        // Keep the replaced file's permissions, and its owner where we may.
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            error = errno;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; an ordinary user keeps it as its own.
        }
    } else if (!error && access == NewFileAccess::OwnerAndGroup) {
        // A new file holds a password: readable by its owner and the folder's
        // group (the service account that reads it, as for a web application's
        // configuration), by no one else.
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0 && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) {
            // Allowed only for a group the writer belongs to; otherwise the file keeps the writer's group.
        }
        if (::fchmod(fd, 0640) != 0)
            error = errno;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (!error)
        return {};
    ::unlink(temp.c_str());
    return SystemReason(error);
}
#endif

} // namespace brivel
