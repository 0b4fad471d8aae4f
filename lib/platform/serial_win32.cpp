// SPDX-License-Identifier: MIT
// Serial COM port on Windows: \\.\COM<n>, configured from a line definition such as
// "19200,n,8,1", reads that return at once, and a wait that sleeps between tries (on the
// port's waker, when it has one, so that a close from another thread ends it). A read,
// write or error check that fails (the device was removed) is a port error at once.
#include <windows.h>

#include <cstdio>

#include "clock.h"
#include "serial.h"
#include "sync.h"

namespace bravik {
namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kWriteTimeoutMs = 5000;
constexpr uint32_t kLongWaitMs = 100;  // waits from this long on pause between tries
constexpr uint32_t kLongPauseMs = 25;
constexpr uint32_t kShortPauseMs = 1;  // shorter waits still sleep rather than spin

HANDLE ToHandle(const Port* port) { return reinterpret_cast<HANDLE>(port->handle); }

// Sleeps for `pause`, or less when the port's waker is signalled: false then.
bool Pause(const Port* port, uint32_t pause) {
  const Waker* waker = port->waker;
  if (!waker || !waker->ready.load(std::memory_order_acquire)) {
    Sleep(pause);
    return true;
  }
  return WaitForSingleObject(reinterpret_cast<HANDLE>(waker->watched), pause) != WAIT_OBJECT_0;
}

int Clear(Port* port) {
  const DWORD purge = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  return PurgeComm(ToHandle(port), purge) ? PORT_OK : PORT_CLOSEERR;
}

int Write(Port* port, const uint8_t* bytes, int length) {
  DWORD written = 0;
  if (!WriteFile(ToHandle(port), bytes, static_cast<DWORD>(length), &written, nullptr) ||
      written != static_cast<DWORD>(length))
    return PORT_WRITEERR;
  return PORT_OK;
}

int ReadByte(Port* port, uint32_t waitMs, uint8_t* byte) {
  const HANDLE device = ToHandle(port);
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  const uint32_t pause = waitMs >= kLongWaitMs ? kLongPauseMs : kShortPauseMs;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(device, byte, 1, &count, nullptr)) return PORT_IOERR;
    if (count == 1) return PORT_OK;
    DWORD errors = 0;
    if (!ClearCommError(device, &errors, nullptr)) return PORT_IOERR;
    uint32_t remaining = TickRemaining(TickMs(), deadline);
    if (remaining == 0) return PORT_TIMEOUT;
    if (!Pause(port, remaining < pause ? remaining : pause)) return PORT_INTERRUPTED;
  }
}

int CloseOwnDevice(Port* port) {
  CancelIo(ToHandle(port));
  return CloseHandle(ToHandle(port)) ? PORT_OK : PORT_CLOSEERR;
}

// The caller's device stays open: the caller opened it and closes it.
int ReleaseCallersDevice(Port*) { return PORT_OK; }

const PortOperations kOwnDevice = {CloseOwnDevice, Clear, Write, ReadByte};
const PortOperations kCallersDevice = {ReleaseCallersDevice, Clear, Write, ReadByte};

}  // namespace

int SerialOpen(Port* port, int portNumber, const char* configured, uint32_t bitRate,
               const LineSettings& line) {
  char device[kDevicePathSize];
  SerialDevicePath(portNumber, configured, device, sizeof device);
  char definition[48];
  std::snprintf(definition, sizeof definition, "%lu,%c,%d,%d", static_cast<unsigned long>(bitRate),
                line.parity, line.dataBits, line.stopBits);

  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!BuildCommDCBA(definition, &dcb)) return PORT_BADCONFIG;
  // XON/XOFF stays off, but SetCommState refuses equal XON and XOFF characters (both 0 in a
  // zeroed block) on some drivers: give them their usual values.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;

  HANDLE handle = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PORT_IOERR;

  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommMask(handle, EV_RXCHAR) || !SetupComm(handle, kQueueSize, kQueueSize) ||
      !SetCommTimeouts(handle, &timeouts)) {
    CloseHandle(handle);
    return PORT_IOERR;
  }

  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(handle, &dcb)) {
    CloseHandle(handle);
    return PORT_BADCONFIG;
  }

  PortInstall(port, &kOwnDevice, reinterpret_cast<PortHandle>(handle));
  Clear(port);
  return PORT_OK;
}

int SerialAttach(Port* port, PortHandle handle) {
  HANDLE device = reinterpret_cast<HANDLE>(handle);
  if (handle == 0 || device == INVALID_HANDLE_VALUE || GetFileType(device) != FILE_TYPE_CHAR)
    return PORT_IOERR;
  PortInstall(port, &kCallersDevice, handle);
  return PORT_OK;
}

}  // namespace bravik
