#pragma once
// Collects what is logged while it lives, with the stderr echo off, for tests
// that log on purpose or check what was logged. Network and worker threads
// log while the test reads on the main thread, so every access takes a lock.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Log.h"

namespace Lumavell::Testing {

class LogCapture {
public:
    LogCapture() {
        Systemf::Log::SetEcho(false);
        id_ = Systemf::Log::Subscribe([this](const Systemf::LogEntry& entry) {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        });
    }
    ~LogCapture() {
        Systemf::Log::Unsubscribe(id_);
        Systemf::Log::SetEcho(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Systemf::LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // The texts in the order logged: all of them, or those of one level.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        for (const auto& entry : entries_) lines.push_back(entry.text);
        return lines;
    }
    std::vector<std::string> Lines(Systemf::LogLevel level) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        for (const auto& entry : entries_) {
            if (entry.level == level) lines.push_back(entry.text);
        }
        return lines;
    }

    // The texts of one level, each followed by a newline.
    std::string Text(Systemf::LogLevel level) const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& entry : entries_) {
            if (entry.level == level) text += entry.text + "\n";
        }
        return text;
    }

    bool Contains(std::string_view needle) const {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.text.find(needle) != std::string::npos) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Systemf::LogEntry> entries_;
    int id_ = 0;
};

}  // namespace Lumavell::Testing
