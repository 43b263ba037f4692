#pragma once
// Small helpers over BSD sockets shared by the TCP and UDP ports.
#include <cstdint>

namespace port {

int GetSocketError();
// True when the socket is valid and `result` is not -1; EWOULDBLOCK and
// EINPROGRESS count as success (the caller finishes a connect later). Other
// errors are logged with `message` and close the socket when asked.
bool CheckSocket(int& socket, int result, const char* message, bool close);
void CloseSocket(int& socket);
// 0 connected, 1 still in progress, -1 failed (the error is in `error`).
int PollConnect(int socket, int& error);
// This machine's IPv4 address (network order), 0xFFFFFFFF until found.
uint32_t GetLocalIP();
// True for 127.x.x.x and for any address of this machine's interfaces.
bool IsOwnAddress(uint32_t address);
// "a.b.c.d" of an address in network order.
const char* DottedAddress(uint32_t address, char (&text)[16]);

}  // namespace port
