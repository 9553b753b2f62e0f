// A loopback port that refuses connections while the object lives: a bound socket that does not
// listen, so that no other program can take the port meanwhile.
#pragma once

class RefusingPort {
  public:
    // `port` 0 takes any free port; another number takes that one, if it is free.
    explicit RefusingPort(int port = 0);
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // The port number; 0 when no socket could be bound.
    int Port() const { return m_port; }

  private:
    long long m_socket;
    int m_port = 0;
};
