// SPDX-License-Identifier: MIT
// pinpad-sim: a simulated ABECS PIN pad on a pseudo-terminal or a loopback TCP port. One thread
// waits for input, for the next timed event (an operator action, a delayed response, a
// time-out) or for the page of --ui, and hands them to the device engine, until SIGINT or
// SIGTERM. The page's web server runs on threads of its own and never touches the PIN pad.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "abecs_codes.h"
#include "config.h"
#include "device.h"
#include "keys.h"
#include "operator.h"
#include "options.h"
#include "text.h"
#include "trace.h"
#include "transport.h"
#include "ui/ui.h"

namespace {

// Set by the signal handler, read by Serve's loop.
volatile sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

// Empty fields between separators are kept, but a trailing separator adds no part: "a::b" gives a,
// "", b, while "a:" gives only a.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// --calc-pinblock M:SS:WK:PAN:PIN and --calc-enb M:SS:WK:DATA: what GPN and ENB answer; for
// the DUKPT PIN methods WK is the key serial number of the key used.
int CalculateBlock(const sim::Config& config, const std::vector<std::string>& parts, bool pin,
                   std::string* result) {
  int slot = sim::ParseDigits(parts[1].data(), 2);
  char method = parts[0][0];
  if (!pin) return sim::EncipherDataBlock(config, method, slot, parts[2], parts[3], result);
  // PIN methods '2' and '3' are DUKPT; any other method goes to EncipherPinBlock, which answers 11
  // for anything but '0' and '1'.
  int dukptTable = method == '2' ? sim::kKsnPinDes : method == '3' ? sim::kKsnPin3Des : -1;
  if (dukptTable < 0)
    return sim::EncipherPinBlock(config, method, slot, parts[2], parts[3], parts[4], result);
  // The given serial number is used as is; no slot state is read or advanced.
  return sim::DukptPinBlockFor(config, dukptTable, slot, parts[2], parts[3], parts[4], result);
}

// --calc-ebx SS:KSN:DATA: PP_DATAOUT of EBX, in hexadecimal.
int CalculateEbx(const sim::Config& config, const std::vector<std::string>& parts,
                 std::string* result) {
  int slot = sim::ParseDigits(parts[0].data(), 2);
  int length = static_cast<int>(parts[2].size()) / 2;
  std::string data(length, '\0');
  // Data must be an even number of hex digits making a non-zero multiple of 8 bytes: 32 digits (16
  // bytes) pass, 24 digits (12 bytes) do not.
  if (parts[2].size() % 2 != 0 || length % 8 != 0 || length == 0 ||
      !sim::HexToBytes(parts[2].data(), length, reinterpret_cast<uint8_t*>(&data[0])))
    return sim::kStInvalidParam;
  std::string out;
  int status = sim::DukptDataFor(config, slot, parts[1], data, &out);
  if (status == sim::kStOk)
    *result = sim::BytesToHex(reinterpret_cast<const uint8_t*>(out.data()), length);
  return status;
}

int Calculate(const sim::Config& config, const sim::Options& options) {
  // When several are given, EBX wins over the PIN block, and the PIN block over ENB.
  bool ebx = !options.calcEbx.empty(), pin = !options.calcPinBlock.empty();
  const char* form = ebx ? "SS:KSN:DATA" : pin ? "M:SS:WK:PAN:PIN" : "M:SS:WK:DATA";
  std::vector<std::string> parts = Split(ebx   ? options.calcEbx
                                         : pin ? options.calcPinBlock
                                               : options.calcEnb,
                                         ':');
  // The slot must be two characters and the method one; there must be 3 fields for EBX, 5 for a
  // PIN block, 4 for ENB.
  bool wellFormed =
      ebx ? parts.size() == 3 && parts[0].size() == 2
          : parts.size() == (pin ? 5u : 4u) && parts[0].size() == 1 && parts[1].size() == 2;
  if (!wellFormed) {
    std::fprintf(stderr, "pinpad-sim: expected %s\n", form);
    // Exit 2 for malformed input, 1 for a failing status, 0 with the result on stdout.
    return 2;
  }
  std::string result;
  int status =
      ebx ? CalculateEbx(config, parts, &result) : CalculateBlock(config, parts, pin, &result);
  if (status != sim::kStOk) {
    // Any status other than the missing key is reported as invalid input.
    std::fprintf(stderr, "pinpad-sim: status %d (%s)\n", status,
                 status == sim::kStKeyMissing ? "no key in that slot" : "invalid input");
    return 1;
  }
  std::printf("%s\n", result.c_str());
  return 0;
}

bool WriteReadyFile(const std::string& path, const std::string& address) {
  // Writing a temporary file and renaming it means a process watching path sees either no file or
  // the whole address line.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary);
    // Closing the stream at the end of this block flushes it before the rename.
    if (!(out << address << "\n")) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void Serve() {
  // An empty mask for ppoll: SIGINT and SIGTERM, blocked everywhere else, can arrive only during
  // the wait.
  sigset_t waitMask;
  sigemptyset(&waitMask);
  uint8_t buffer[4096];
  // Published once before the first wait so the page shows the starting state.
  sim::ui::UiPublish();
  while (!stopRequested) {
    uint64_t now = sim::NowMs();
    uint64_t deadline = sim::DeviceNextDeadline(now);
    // Nothing planned: sleep until input, the page or a signal comes.
    timespec timeout{0, 0};
    if (deadline) {
      // A deadline already past gives a zero timeout, so ppoll returns at once; one 1500 ms ahead
      // gives {1, 500000000}.
      uint64_t wait = deadline > now ? deadline - now : 0;
      timeout =
          timespec{static_cast<time_t>(wait / 1000), static_cast<long>(wait % 1000 * 1000000)};
    }
    pollfd fds[2] = {{sim::TransportWaitFd(), POLLIN, 0}, {sim::ui::UiWakeFd(), POLLIN, 0}};
    // A negative wake descriptor means no page, and only the transport is watched.
    nfds_t watched = fds[1].fd >= 0 ? 2 : 1;
    int ready = ppoll(fds, watched, deadline ? &timeout : nullptr, &waitMask);
    // A stop signal interrupts ppoll; the flag is checked before anything else runs.
    if (stopRequested) break;
    pollfd& p = fds[0];
    if (ready > 0 && watched == 2 && (fds[1].revents & POLLIN)) sim::ui::UiServe();
    if (ready > 0 && p.revents) {
      int count = 0;
      sim::TransportEvent event = sim::TransportService(buffer, sizeof buffer, &count);
      // Time is read again after the transport call, so the engine gets the moment the bytes were
      // taken.
      now = sim::NowMs();
      if (event == sim::TransportEvent::kBytes) {
        sim::DeviceFeed(buffer, count, now);
      } else if (event == sim::TransportEvent::kHostArrived) {
        sim::TraceNote("host connected");
        sim::DeviceHostChanged();
      } else if (event == sim::TransportEvent::kHostLeft) {
        sim::TraceNote("host disconnected");
        sim::DeviceHostChanged();
      } else if (p.revents & (POLLHUP | POLLERR)) {
        usleep(10000);  // nothing to read on a hung-up descriptor: do not spin
      }
    }
    // The engine's timers run on every pass, whether the wake came from input, the page or a
    // deadline.
    sim::DeviceTick(sim::NowMs());
    sim::ui::UiPublish();
  }
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  std::string error;
  // Exit 2 for bad options, settings, trace or scenario; 1 when the transport, page or ready file
  // cannot start.
  if (!sim::ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sim::HelpText().c_str(), stdout);
    return 0;
  }
  if (!options.faults.dropOn.empty() && !options.transport.tcp) {
    std::fprintf(stderr, "pinpad-sim: --drop-on needs --tcp\n");
    return 2;
  }
  // Defaults, then the settings file, then the command line, so options override the file.
  sim::Config config = sim::DefaultConfig();
  if (!options.configFile.empty() && !sim::LoadConfigFile(options.configFile, &config, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    return 2;
  }
  // Any profile but "classic" selects ABECS 2; contactless is on only for "yes", cooperative only
  // for "cooperative".
  if (!options.profile.empty())
    config.profile = options.profile == "classic" ? sim::Profile::kClassic : sim::Profile::kAbecs2;
  if (!options.contactless.empty()) config.contactless = options.contactless == "yes";
  if (!options.operatorMode.empty()) config.cooperative = options.operatorMode == "cooperative";
  // A negative value means the option was not given.
  if (options.operatorDelayMs >= 0) config.operatorDelayMs = options.operatorDelayMs;
  if (options.keyIntervalMs >= 0) config.keyIntervalMs = options.keyIntervalMs;
  if (options.inputTimeoutS >= 0) config.inputTimeoutS = options.inputTimeoutS;
  if (options.noNotify) config.notify = false;
  if (options.preloadTables) config.preloadTables = true;
  if (!options.uiAddress.empty()) config.uiAddress = options.uiAddress;
  // Runs after every override, so it sees the final values.
  sim::FinishConfig(&config);
  std::string pageHost;
  int pagePort = 0;
  // The page address is checked even in calculation mode, so a bad one fails before any
  // calculation.
  if (!config.uiAddress.empty() &&
      !sim::ui::ParseAddress(config.uiAddress, &pageHost, &pagePort, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    return 2;
  }
  // Calculation mode ends here, before the trace, operator, signals and transport are set up.
  if (!options.calcPinBlock.empty() || !options.calcEnb.empty() || !options.calcEbx.empty())
    return Calculate(config, options);

  if (!options.traceFile.empty() && !sim::TraceOpen(options.traceFile)) {
    std::fprintf(stderr, "pinpad-sim: cannot open the trace %s\n", options.traceFile.c_str());
    return 2;
  }
  sim::OperatorInit(&config, sim::NowMs());
  if (!options.scenarioFile.empty() && !sim::OperatorLoadScenario(options.scenarioFile, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    return 2;
  }

  // SIGINT and SIGTERM are blocked except inside ppoll, so none is lost between the check of
  // the flag and the wait.
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // With SIGPIPE ignored, writing to a host that has gone returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string address;
  if (!sim::TransportStart(options.transport, &address, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    return 1;
  }
  // The device engine starts only once the transport is up.
  sim::DeviceInit(&config, &options.faults);
  // The page's server threads start with the stop signals blocked, so only ppoll takes them.
  std::string pageUrl;
  if (!config.uiAddress.empty() &&
      !sim::ui::UiStart(pageHost, pagePort, &config, &pageUrl, &error)) {
    std::fprintf(stderr, "pinpad-sim: %s\n", error.c_str());
    sim::TransportStop();
    return 1;
  }
  // The listening address goes to stdout, flushed at once so a parent reading a pipe sees it
  // before Serve blocks.
  std::printf("%s\n", address.c_str());
  if (!pageUrl.empty()) std::printf("%s\n", pageUrl.c_str());
  std::fflush(stdout);
  sim::TraceNote("pinpad-sim listening on " + address + " (profile " +
                 (config.profile == sim::Profile::kClassic ? "classic" : "abecs2") +
                 (config.contactless ? ", contactless)" : ", no contactless)"));
  if (!pageUrl.empty()) sim::TraceNote("the PIN pad's page is on " + pageUrl);
  // The ready file comes last, when transport and page are both up; if it cannot be written, both
  // are stopped again.
  if (!options.readyFile.empty() && !WriteReadyFile(options.readyFile, address)) {
    std::fprintf(stderr, "pinpad-sim: cannot write %s\n", options.readyFile.c_str());
    sim::ui::UiStop();
    sim::TransportStop();
    return 1;
  }

  Serve();

  // Shutdown undoes the start-up in reverse: page, transport, ready file, trace.
  sim::TraceNote("pinpad-sim stopped");
  sim::ui::UiStop();
  sim::TransportStop();
  if (!options.readyFile.empty()) std::remove(options.readyFile.c_str());
  sim::TraceClose();
  return 0;
}
