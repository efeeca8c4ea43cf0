#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "device_log.h"

namespace cardilo::serial {
namespace {

// A write that cannot proceed within this time counts as not sent; a dead adapter or a peer that
// never reads must not hold up open or close.
constexpr int kWriteWaitMs = 200;

// How long queued output may take to leave the host. One command byte takes 43 us at 230400 baud;
// an adapter whose output has not drained in this time is wedged, and open and close (and with
// them the host's lock around them) must not wait for it.
constexpr auto kDrainLimit = std::chrono::milliseconds(300);
constexpr auto kDrainPoll = std::chrono::milliseconds(2);

termios rawSettings(const termios& original) {
  termios raw = original;
  cfmakeraw(&raw);
  raw.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  raw.c_cflag |= CS8 | CLOCAL | CREAD;
  raw.c_iflag &= ~(IXON | IXOFF | IXANY);
  raw.c_iflag |= IGNPAR;
  raw.c_oflag = 0;
  raw.c_lflag = 0;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;  // tenths of a second
  cfsetispeed(&raw, B230400);
  cfsetospeed(&raw, B230400);
  return raw;
}

}  // namespace

int openSerialPort(const char* path, termios& original) {
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::ioctl(fd, TIOCEXCL) == -1) {
    ::close(fd);
    return -2;
  }
  if (::fcntl(fd, F_SETFL, 0) == -1) {
    ::close(fd);
    return -3;
  }
  if (::tcgetattr(fd, &original) == -1) {
    ::close(fd);
    return -4;
  }
  termios raw = rawSettings(original);
  if (::tcsetattr(fd, TCSANOW, &raw) == -1) {
    ::close(fd);
    return -4;
  }
  return fd;
}

bool drainOutput(int fd) {
  const auto end = std::chrono::steady_clock::now() + kDrainLimit;
  for (;;) {
    int queued = 0;
    // A line that cannot tell its queue length has nothing to wait for.
    if (::ioctl(fd, TIOCOUTQ, &queued) == -1 || queued <= 0) return true;
    if (std::chrono::steady_clock::now() >= end) {
      logMsg("Output not drained after %d ms, %d bytes left\n",
             static_cast<int>(kDrainLimit.count()), queued);
      return false;
    }
    std::this_thread::sleep_for(kDrainPoll);
  }
}

void closeSerialPort(int fd, const termios& original) {
  // Closing a real terminal waits for its queued output (the kernel's closing wait, 30 s by
  // default), and the host holds its lock around close meanwhile: what did not drain is dropped.
  if (!drainOutput(fd)) ::tcflush(fd, TCOFLUSH);
  ::tcsetattr(fd, TCSANOW, &original);
  // Exclusive mode belongs to the terminal, not to the descriptor: it would outlive this close
  // when someone else still holds the terminal open (a pseudo-terminal's other users).
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

long sendCommand(int fd, std::uint8_t command) {
  pollfd writable{fd, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&writable, 1, kWriteWaitMs);
  } while (ready == -1 && errno == EINTR);
  if (ready <= 0 || (writable.revents & POLLOUT) == 0) return ready < 0 ? -1 : 0;
  long written;
  do {
    written = ::write(fd, &command, 1);
  } while (written == -1 && errno == EINTR);
  drainOutput(fd);
  return written;
}

void discardPending(int fd) {
  drainOutput(fd);
  ::tcflush(fd, TCIFLUSH);
}

long readPort(int fd, void* buffer, std::size_t size) {
  long got;
  do {
    got = ::read(fd, buffer, size);
  } while (got == -1 && errno == EINTR);
  return got;
}

bool readErrorMeansGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

bool lineHungUp(int fd) {
  pollfd line{fd, POLLIN, 0};
  if (::poll(&line, 1, 0) <= 0) return false;
  return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace cardilo::serial
