/*
 * Binds a TCP socket to the loopback address and keeps it open, without listen, until the object
 * is destroyed. The port is reported only once both bind and the query for the bound address have
 * succeeded.
 */
#include "support/refusing_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

RefusingPort::RefusingPort(int port) : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
    if (m_socket < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    socklen_t length = sizeof address;
    int fd = static_cast<int>(m_socket);
    // getsockname overwrites `address` with what was really bound; for a requested port 0 this is
    // where the number chosen by the system comes from.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (m_socket >= 0) {
        close(static_cast<int>(m_socket));
    }
}
