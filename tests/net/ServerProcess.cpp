/*
 * Runs the real server as a child process for tests. Start spawns it with its output sent to a
 * file, then polls that file and the port until the server accepts a connection, exits or runs out
 * of time. The output also supplies the port chosen by the server and the path of its certificate.
 * Kill ends and reaps the child but keeps the port and folder, so another Start resumes on the
 * same port and database. A pid_ above 0 means there is a child still to be reaped.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace Lumavell::Net::Testing {

namespace {

// A file that can't be opened reads as empty. The child may still be writing, so the text can end
// in the middle of a line.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool Accepts(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The port in "Listening on ADDRESS port N: ...", 0 while the line is not
// complete yet.
std::uint16_t PrintedPort(const std::string& printed, std::size_t listening) {
    const std::size_t at = printed.find(" port ", listening);
    const std::size_t end = printed.find(':', listening);
    if (at == std::string::npos || end == std::string::npos || end < at) return 0;
    std::uint16_t port = 0;
    const char* first = printed.data() + at + 6;
    auto [next, error] = std::from_chars(first, printed.data() + end, port);
    // Accepts the number only if every character up to the colon was a digit. One above 65535 is
    // out of range and also gives 0, which Start treats as not known yet.
    return error == std::errc{} && next == printed.data() + end ? port : 0;
}

}  // namespace

ServerProcess::ServerProcess(std::filesystem::path program, std::filesystem::path folder, std::uint16_t port)
    : program_(std::move(program)), folder_(std::move(folder)), port_(port) {}

ServerProcess::~ServerProcess() { Kill(); }

// The address has port 0, which makes the kernel pick a free port; getsockname then reads it back.
// The socket is closed before returning, so the port is not reserved.
std::uint16_t ServerProcess::FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void ServerProcess::Start(double limitSeconds) {
    if (pid_ > 0) return;
    // Each start gets its own file. Otherwise the "Listening on" line of an earlier run could be
    // mistaken for the new server being ready.
    const std::filesystem::path output = folder_ / ("server-" + std::to_string(++starts_) + ".out");
    std::vector<std::string> args = {program_.string(),     "serve", "--port",
                                     std::to_string(port_), "--dev", "--bind",
                                     "127.0.0.1",           "--db",  (folder_ / "service.db").string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: stderr copies whatever stdout refers to at that moment.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    int failed = posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        // A failed spawn leaves the pid unspecified, and Kill must not signal some unrelated
        // process.
        pid_ = -1;
        throw std::runtime_error("Cannot start " + program_.string());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        std::string printed = ReadAll(output);
        const std::size_t listening = printed.find("Listening on");
        // Port 0: the server bound a port of its own choosing, and says which.
        if (listening != std::string::npos && port_ == 0) port_ = PrintedPort(printed, listening);
        // Being able to connect is the real sign of readiness. While the port is still 0, the next
        // round reads the file again.
        if (listening != std::string::npos && port_ != 0 && Accepts(port_)) {
            const std::string mark = "Development certificate: ";
            if (auto at = printed.find(mark); at != std::string::npos) {
                auto start = at + mark.size();
                certificate_ = printed.substr(start, printed.find('\n', start) - start);
            }
            return;
        }
        int status = 0;
        const bool exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        // waitpid has already reaped the child, so its pid may be reused; clearing it turns the
        // Kill below into a no-op. After a timeout the child is still running and Kill does end
        // it.
        if (exited) pid_ = -1;
        if (exited || std::chrono::steady_clock::now() > end) {
            Kill();
            throw std::runtime_error("lumavell-server did not start listening on port " + std::to_string(port_) + ": " +
                                     printed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ServerProcess::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL only requests the end. Waiting for it reaps the zombie and makes sure the process is
    // gone before a restart uses its port and database.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace Lumavell::Net::Testing
