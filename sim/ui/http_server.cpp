// SPDX-License-Identifier: MIT
// The page's web server on cpp-httplib. Every request passes one check first: its Host is this
// server's own address and its Origin, when it has one, this server's own origin (a POST must
// have one). So no other site a browser shows can read the page's stream or act on the PIN
// pad, not even through a name that resolves to 127.0.0.1. Only the files of kPageFiles are
// served, by exact path.
#include "http_server.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace sim {
namespace ui {
namespace {

// Each open event stream holds a worker thread; the rest serve files and actions.
constexpr int kWorkerThreads = PageLink::kMaxPages + 4;
// A comment line on an otherwise quiet stream, so that a page gone without a word (a crashed
// tab) is noticed when writing to it fails. The only wake-up while nothing happens.
constexpr int kHeartbeatMs = 15000;
constexpr size_t kMaxRequestBody = 4096;
// A browser keeps idle connections open; the server closes them after this long.
constexpr time_t kKeepAliveSeconds = 2;
// How long Start waits for the listening thread to run.
constexpr int kStartWaitMs = 5000;

const httplib::Headers kSecurityHeaders = {
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
     "frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

void Refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
}

// Where an event stream stands: the state and trace it has sent, whether it greeted.
struct StreamPlace {
  uint64_t stateSeen = 0, traceSeen = 0;
  bool greeted = false;
};

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  PageLink* link = nullptr;
  int port = 0;
  // What the Host header may say: "127.0.0.1:PORT", and on port 80 also "127.0.0.1", as
  // browsers leave the default port out.
  std::vector<std::string> authorities;

  bool Trusted(const httplib::Request& req) const {
    if (req.get_header_value_count("Host") != 1) return false;
    std::string host = req.get_header_value("Host");
    size_t origins = req.get_header_value_count("Origin");
    bool trusted = false;
    for (const std::string& authority : authorities)
      trusted |= host == authority &&
                 (origins == 0 || req.get_header_value("Origin") == "http://" + authority);
    return trusted && origins <= 1 && (req.method == "GET" || req.method == "HEAD" || origins == 1);
  }

  void ServeFile(const httplib::Request& req, httplib::Response& res) const {
    std::string path = req.path == "/" ? "/index.html" : req.path;
    for (size_t i = 0; i < kPageFileCount; ++i)
      if (path == kPageFiles[i].path) {
        res.set_content(reinterpret_cast<const char*>(kPageFiles[i].data), kPageFiles[i].size,
                        kPageFiles[i].type);
        return;
      }
    Refuse(res, 404, "not found");
  }

  void OpenStream(httplib::Response& res) {
    uint64_t page = link->OpenPage();
    if (!page) return Refuse(res, 503, "too many pages");
    auto place = std::make_shared<StreamPlace>();
    PageLink* pages = link;
    res.set_chunked_content_provider(
        "text/event-stream",
        [pages, page, place](size_t, httplib::DataSink& sink) {
          std::string out;
          if (!place->greeted) {
            out = "retry: 1000\nevent: hello\ndata: {\"page\":" + std::to_string(page) + "}\n\n";
            place->greeted = true;
          }
          PageNews news = pages->WaitNews(page, &place->stateSeen, &place->traceSeen,
                                          out.empty() ? kHeartbeatMs : 0);
          if (news.stop) return false;
          out += news.events;
          if (out.empty()) out = ":\n\n";
          return sink.write(out.data(), out.size());
        },
        [pages, page](bool) { pages->ClosePage(page); });
  }

  void Route() {
    server.set_default_headers(kSecurityHeaders);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_payload_max_length(kMaxRequestBody);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (Trusted(req)) return httplib::Server::HandlerResponse::Unhandled;
      Refuse(res, 403, "refused: not this page's own address");
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/events",
               [this](const httplib::Request&, httplib::Response& res) { OpenStream(res); });
    server.Get(R"(/[A-Za-z0-9_.-]*)", [this](const httplib::Request& req, httplib::Response& res) {
      ServeFile(req, res);
    });
    server.Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Content-Type") != "application/json")
        return Refuse(res, 415, "application/json expected");
      link->Act(req.body);
      res.status = 204;
    });
    // A page that goes away says so (navigator.sendBeacon); its stream ends at once.
    server.Post("/api/leave", [this](const httplib::Request& req, httplib::Response& res) {
      std::string page = req.get_param_value("page");
      if (page.empty() || page.size() > 18 ||
          page.find_first_not_of("0123456789") != std::string::npos)
        return Refuse(res, 400, "page number expected");
      link->PageLeaving(std::stoull(page));
      res.status = 204;
    });
  }
};

HttpServer::HttpServer() : impl_(new Impl) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const std::string& host, int port, PageLink* link, std::string* error) {
  Impl& s = *impl_;
  s.link = link;
  s.Route();
  int bound = port == 0                           ? s.server.bind_to_any_port(host)
              : s.server.bind_to_port(host, port) ? port
                                                  : -1;
  if (bound <= 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(port) +
             " for the page: " + std::strerror(errno);
    return false;
  }
  s.port = bound;
  s.authorities = {host + ":" + std::to_string(bound)};
  if (bound == 80) s.authorities.push_back(host);
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  // stop() only reaches a server that already runs: wait until the thread got that far.
  for (int waited = 0; !s.server.is_running() && waited < kStartWaitMs; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  s.link->Stop();
  s.server.stop();
  s.thread.join();
}

}  // namespace ui
}  // namespace sim
