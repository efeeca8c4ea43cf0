// cardilo: the local HTTP bridge to the measurement library, its own service installer and its
// own service body. Announces the version, binds the library (or the emulation file), runs one
// command and points logging at the rotating log file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, as the network headers require
#include <windows.h>
// windows.h renames LoadLibrary and StartService to their A/W forms; our own functions of those
// names must keep them. Every later include of windows.h (through Asio) is a no-op.
#undef LoadLibrary
#undef StartService

#include <semaphore>
#else
#include <pthread.h>
#endif

#include "cardilo/binding/binding.h"
#include "cardilo/log/logger.h"
#include "cardilo/recording/recording.h"
#include "cardilo/server/api/control_routes.h"
#include "cardilo/server/server.h"
#include "cardilo/service/log.h"
#include "cardilo/service/service.h"
#include "cardilo/systemd/systemd.h"
#include "cardilo/ui/static.h"

namespace {

using cardilo::log::Program;
using Error = std::optional<std::string>;

constexpr char kServiceVersion[] = "1.5.0";
constexpr char kServiceName[] = "cardilo";

struct Flags {
  std::string input;               // -i: data input file to emulate CARDILO device
  std::string record;              // -record: folder for recordings of the event streams
  std::string recordMaxMb;         // -record-max-mb: cap of that folder
  std::vector<std::string> args;   // what follows the flags
};

constexpr char kCommandNames[] = "install, uninstall, start, stop, restart, serve, version";

void PrintUsage(const char* program) {
  std::fprintf(stderr, "Usage of %s:\n  -i string\n    \tdata input file to emulate CARDILO device\n", program);
  std::fprintf(stderr,
               "  -record string\n    \tfolder to record every event stream in, for replay with -i "
               "(default $CARDILO_RECORD_DIR, else off)\n"
               "  -record-max-mb int\n    \ttotal size of the recordings in MiB, oldest removed first "
               "(default $CARDILO_RECORD_MAX_MB, else %s)\n",
               std::to_string(cardilo::recording::kDefaultCapMiB).c_str());
  std::fputs("Commands (one, after the flags):\n"
             "  serve      run the HTTP service in the foreground until Ctrl-C or SIGTERM\n"
             "  install    install the system service \"cardilo\"\n"
             "  uninstall  stop and remove the system service\n"
             "  start      start the system service\n"
             "  stop       stop the system service\n"
             "  restart    stop, then start the system service\n"
             "  version    print the program path and the version\n"
             "  (none)     run as the system service when the service manager starts the program\n",
             stderr);
}

[[noreturn]] void FlagError(const char* program, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  PrintUsage(program);
  std::exit(2);
}

// Flags come first ("-i x", "-i=x", "--i x"); parsing stops at the first argument that is not
// a flag or after "--". "-h" prints the usage and ends with status 0, an unknown flag with 2.
Flags ParseFlags(int argc, char** argv) {
  Flags flags;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') FlagError(argv[0], "bad flag syntax: " + arg);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "h" || name == "help") {
      PrintUsage(argv[0]);
      std::exit(0);
    }
    if (name != "i" && name != "record" && name != "record-max-mb")
      FlagError(argv[0], "flag provided but not defined: -" + name);
    if (!value) {
      if (i + 1 >= argc) FlagError(argv[0], "flag needs an argument: -" + name);
      value = argv[++i];
    }
    (name == "i" ? flags.input : name == "record" ? flags.record : flags.recordMaxMb) = *value;
  }
  for (; i < argc; ++i) flags.args.emplace_back(argv[i]);
  return flags;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// On Windows "/var/log/ostrel/" means \var\log\ostrel\ on the current drive. Written with
// backslashes it is read so everywhere (Wine takes a path that starts with "/" as a host path).
void SetupLogger() { cardilo::log::SetupLogger(cardilo::log::LogDirectory().make_preferred()); }

// The web UI's route: the built-in static file store.
void ServeUI(const cardilo::server::ExchangePtr& exchange) {
  exchange->response() = cardilo::ui::ServeStatic(exchange->request());
  exchange->Send();
}

#ifndef _WIN32
// Blocks the termination signals for this thread and every thread started after this call.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A shell starts background commands with SIGINT ignored; an ignored signal never reaches sigwait.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return set;
}

int WaitForStopSignal(const sigset_t& set) {
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  return signal;
}
#else
std::binary_semaphore consoleStop{0};

// Ctrl-C, Ctrl-Break and closing the console window; the handler runs on a thread of its own.
void WaitForConsoleStop() {
  ::SetConsoleCtrlHandler(
      [](DWORD) -> BOOL {
        consoleStop.release();
        return TRUE;
      },
      TRUE);
  consoleStop.acquire();
}
#endif

// Starts the HTTP server. When it cannot listen (the port taken, most often) the reason is
// logged, and also shown on standard error: the log file alone would leave a process running
// that serves nothing while it looks like a success.
std::unique_ptr<cardilo::server::Server> StartServer() {
  std::string stopped;
  auto server = cardilo::server::Run(ServeUI, &stopped);
  if (!server) cardilo::log::Console(stopped);
  return server;
}

