/*
 * Writes each log entry to stderr while the echo is on, then hands it to the subscribed listeners.
 * The three level methods all go through Write. One process-wide state is shared: its mutex guards
 * the subscriber list and the id counter, while the echo flag is atomic and read without the lock.
 */
#include "toolkit/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Systemf {

namespace {

struct Subscriber {
    int id;
    LogListener listener;
};

struct LogState {
    std::mutex mutex;
    std::vector<Subscriber> subscribers;
    int nextId = 1;
    std::atomic<bool> echo{true};
};

// Built on the first call, so logging also works from another static object's constructor.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    LogState& state = State();
    if (state.echo.load(std::memory_order_relaxed)) {
        // A string_view need not end in a null character, so each length is passed along.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LogLevelName(level).size()), LogLevelName(level).data(),
                     static_cast<int>(text.size()), text.data());
    }
    // The calls go to a copy, so a listener may subscribe or unsubscribe while it runs; one
    // removed after the copy still gets this entry.
    std::vector<Subscriber> listeners;
    {
        std::lock_guard lock(state.mutex);
        if (state.subscribers.empty()) return;
        listeners = state.subscribers;
    }
    LogEntry entry{level, std::string(text)};
    for (const Subscriber& s : listeners) s.listener(entry);
}

int Log::Subscribe(LogListener listener) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    int id = state.nextId++;
    state.subscribers.push_back({id, std::move(listener)});
    return id;
}

void Log::Unsubscribe(int id) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.subscribers, [id](const Subscriber& s) { return s.id == id; });
}

void Log::SetEcho(bool echo) { State().echo.store(echo, std::memory_order_relaxed); }

}  // namespace Systemf
