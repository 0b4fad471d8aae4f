// SPDX-License-Identifier: MIT
// The meeting point of the simulator's thread and the web server's threads.
#include "page_link.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace sim {
namespace ui {
namespace {

// Requests beyond this many, not yet taken by the simulator, are dropped: a page cannot make
// the simulator's memory grow by clicking faster than it serves.
constexpr size_t kMaxWaitingRequests = 256;

std::string Event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

}  // namespace

PageLink::PageLink() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PageLink::~PageLink() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void PageLink::Wake() {
  uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is already past zero: the simulator wakes all the same.
  }
}

void PageLink::Push(PageRequest request) {
  if (requests_.size() >= kMaxWaitingRequests && request.kind == PageRequest::kAction) return;
  requests_.push_back(std::move(request));
  Wake();
}

std::vector<PageRequest> PageLink::TakeRequests() {
  std::vector<PageRequest> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t count;
  if (read(wakeFd_, &count, sizeof count) < 0) {
    // Nothing was signalled since the last call.
  }
  taken.swap(requests_);
  return taken;
}

void PageLink::PublishState(const std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (json == state_) return;
  state_ = json;
  ++stateVersion_;
  changed_.notify_all();
}

void PageLink::PublishTrace(const std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_.push_back(json);
  if (trace_.size() > kTraceKept) trace_.pop_front();
  ++traceCount_;
  changed_.notify_all();
}

void PageLink::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

uint64_t PageLink::OpenPage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || open_.size() >= static_cast<size_t>(kMaxPages)) return 0;
  uint64_t page = nextPage_++;
  open_.insert(page);
  Push(PageRequest{PageRequest::kArrived, std::string()});
  return page;
}

void PageLink::ClosePage(uint64_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_.erase(page)) return;
  leaving_.erase(page);
  Push(PageRequest{PageRequest::kLeft, std::string()});
}

void PageLink::PageLeaving(uint64_t page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_.count(page)) return;
  leaving_.insert(page);
  changed_.notify_all();
}

PageNews PageLink::WaitNews(uint64_t page, uint64_t* stateSeen, uint64_t* traceSeen, int waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ends = [&] { return stopped_ || leaving_.count(page) != 0; };
  changed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return ends() || stateVersion_ != *stateSeen || traceCount_ != *traceSeen;
  });
  PageNews news;
  if (ends()) {
    news.stop = true;
    return news;
  }
  // Lines the page has not had, as far as they are still kept.
  uint64_t firstKept = traceCount_ - trace_.size();
  for (uint64_t n = std::max(*traceSeen, firstKept); n < traceCount_; ++n)
    news.events += Event("trace", trace_[n - firstKept]);
  *traceSeen = traceCount_;
  if (stateVersion_ != *stateSeen) news.events += Event("state", state_);
  *stateSeen = stateVersion_;
  return news;
}

void PageLink::Act(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_) Push(PageRequest{PageRequest::kAction, body});
}

}  // namespace ui
}  // namespace sim
