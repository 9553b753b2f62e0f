/*
 * Starts Winsock if needed, then binds a loopback socket that stays open, without listen, for the
 * life of the object. Failure to start Winsock or to create the socket leaves -1 in the handle and
 * 0 as the port.
 */
#include "support/refusing_port.h"

#include <winsock2.h>

namespace {

// Winsock wants starting once per process before any socket call.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

RefusingPort::RefusingPort(int port)
    : m_socket(StartWinsock() ? static_cast<long long>(socket(AF_INET, SOCK_STREAM, 0)) : -1) {
    // The second test is needed in 32-bit builds, where INVALID_SOCKET widens to 4294967295 and
    // not to -1. Storing -1 gives the destructor a single value to check.
    if (m_socket == -1 || static_cast<SOCKET>(m_socket) == INVALID_SOCKET) {
        m_socket = -1;
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    int length = sizeof address;
    SOCKET fd = static_cast<SOCKET>(m_socket);
    // Reads the bound address back, since a request for port 0 leaves the choice to the system.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (m_socket != -1) {
        closesocket(static_cast<SOCKET>(m_socket));
    }
}
