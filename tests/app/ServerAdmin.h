#pragma once
// Runs one admin command of the lumavell-server program (add-midi, user add,
// setting) for the walks against the real service.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace Lumavell::Testing {

// `input` goes to the command's standard input; its exit code, -1 when it did not run.
inline int RunAdmin(const std::string& program, std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), program);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (failed == 0 && !input.empty()) {
        [[maybe_unused]] const ssize_t written = ::write(fds[1], input.data(), input.size());
    }
    ::close(fds[1]);
    if (failed != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Lumavell::Testing
