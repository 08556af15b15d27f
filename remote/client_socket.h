#pragma once
// The few calls the SCPI server makes on a client's socket itself. Qt's own
// socket class closes the whole connection as soon as the client ends its
// side (a half-close), which would lose every answer still owed; these calls
// let the server read to the end and go on writing. None of them blocks.

#include <cstddef>
#include <cstdint>

namespace client_socket {

// What Receive and Send give back besides a byte count.
inline constexpr long long kWouldBlock = -1; // try again when the socket is ready
inline constexpr long long kFailed = -2;     // the connection is broken

// Makes the socket non-blocking; false when the system refuses.
bool Prepare(intptr_t socket);
// Bytes read into buffer, 0 once the client has ended its side.
long long Receive(intptr_t socket, char* buffer, std::size_t size);
// Bytes the system took (never raising SIGPIPE on a broken connection).
long long Send(intptr_t socket, const char* data, std::size_t size);
// The end of this side: the client reads everything sent, then the end.
void EndSending(intptr_t socket);
void Close(intptr_t socket);
// Closes with a reset: whatever the system still holds for the client goes.
void CloseAndReset(intptr_t socket);

} // namespace client_socket
