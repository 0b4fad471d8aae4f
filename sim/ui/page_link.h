// SPDX-License-Identifier: MIT
// Where the simulator's thread and the web server's threads meet. The simulator owns the PIN
// pad and is the only one to touch it; it publishes what the pages show (the state, the trace)
// here, and takes from here what the pages did. Everything in a PageLink is guarded by its
// mutex; an eventfd wakes the simulator's poll when a page did something.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sim {
namespace ui {

// What a page did, in the order it happened.
struct PageRequest {
  enum Kind { kArrived, kLeft, kAction } kind;
  std::string body;  // kAction: the JSON the page sent
};

// What one page's event stream has to send next.
struct PageNews {
  bool stop = false;   // the simulator stops, or the page said it leaves
  std::string events;  // Server-Sent Events text, empty when nothing is new
};

class PageLink {
 public:
  PageLink();
  ~PageLink();
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // False when the eventfd cannot be made.
  bool ok() const { return wakeFd_ >= 0; }
  // Readable while requests wait in TakeRequests.
  int wakeFd() const { return wakeFd_; }

  // --- The simulator's thread ---
  // The requests since the last call, oldest first; clears the eventfd.
  std::vector<PageRequest> TakeRequests();
  // The page's view of the PIN pad as JSON; streams send it when it differs from the last.
  void PublishState(const std::string& json);
  // One trace line as JSON; the last kTraceKept lines go to a page that arrives.
  void PublishTrace(const std::string& json);
  // Ends every stream and refuses new ones.
  void Stop();

  // --- The server's threads ---
  // A new event stream; 0 when kMaxPages are open or the link stopped, else the page's number.
  uint64_t OpenPage();
  // The page's stream has ended (its connection closed or failed).
  void ClosePage(uint64_t page);
  // The page said it leaves (its tab closed or went elsewhere): its stream ends now.
  void PageLeaving(uint64_t page);
  // Waits until something is new for this page's stream, or waitMs passed (then events is
  // empty). *stateSeen and *traceSeen are the page's place in the state and trace; the first
  // call (both 0) also gives the page its number and the kept trace lines.
  PageNews WaitNews(uint64_t page, uint64_t* stateSeen, uint64_t* traceSeen, int waitMs);
  // An action the page sent.
  void Act(const std::string& body);

  static constexpr int kMaxPages = 4;
  static constexpr size_t kTraceKept = 300;

 private:
  void Wake();                     // with mutex_ held or not: only the eventfd
  void Push(PageRequest request);  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable changed_;
  int wakeFd_ = -1;
  bool stopped_ = false;
  std::vector<PageRequest> requests_;
  std::string state_;
  uint64_t stateVersion_ = 0;
  std::deque<std::string> trace_;  // the kept lines, the last one numbered traceCount_
  uint64_t traceCount_ = 0;
  std::set<uint64_t> open_;     // pages whose stream runs
  std::set<uint64_t> leaving_;  // pages that said they leave, their stream not yet ended
  uint64_t nextPage_ = 1;
};

}  // namespace ui
}  // namespace sim
