// SPDX-License-Identifier: MIT
// The in-memory port's operations.
#include "memory_port.h"

namespace bravik_test {
namespace {

using bravik::Port;

// The port's context holds the MemoryPort that InstallMemoryPort handed over; each operation below
// reaches its state through this cast.
MemoryPort* Memory(Port* port) { return static_cast<MemoryPort*>(port->context); }

// Counts the operation; true when it is the one (or one of those) set to fail.
bool Fails(MemoryPort* memory) {
  // Counting before the check makes calls 1-based: with failAtCall 3 only the third operation
  // fails, and with failForGood also set the third and every later one fail.
  ++memory->calls;
  if (memory->failAtCall == 0) return false;
  return memory->failForGood ? memory->calls >= memory->failAtCall
                             : memory->calls == memory->failAtCall;
}

int Close(Port* port) {
  MemoryPort* memory = Memory(port);
  // closed is set even when this close is made to fail.
  memory->closed = true;
  return Fails(memory) ? memory->failure : bravik::PORT_OK;
}

int Clear(Port* port) {
  MemoryPort* memory = Memory(port);
  if (Fails(memory)) return memory->failure;
  ++memory->clears;
  return bravik::PORT_OK;
}

int Write(Port* port, const uint8_t* bytes, int length) {
  MemoryPort* memory = Memory(port);
  if (Fails(memory)) return memory->failure;
  memory->output.insert(memory->output.end(), bytes, bytes + length);
  return bravik::PORT_OK;
}

int ReadByte(Port* port, uint32_t, uint8_t* byte) {
  MemoryPort* memory = Memory(port);
  if (Fails(memory)) return memory->failure;
  // Only the entry at nextSilence is checked, so silences must be in ascending order; two equal
  // entries give two time-outs in a row before the byte at that position.
  if (memory->nextSilence < memory->silences.size() &&
      memory->silences[memory->nextSilence] <= memory->readPosition) {
    ++memory->nextSilence;
    return bravik::PORT_TIMEOUT;
  }
  // Input that has run out reads as a time-out, never as end of stream.
  if (memory->readPosition == memory->input.size()) return bravik::PORT_TIMEOUT;
  *byte = memory->input[memory->readPosition++];
  return bravik::PORT_OK;
}

const bravik::PortOperations kMemoryPort = {Close, Clear, Write, ReadByte};

}  // namespace

void InstallMemoryPort(Port* port, MemoryPort* memory) {
  bravik::PortInstall(port, &kMemoryPort, 0, memory);
}

}  // namespace bravik_test
