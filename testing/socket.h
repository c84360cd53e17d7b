// Sockets of the network tests. Everything stays on 127.0.0.1: the tests
// never reach beyond this machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "base/os/exe/exeaddr.h"

// The socket layer's address of a port on 127.0.0.1.
inline NetAddress LoopbackAddress(uint16_t port) {
  NetAddress addr = {};
  addr.family = ADDR_FAMILY_INET;
  addr.port = htons(port);
  addr.addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A socket on 127.0.0.1, bound to a port of the system's choice; with
// listen, it listens with that backlog (0 holds one connection in its queue,
// and every later connect stays pending while nobody accepts).
class LoopbackSocket {
public:
  explicit LoopbackSocket(bool listen, int backlog = SOMAXCONN) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, (sockaddr *)&sin, sizeof(sin));
    if (listen)
      ::listen(m_fd, backlog);
    socklen_t length = sizeof(sin);
    getsockname(m_fd, (sockaddr *)&sin, &length);
    m_port = ntohs(sin.sin_port);
  }
  ~LoopbackSocket() { Close(); }
  LoopbackSocket(const LoopbackSocket &) = delete;
  LoopbackSocket &operator=(const LoopbackSocket &) = delete;

  int Fd() const { return m_fd; }
  uint16_t Port() const { return m_port; }
  void Close() {
    if (m_fd >= 0)
      close(m_fd);
    m_fd = -1;
  }

private:
  int m_fd;
  uint16_t m_port;
};

// A port on which nothing listens.
inline uint16_t LoopbackClosedPort() {
  return LoopbackSocket(false).Port();
}
