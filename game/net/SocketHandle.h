#pragma once

#include <cstdint>

struct addrinfo;

// The operations that both socket wrappers share, on a plain descriptor (-1: none).
namespace socket_handle
{

// A socket for the first entry of the list whose family, type and protocol give one;
// the entry used goes to `used`. -1 when none does.
int createFirst(const addrinfo* list, const addrinfo** used);
// Nagle's algorithm off; with `nonBlocking` also non-blocking mode.
bool configure(int fd, bool nonBlocking);
// Starts a connect to the entry's address with the port; true when it completed or
// would block. `error` gets errno on failure.
bool connectTo(int fd, const addrinfo* entry, uint16_t port, int* error);
void closeWithShutdown(int& fd);
uint16_t localPort(int fd);
int pollConnect(int fd);
bool isReadable(int fd);
bool isWritable(int fd);
int recv(int fd, void* buffer, int size);
int send(int fd, const void* data, int length);

} // namespace socket_handle
