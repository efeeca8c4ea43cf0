/*
 * Starts the watcher binary as a child process with a given argument list and environment, and
 * captures its standard error and standard output. Two reader threads append the pipe contents to
 * stderr_ and stdout_ under mutex_ and notify changed_, so waitForLog can block until a text
 * appears. waitForExit polls waitpid until reaped_ is set. The destructor kills and reaps a child
 * that is still running, then joins the readers, which end when their pipes reach end of file.
 */
#include "watcher_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace kioskward::testing {

// The path comes from the KIOSKWARD_BINARY macro defined at build time.
std::string watcherBinary() { return KIOSKWARD_BINARY; }

WatcherProcess::WatcherProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> childEnv = env;
    // Only these variables are inherited, and only when the caller did not set them; nothing else
    // of the parent's environment reaches the child.
    for (const char* inherited : {"PATH", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(inherited); value != nullptr && !childEnv.contains(inherited))
            childEnv[inherited] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : childEnv) envStrings.push_back(name + "=" + value);

    std::vector<std::string> argStrings{watcherBinary()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, which stays alive until execve has run.
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int errPipe[2];
    int outPipe[2];
    // O_CLOEXEC closes the original pipe ends at exec, while the dup2 copies on descriptors 1 and
    // 2 do not carry the flag and stay open.
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // In the child, a failed execve exits with 127, which waitForExit then reports as an ordinary
    // exit code.
    if (pid_ == 0) {
        ::dup2(errPipe[1], 2);
        ::dup2(outPipe[1], 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    auto reader = [this](int fd, std::string& into) {
        char chunk[4096];
        ssize_t n;
        // An interrupted read is retried; end of file or any other error ends the reader.
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
            if (n <= 0) continue;
            {
                std::lock_guard lock(mutex_);
                into.append(chunk, static_cast<std::size_t>(n));
            }
            changed_.notify_all();
        }
        ::close(fd);
    };
    errReader_ = std::thread(reader, errPipe[0], std::ref(stderr_));
    outReader_ = std::thread(reader, outPipe[0], std::ref(stdout_));
}

WatcherProcess::~WatcherProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    errReader_.join();
    outReader_.join();
}

void WatcherProcess::signal(int number) { ::kill(pid_, number); }

bool WatcherProcess::running() const { return !reaped_; }

std::optional<int> WatcherProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
        // reaped_ is set once, after which status_ holds the final state and running reports
        // false.
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A timeout and a death by signal both give nullopt; terminatingSignal tells the two apart.
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}

std::optional<int> WatcherProcess::terminatingSignal() const {
    if (!reaped_ || !WIFSIGNALED(status_)) return std::nullopt;
    return WTERMSIG(status_);
}

std::string WatcherProcess::standardError() const {
    std::lock_guard lock(mutex_);
    return stderr_;
}

std::string WatcherProcess::standardOutput() const {
    std::lock_guard lock(mutex_);
    return stdout_;
}

bool WatcherProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stderr_.find(text) != std::string::npos; });
}

std::vector<std::string> WatcherProcess::logLines() const {
    std::vector<std::string> lines;
    // Splits a snapshot of stderr taken under the lock, so output arriving later is not included.
    std::istringstream in(standardError());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kioskward::testing
