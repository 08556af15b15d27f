/*
 * Wraps the POSIX socket calls, giving recv and send one shared translation of their outcome.
 */
#include "remote/client_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace client_socket {
namespace {

long long Result(ssize_t n) {
    if (n >= 0)
        return n;
    // EINTR means a signal came before any byte moved, so the call can simply be repeated; the
    // connection is still good.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return kWouldBlock;
    return kFailed;
}

} // namespace

bool Prepare(intptr_t socket) {
    const int fd = static_cast<int>(socket);
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

long long Receive(intptr_t socket, char* buffer, std::size_t size) {
    return Result(recv(static_cast<int>(socket), buffer, size, 0));
}

long long Send(intptr_t socket, const char* data, std::size_t size) {
    return Result(send(static_cast<int>(socket), data, size, MSG_NOSIGNAL));
}

void EndSending(intptr_t socket) {
    shutdown(static_cast<int>(socket), SHUT_WR);
}

void Close(intptr_t socket) {
    close(static_cast<int>(socket));
}

void CloseAndReset(intptr_t socket) {
    // Linger on with zero seconds makes close() discard unsent data and send a reset, so the
    // option has to be set before Close().
    const linger now{1, 0};
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    Close(socket);
}

} // namespace client_socket
