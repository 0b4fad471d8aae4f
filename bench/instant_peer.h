// SPDX-License-Identifier: MIT
// A PIN pad that answers every OPN frame at once with ACK and the response, for the round
// trip benchmarks; it runs on its own thread over any descriptor (pty master or socket).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "peer.h"

namespace bravik_bench {

using bravik_test::Bytes;
using bravik_test::EncodeFrame;
using bravik_test::kAck;
using bravik_test::ToBytes;

const Bytes kOpnFrame = EncodeFrame(ToBytes("OPN"), true);
Bytes AckAndResponse() {
  Bytes reply{kAck};
  Bytes response = EncodeFrame(ToBytes("OPN000"));
  reply.insert(reply.end(), response.begin(), response.end());
  return reply;
}

// A PIN pad that answers every frame it reads with ACK and the response, until stopped.
// It reads whatever has arrived in one call, so that its own cost stays small.
class InstantPeer {
 public:
  explicit InstantPeer(int fd)
      : thread_([this, fd] {
          const Bytes reply = AckAndResponse();
          uint8_t buffer[512];
          size_t pending = 0;
          while (!stop_) {
            pollfd entry = {fd, POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            pending += static_cast<size_t>(n);
            for (; pending >= kOpnFrame.size(); pending -= kOpnFrame.size())
              if (write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                return;
          }
        }) {}
  ~InstantPeer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bravik_bench
