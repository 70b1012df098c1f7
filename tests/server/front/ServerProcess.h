#pragma once
// The real lumavell-server program run by a test: started with arguments,
// its output read until it says where it listens, stopped by a signal.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace Lumavell::Server::Front::Testing {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (failed != 0) throw std::runtime_error("Cannot start " + args[0]);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Reads the output until the "Listening on ... port N" line; the port.
    std::uint16_t WaitForPort() {
        static const std::regex listening("Listening on [^ ]+ port ([0-9]+)");
        for (;;) {
            std::smatch match;
            if (std::regex_search(output_, match, listening)) return static_cast<std::uint16_t>(std::stoi(match[1]));
            if (!ReadSome()) throw std::runtime_error("The server ended before listening:\n" + output_);
        }
    }
    // Sends `signal` and waits for the exit; the exit code (128 + signal
    // when it died of one).
    int Stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return *exitCode_;
    }
    const std::string& Output() const { return output_; }

private:
    bool ReadSome() {
        char buffer[4096];
        ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> exitCode_;
};

}  // namespace Lumavell::Server::Front::Testing
