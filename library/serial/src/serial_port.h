// The serial port itself: exclusive open with raw settings at 230400 baud, command bytes, closing.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace cardilo::serial {

// Opens and configures the port. Gives the descriptor, or -1 (open failed), -2 (exclusive mode
// refused), -3 (file status flags), -4 (settings could not be read or applied). The settings
// found at open are stored in `original` so that closing can restore them.
int openSerialPort(const char* path, termios& original);

// Waits until the output queue is empty, for at most a few hundred ms; logs when it gives up.
// True when the queue drained (or the line cannot report its length).
bool drainOutput(int fd);

// Waits for queued output (bounded, see drainOutput) and discards what is left when the wait gave
// up, restores the original settings, ends exclusive mode, closes.
void closeSerialPort(int fd, const termios& original);

// Sends one command byte and waits (bounded, see drainOutput) until it has left the host, before
// anything is discarded. Gives what write gave (1 when the byte went out).
long sendCommand(int fd, std::uint8_t command);

// Throws away whatever the device has sent so far. Output is never discarded: on a
// pseudo-terminal (and on some USB adapters) discarding output right after a write can take the
// command byte with it, so every command is drained out instead (bounded, see drainOutput).
void discardPending(int fd);

// One read of at most `size` bytes with the port's time-out (0.1 s without any byte).
long readPort(int fd, void* buffer, std::size_t size);

// True for a read error that only a port which has gone away gives (the adapter was pulled, the
// other end of the line closed): EIO, ENXIO, ENODEV.
bool readErrorMeansGone(int error);

// True when the line has hung up: a read on it gives nothing, now and for ever.
bool lineHungUp(int fd);

}  // namespace cardilo::serial
