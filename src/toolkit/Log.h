#pragma once
// The application log: three levels, echoed to stderr, with listeners for
// whatever wants to show entries to the player (the error banners).

#include <functional>
#include <string>
#include <string_view>

namespace Systemf {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
};

using LogListener = std::function<void(const LogEntry&)>;

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Listeners run on the thread that logged, outside the log's lock, so a
    // listener may log again without deadlocking.
    static int Subscribe(LogListener listener);
    static void Unsubscribe(int id);

    // Tests that provoke errors on purpose turn the stderr echo off.
    static void SetEcho(bool echo);
};

std::string_view LogLevelName(LogLevel level);

}  // namespace Systemf
