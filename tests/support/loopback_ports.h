// A loopback port held open for tests (raw_http.h gives one that nothing listens on).
#pragma once

namespace velkin {

// A socket listening on 127.0.0.1 (port 0: a free one) until the object goes; it accepts
// nothing, so connections wait in its backlog.
class LoopbackListener {
 public:
  explicit LoopbackListener(int port = 0);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  // False when the port could not be taken.
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace velkin
