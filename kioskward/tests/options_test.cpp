#include <gtest/gtest.h>

#include <map>

#include "command_line.hpp"
#include "options.hpp"

namespace kioskward {
namespace {

using namespace std::chrono_literals;

EnvLookup fakeEnvironment(std::map<std::string, std::string> values) {
    return [values](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Options, BuiltInDefaults) {
    const Config config = configFromEnvironment(fakeEnvironment({}));
    EXPECT_EQ(config.statsURL, "http://127.0.0.1:3570/stats");
    EXPECT_EQ(config.eventURL, "");
    EXPECT_EQ(config.interval, 2s);
    EXPECT_EQ(config.timeout, 5s);
    EXPECT_EQ(config.authHeader, "");
    EXPECT_EQ(config.secretHeader, "X-Kioskward-Token");
    EXPECT_EQ(config.secret, "");
    EXPECT_FALSE(config.emitInitial);
    EXPECT_FALSE(config.allowInsecureTLS);
    EXPECT_TRUE(config.notifySocketChange);
    EXPECT_TRUE(config.notifyStatsOutage);
}

TEST(Options, EnvironmentOverridesDefaults) {
    const Config config = configFromEnvironment(fakeEnvironment({
        {"KIOSKWARD_STATS_URL", "http://ws:1/stats"},
        {"KIOSKWARD_EVENT_URL", "https://api/v2/events"},
        {"KIOSKWARD_INTERVAL", "1m30s"},
        {"KIOSKWARD_TIMEOUT", "1500ms"},
        {"KIOSKWARD_AUTH_HEADER", "Bearer x"},
        {"KIOSKWARD_SECRET_HEADER", "x-token"},
        {"KIOSKWARD_SECRET", " s "},
        {"KIOSKWARD_EMIT_INITIAL", "TRUE"},
        {"KIOSKWARD_INSECURE_SKIP_VERIFY", " yes "},
        {"KIOSKWARD_NOTIFY_SOCKET_CHANGE", "off"},
        {"KIOSKWARD_NOTIFY_STATS_OUTAGE", "0"},
    }));
    EXPECT_EQ(config.statsURL, "http://ws:1/stats");
    EXPECT_EQ(config.eventURL, "https://api/v2/events");
    EXPECT_EQ(config.interval, 90s);
    EXPECT_EQ(config.timeout, 1500ms);
    EXPECT_EQ(config.authHeader, "Bearer x");
    EXPECT_EQ(config.secretHeader, "x-token");
    EXPECT_EQ(config.secret, " s ");  // texts are taken as they are
    EXPECT_TRUE(config.emitInitial);
    EXPECT_TRUE(config.allowInsecureTLS);
    EXPECT_FALSE(config.notifySocketChange);
    EXPECT_FALSE(config.notifyStatsOutage);
}

TEST(Options, EmptyOrBadEnvironmentValuesMeanTheDefault) {
    const Config config = configFromEnvironment(fakeEnvironment({
        {"KIOSKWARD_STATS_URL", ""},
        {"KIOSKWARD_SECRET_HEADER", ""},
        {"KIOSKWARD_INTERVAL", "fast"},
        {"KIOSKWARD_TIMEOUT", ""},
        {"KIOSKWARD_NOTIFY_SOCKET_CHANGE", "   "},
        {"KIOSKWARD_NOTIFY_STATS_OUTAGE", ""},
    }));
    EXPECT_EQ(config.statsURL, "http://127.0.0.1:3570/stats");
    EXPECT_EQ(config.secretHeader, "X-Kioskward-Token");
    EXPECT_EQ(config.interval, 2s);
    EXPECT_EQ(config.timeout, 5s);
    EXPECT_TRUE(config.notifySocketChange);
    EXPECT_TRUE(config.notifyStatsOutage);
}

TEST(Options, EnvironmentFlagValues) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"1", true},  {"true", true},   {"TRUE", true},  {" yes ", true}, {"On", true},
                 {"\tyes\n", true}, {"0", false}, {"false", false}, {"no", false}, {"y", false},
                 {"enabled", false}, {"t", false}, {"2", false}};
    for (const auto& c : cases) EXPECT_EQ(parseEnvFlag(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(CommandLine, AcceptsEveryWritingOfAnOption) {
    Config config = configFromEnvironment(fakeEnvironment({{"KIOSKWARD_EVENT_URL", "http://env/"}}));
    const CommandLine result = parseCommandLine(
        {"-stats-url", "http://a/stats", "--event-url=http://b/events", "--interval", "1.5s", "-timeout=250ms",
         "-emit-initial", "--insecure-skip-verify=true", "-notify-socket-change=false", "--notify-stats-outage=0",
         "-secret=", "-auth-header", "Bearer a=b"},
        config);
    ASSERT_EQ(result.outcome, CommandLine::Outcome::Run) << result.error;
    EXPECT_EQ(config.statsURL, "http://a/stats");
    EXPECT_EQ(config.eventURL, "http://b/events");
    EXPECT_EQ(config.interval, 1500ms);
    EXPECT_EQ(config.timeout, 250ms);
    EXPECT_TRUE(config.emitInitial);
    EXPECT_TRUE(config.allowInsecureTLS);
    EXPECT_FALSE(config.notifySocketChange);
    EXPECT_FALSE(config.notifyStatsOutage);
    EXPECT_EQ(config.secret, "");
    EXPECT_EQ(config.authHeader, "Bearer a=b");
}

TEST(CommandLine, RejectsMistakesWithAClearMessage) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-nope"}, "option provided but not defined: -nope"},
        {{"-interval"}, "option needs an argument: -interval"},
        {{"-interval", "soon"}, "invalid value \"soon\" for option -interval: invalid duration \"soon\""},
        {{"-emit-initial=maybe"}, "invalid value \"maybe\" for option -emit-initial: invalid boolean value"},
        {{"-emit-initial", "false"}, "unexpected argument: false"},
        {{"---interval=2s"}, "bad option syntax: ---interval"},  // what follows '=' may be a secret
        {{"-=x"}, "bad option syntax: -"},
        {{"--", "extra"}, "unexpected argument: extra"},
    };
    for (const auto& c : cases) {
        Config config;
        const CommandLine result = parseCommandLine(c.args, config);
        EXPECT_EQ(result.outcome, CommandLine::Outcome::Error) << c.message;
        EXPECT_EQ(result.error, c.message);
    }
}

TEST(CommandLine, HelpAndTerminator) {
    for (const char* help : {"-h", "--help", "-help"}) {
        Config config;
        EXPECT_EQ(parseCommandLine({"-interval=1s", help}, config).outcome, CommandLine::Outcome::Help) << help;
    }
    Config config;
    EXPECT_EQ(parseCommandLine({"-interval=1s", "--"}, config).outcome, CommandLine::Outcome::Run);
}

TEST(CommandLine, UsageShowsDefaultsButNeverSecrets) {
    Config defaults = configFromEnvironment(fakeEnvironment({{"KIOSKWARD_SECRET", "hush"},
                                                             {"KIOSKWARD_AUTH_HEADER", "Bearer hush2"},
                                                             {"KIOSKWARD_STATS_URL", "http://u:hush3@ws/stats"}}));
    const std::string usage = usageText(defaults);
    EXPECT_NE(usage.find("  -interval duration\n    \tpoll interval (env KIOSKWARD_INTERVAL, default 2s)\n"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find("secret header value (env KIOSKWARD_SECRET, set)"), std::string::npos);
    EXPECT_NE(usage.find("default \"http://u:xxxxx@ws/stats\""), std::string::npos);
    EXPECT_EQ(usage.find("hush"), std::string::npos);
}

}  // namespace
}  // namespace kioskward
