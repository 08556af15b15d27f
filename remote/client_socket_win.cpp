/*
 * Maps the same calls onto Winsock, which has its own handle type, takes lengths as int and
 * reports errors through WSAGetLastError().
 */
#include "remote/client_socket.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

namespace client_socket {
namespace {

SOCKET Handle(intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

// A size above INT_MAX would not survive the cast, so it is cut; the caller then gets a smaller
// byte count and goes on from there.
int Chunk(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

long long Result(int n) {
    if (n != SOCKET_ERROR)
        return n;
    // Read straight after the failed call, before another Winsock call can replace it.
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kWouldBlock : kFailed;
}

} // namespace

bool Prepare(intptr_t socket) {
    u_long nonBlocking = 1;
    return ioctlsocket(Handle(socket), FIONBIO, &nonBlocking) == 0;
}

long long Receive(intptr_t socket, char* buffer, std::size_t size) {
    return Result(recv(Handle(socket), buffer, Chunk(size), 0));
}

long long Send(intptr_t socket, const char* data, std::size_t size) {
    // Windows raises no signal on a broken connection.
    return Result(send(Handle(socket), data, Chunk(size), 0));
}

void EndSending(intptr_t socket) {
    shutdown(Handle(socket), SD_SEND);
}

void Close(intptr_t socket) {
    closesocket(Handle(socket));
}

void CloseAndReset(intptr_t socket) {
    const linger now{1, 0};
    setsockopt(Handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
               sizeof now);
    Close(socket);
}

} // namespace client_socket
