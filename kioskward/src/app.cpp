#include "app.hpp"

#include <cstdio>
#include <iostream>

#include "command_line.hpp"
#include "event_sender.hpp"
#include "http_client.hpp"
#include "logger.hpp"
#include "options.hpp"
#include "poll_loop.hpp"
#include "redact.hpp"
#include "stop_signal.hpp"
#include "ticker.hpp"

namespace kioskward {

int runWatcher(const std::vector<std::string>& args) {
    // First: redaction already reads URLs with the HTTP library's URL API.
    initialiseHttp();
    const Config defaults = configFromEnvironment(processEnvironment());
    Config config = defaults;
    const CommandLine commandLine = parseCommandLine(args, config);
    if (commandLine.outcome == CommandLine::Outcome::Help) {
        std::cout << usageText(defaults) << std::flush;
        return 0;
    }

    const Redactor redactor(config.secret, config.authHeader, {config.statsURL, config.eventURL});
    Logger logger;
    logger.setRedactor(redactor);
    if (commandLine.outcome == CommandLine::Outcome::Error) {
        // Values given so far may be secrets: the message goes through the same redaction as the log.
        std::cerr << redactor.apply(commandLine.error) << "\n" << usageText(defaults) << std::flush;
        return 2;
    }
    if (config.eventURL.empty()) {
        logger.log("--event-url is required");
        logger.log("give the event endpoint URL as -event-url URL or in the environment variable KIOSKWARD_EVENT_URL");
        return 1;
    }
    if (config.interval.count() <= 0) {
        logger.log("--interval must be greater than zero");
        return 1;
    }

    // Before any thread exists, so every thread inherits the blocked stop signals.
    SignalWatcher::blockStopSignals();
    HttpClient client({config.timeout, config.allowInsecureTLS}, redactor);
    logger.log("kioskward started: stats=" + redactURL(config.statsURL) + " event=" + redactURL(config.eventURL) +
               " interval=" + formatDuration(config.interval));

    StopSignal stop;
    SignalWatcher watcher(stop, [&logger](int) { logger.log("second stop signal: ending at once"); });
    Ticker ticker(config.interval, Ticker::Clock::now());
    EventSender sender(config, client, logger);
    PollLoop(config, client, sender, logger, stop, ticker).run();
    logger.log("kioskward stopped");
    return 0;
}

}  // namespace kioskward
