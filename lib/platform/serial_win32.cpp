// SPDX-License-Identifier: MIT
// Serial COM port on Windows: \\.\COM<n>, configured from a line definition such as
// "19200,n,8,1", reads that return at once, and a wait that sleeps between tries.
#include <windows.h>

#include <cstdio>

#include "clock.h"
#include "serial.h"

namespace bravik {
namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kWriteTimeoutMs = 5000;
constexpr uint32_t kLongWaitMs = 100;  // waits from this long on pause between tries
constexpr uint32_t kLongPauseMs = 25;
constexpr uint32_t kShortPauseMs = 1;  // shorter waits still sleep rather than spin

HANDLE ToHandle(PortHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

int SerialOpen(int portNumber, uint32_t bitRate, const LineSettings& line, PortHandle* handle) {
  char device[32];
  std::snprintf(device, sizeof device, "\\\\.\\COM%d", portNumber);
  char definition[48];
  std::snprintf(definition, sizeof definition, "%lu,%c,%d,%d", static_cast<unsigned long>(bitRate),
                line.parity, line.dataBits, line.stopBits);

  DCB dcb;
  ZeroMemory(&dcb, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!BuildCommDCBA(definition, &dcb)) return PORT_BADCONFIG;

  HANDLE port = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return PORT_IOERR;

  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  if (!SetCommMask(port, EV_RXCHAR) || !SetupComm(port, kQueueSize, kQueueSize) ||
      !SetCommTimeouts(port, &timeouts)) {
    CloseHandle(port);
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
  if (!SetCommState(port, &dcb)) {
    CloseHandle(port);
    return PORT_BADCONFIG;
  }

  *handle = reinterpret_cast<PortHandle>(port);
  SerialClear(*handle);
  return PORT_OK;
}

int SerialClose(PortHandle handle) {
  CancelIo(ToHandle(handle));
  return CloseHandle(ToHandle(handle)) ? PORT_OK : PORT_CLOSEERR;
}

int SerialClear(PortHandle handle) {
  const DWORD purge = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  return PurgeComm(ToHandle(handle), purge) ? PORT_OK : PORT_CLOSEERR;
}

int SerialWrite(PortHandle handle, const uint8_t* bytes, int length) {
  DWORD written = 0;
  if (!WriteFile(ToHandle(handle), bytes, static_cast<DWORD>(length), &written, nullptr) ||
      written != static_cast<DWORD>(length))
    return PORT_WRITEERR;
  return PORT_OK;
}

int SerialReadByte(PortHandle handle, uint32_t waitMs, uint8_t* byte) {
  const uint32_t deadline = DeadlineAfter(TickMs(), waitMs);
  const uint32_t pause = waitMs >= kLongWaitMs ? kLongPauseMs : kShortPauseMs;
  for (;;) {
    DWORD count = 0;
    if (ReadFile(ToHandle(handle), byte, 1, &count, nullptr)) {
      if (count == 1) return PORT_OK;
    } else if (GetLastError() == ERROR_INVALID_HANDLE) {
      return PORT_IOERR;
    }
    uint32_t remaining = TickRemaining(TickMs(), deadline);
    if (remaining == 0) return PORT_TIMEOUT;
    Sleep(remaining < pause ? remaining : pause);
  }
}

}  // namespace bravik
