// SPDX-License-Identifier: MIT
// The web server of the page (cpp-httplib, on threads of its own): the page's files, its event
// stream and its actions, on one loopback address, for requests that name that address as
// their Host and, when they carry one, their Origin. It never touches the PIN pad: it passes
// everything through a PageLink.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "page_link.h"

namespace sim {
namespace ui {

// One file of the page, compiled into the simulator from sim/ui/page/ (page_files.cpp).
struct PageFile {
  const char* path;  // as requested, "/app.js"
  const char* type;  // Content-Type
  const unsigned char* data;
  size_t size;
};
extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();  // stops the server if it runs
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on host (a dotted IPv4 loopback address) and port (0: a free one) and serves on
  // threads of its own until Stop. False with *error when it cannot listen.
  bool Start(const std::string& host, int port, PageLink* link, std::string* error);
  // The port it listens on (after Start).
  int port() const;
  // Ends the streams (through the link), stops listening and joins the threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
}  // namespace sim
