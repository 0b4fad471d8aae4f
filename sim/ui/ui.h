// SPDX-License-Identifier: MIT
// The PIN pad on a web page (--ui, [ui] address): the simulator's side of it. Everything here
// runs on the simulator's thread, which alone touches the PIN pad: it hands the page's actions
// to the operator, and publishes the display, the readers, the secure session, the tables and
// the trace for the page. The web server (http_server.h) runs on threads of its own and meets
// this side only in a PageLink.
#pragma once

#include <string>

#include "../config.h"

namespace sim {
namespace ui {

// Reads "A.B.C.D:PORT" with A.B.C.D an address of 127.0.0.0/8 and PORT 0 to 65535 (0: any free
// port). False with *error set for any other text: the page is served on the loopback network
// only.
bool ParseAddress(const std::string& text, std::string* host, int* port, std::string* error);

// Serves the page on host:port. Sets *url ("http://127.0.0.1:PORT/"). False with *error set
// when it cannot listen. The config stays owned by the caller.
bool UiStart(const std::string& host, int port, const Config* config, std::string* url,
             std::string* error);

// Readable when a page did something (arrived, left, acted); -1 when no page is served.
int UiWakeFd();

// Takes what the pages did: while at least one page is open its person is the operator, whose
// actions happen at the next DeviceTick.
void UiServe();

// Sends the PIN pad's state to the pages when it changed since the last call.
void UiPublish();

// Ends the pages' streams and stops the web server (nothing when it does not run).
void UiStop();

}  // namespace ui
}  // namespace sim