// `serve`: runs the HTTP server in the foreground. It ends on SIGTERM or SIGINT by closing the
// server, which ends an open stream and so closes the device, instead of being killed mid-way.
// Ends at once with status 1 when the server cannot listen.
int Serve() {
  SetupLogger();
#ifndef _WIN32
  sigset_t stopSignals = BlockStopSignals();
  auto server = StartServer();
  if (!server) return 1;
  int signal = WaitForStopSignal(stopSignals);
  cardilo::log::Default().Print(std::string("main: stopping on signal ") + ::strsignal(signal));
#else
  auto server = StartServer();
  if (!server) return 1;
  WaitForConsoleStop();
  cardilo::log::Default().Print("main: stopping on console signal");
#endif
  server->Close();
  return 0;
}

// The recording settings, read only by the commands that stream (`serve` and the service run):
// a bad one never blocks `version`, `uninstall` and the rest. The error of a bad one.
Error ConfigureRecording(const Flags& flags) {
  cardilo::recording::Options options;
  if (auto error = cardilo::recording::ReadOptions(flags.record, flags.recordMaxMb, options)) return error;
  cardilo::recording::Configure({options.folder, options.capBytes, {}, {}});
  return std::nullopt;
}

// No command (or an unknown one): run as the system service unless a person started us. A
// service that cannot listen ends as a failed service (status 1; on Windows the service
// manager is told so) instead of reporting itself running with nothing to serve.
int RunDefault(const Flags& flags) {
  SetupLogger();
  if (cardilo::service::IsInteractiveSession()) return 0;
  // Under a service manager a refusal would only restart the service in a loop: it runs unrecorded.
  if (auto bad = ConfigureRecording(flags))
    cardilo::log::Default().Print("recording: " + *bad + "; streams are not recorded");
  auto server = StartServer();
  if (!server) {
    cardilo::service::ReportServiceFailed(kServiceName, "the HTTP server could not listen");
    return 1;
  }
  cardilo::service::RunSystemService(kServiceName);
  server->Close();
  return 0;
}

Error Install() {
  auto unit = cardilo::systemd::FSByte(false, cardilo::systemd::kUnitPath);
  if (!unit.ok()) Program().Fatal("main: can't read the unit file: " + unit.error);
  std::string text(reinterpret_cast<const char*>(unit.data.data()), unit.data.size());
  Error error = cardilo::service::InstallService(kServiceName, kServiceName, text);
  SetupLogger();
  return error;
}

Error Restart() {
  if (auto error = cardilo::service::StopService(kServiceName)) Program().Print("main: can't stop service: " + *error);
  return cardilo::service::StartService(kServiceName);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);  // a vanished peer is a write error, not the end of the process
#endif
  // Lines of the service control code go through the same logger as everything else.
  cardilo::service::SetLogWriter([](std::string_view text) { cardilo::log::Default().Print(text); });

  Program().Print(std::string("CARDILO service version  ") + kServiceVersion);
  cardilo::server::CardiloServiceVersion = kServiceVersion;

  Flags flags = ParseFlags(argc, argv);

  if (flags.input.empty()) {
    if (auto error = cardilo::lib::LoadLibrary()) {
      if (!error->hint.empty()) {
        Program().Print(error->text);
        Program().Fatal("main: hint: " + error->hint);
      }
      Program().Fatal(error->text);
    }
    Program().Print("using cardilo library version " + cardilo::lib::Version());
    cardilo::server::CardiloLibraryVersion = cardilo::lib::Version();
  } else {
    Program().Print("loading emulation file " + flags.input);
    if (auto error = cardilo::lib::EnableDeviceEmulation(flags.input)) Program().Fatal(*error);
  }

  std::string command = flags.args.empty() ? "" : Lower(flags.args.front());
  Error error;
  if (command == "install") {
    error = Install();
  } else if (command == "uninstall") {
    cardilo::service::StopService(kServiceName);
    error = cardilo::service::UninstallService(kServiceName);
  } else if (command == "start") {
    error = cardilo::service::StartService(kServiceName);
  } else if (command == "stop") {
    error = cardilo::service::StopService(kServiceName);
  } else if (command == "restart") {
    error = Restart();
  } else if (command == "serve") {
    // A person started it: a bad recording setting is a usage error, as a bad flag is.
    if (auto bad = ConfigureRecording(flags)) FlagError(argv[0], *bad);
    return Serve();
  } else if (command == "version") {
    std::printf("%s %s", argv[0], kServiceVersion);
    std::fflush(stdout);
  } else {
    if (!command.empty())
      Program().Print("main: unknown command \"" + flags.args.front() + "\" (commands: " + kCommandNames +
                      "); running as with no command");
    return RunDefault(flags);
  }
  if (error) {
    std::printf("%s\n", error->c_str());
    return 1;  // installers and scripts see the failure, not only a person reading the text
  }
  return 0;
}
