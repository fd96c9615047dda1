#include "db/SocketShutdown.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <sys/socket.h>
#endif

namespace brivel::db {

void ShutdownSocket(long long socket) noexcept
{
    if (socket < 0)
        return;
#ifdef _WIN32
    const SOCKET s = static_cast<SOCKET>(socket);
    // Later calls on the socket fail at once. A wait under way (a select() or a
    // recv() in the library) that the shutdown does not end is I/O pending on the
    // socket's handle: CancelIoEx ends it from this thread. The socket itself stays
    // the library's to close.
    ::shutdown(s, SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
#else
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

} // namespace brivel::db
