/*
 * Starts a throwaway PostgreSQL server for the test program and hands out databases on it. Shared
 * does the start on its first call; later calls get the same cluster, or null and a reason when
 * the server programs are not installed. Start makes a temporary folder, runs initdb and pg_ctl
 * through Run, and then forks a watcher that waits on a pipe, so that the server and folder go
 * away even if the tests crash. Tests ask NewDatabase for an address and give it back to
 * DropDatabase. One mutex guards both the shared cluster and the counter behind the database
 * names.
 */
#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "PostgresCluster.h"

namespace Lumavell::Server::Testing {

namespace {

// The newest installed version's programs, or "".
std::string FindBinaries() {
    glob_t found{};
    std::vector<std::string> folders;
    if (::glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) {
            folders.push_back(std::filesystem::path(found.gl_pathv[i]).parent_path().string());
        }
    }
    ::globfree(&found);
    if (folders.empty()) return {};
    // The newest major version: the folder names are its number.
    auto version = [](const std::string& folder) {
        // "/usr/lib/postgresql/16/bin" gives "16" and so 16. Compared as text, "9.6" would sort
        // after "16"; as numbers, 9 comes before 16.
        return std::atoi(std::filesystem::path(folder).parent_path().filename().c_str());
    };
    std::sort(folders.begin(), folders.end(),
              [&](const std::string& a, const std::string& b) { return version(a) < version(b); });
    // Only the newest folder is looked at: if it lacks initdb or pg_ctl the result is "", even
    // when an older version is complete.
    for (const char* program : {"initdb", "pg_ctl"}) {
        if (!std::filesystem::exists(folders.back() + "/" + program)) return {};
    }
    return folders.back();
}

int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Port 0 in the zeroed address asks the kernel to pick a port, and getsockname reads back
    // which one it was.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(s);
    if (port == 0) throw std::runtime_error("no free port");
    return port;
}

// Runs a program (as `nobody` when we are root) and waits for it; its output
// goes to `log`.
int Run(std::vector<std::string> args, const std::string& log) {
    // initdb and the server refuse to run as root. The prefix has to go in before argv is filled,
    // since argv points into the strings of args.
    if (::geteuid() == 0) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);  // else the child's copy of unwritten output is written twice
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // The program's exit code is passed on, with 127 from the child if execv fails. A child ended
    // by a signal gives -1, so callers need only compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::mutex sharedMutex;
std::unique_ptr<PostgresCluster> shared;
std::string sharedWhy;
bool sharedTried = false;

}  // namespace

PostgresCluster* PostgresCluster::Shared(std::string& why) {
    std::lock_guard lock(sharedMutex);
    if (!sharedTried) {
        sharedTried = true;
        std::string binaries = FindBinaries();
        if (binaries.empty()) {
            sharedWhy =
                "the PostgreSQL server programs (initdb, postgres, pg_ctl under /usr/lib/postgresql/*/bin) "
                "are not installed: apt-get install postgresql";
        } else {
            // Moved into shared only once Start has returned; if Start throws, the destructor runs
            // Stop on the half-started cluster.
            std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
            cluster->Start(binaries);
            shared = std::move(cluster);
            // Stopped as the program ends, after every test.
            std::atexit([] { shared.reset(); });
        }
    }
    why = sharedWhy;
    return shared.get();
}

void PostgresCluster::Start(const std::string& binaries) {
    binaries_ = binaries;
    std::string pattern = (std::filesystem::temp_directory_path() / "lumavell-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for PostgreSQL");
    folder_ = pattern;
    // mkdtemp opens the folder to its owner alone, and as root that is not the user the server
    // runs as.
    if (::geteuid() == 0) {
        passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            throw std::runtime_error("cannot give " + folder_ + " to the user nobody");
        }
    }
    port_ = FreePort();
    std::string log = folder_ + "/log.txt";
    std::string data = folder_ + "/data";
    // "-A trust" lets Address go without a password. Log segments of 1 MB allow the min_wal_size
    // of 2MB below, which must hold at least two segments.
    if (Run({binaries_ + "/initdb", "-D", data, "-A", "trust", "-U", "lumavell", "-E", "UTF8", "--no-locale",
             "--no-sync", "--wal-segsize=1"},
            log) != 0) {
        throw std::runtime_error("initdb failed; see " + log);
    }
    // With no listen address the server is reached only through a socket in the folder, and the
    // port is just part of that socket's file name. The settings that are off give up crash safety
    // for speed, as the data is thrown away. wal_level=minimal needs max_wal_senders=0, or the
    // server will not start.
    std::string options = "-k " + folder_ + " -p " + std::to_string(port_) +
                          " -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                          "-c max_connections=200 -c wal_level=minimal -c max_wal_senders=0 -c min_wal_size=2MB "
                          "-c max_wal_size=16MB";
    if (Run({binaries_ + "/pg_ctl", "-D", data, "-o", options, "-l", folder_ + "/server.txt", "-w", "-t", "60",
             "start"},
            log) != 0) {
        throw std::runtime_error("the PostgreSQL server did not start; see " + folder_ + "/server.txt");
    }
    running_ = true;

    // The watcher: when this program ends in any way, the pipe's write end
    // closes and the watcher stops the server and removes the folder.
    int fds[2];
    if (::pipe(fds) == 0) {
        std::vector<std::string> stop = {binaries_ + "/pg_ctl", "-D", data, "-m", "immediate", "-w", "stop"};
        if (::geteuid() == 0) stop.insert(stop.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
        std::vector<char*> argv;
        for (std::string& a : stop) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        pid_t watcher = ::fork();
        if (watcher == 0) {
            ::close(fds[1]);
            ::setsid();
            char byte;
            // Nothing is written to the pipe, so read blocks until the last copy of the write end
            // is closed and then returns 0. Hence the watcher closes its own copy first, and the
            // parent marks its copy close-on-exec so that programs started later do not hold it
            // open.
            while (::read(fds[0], &byte, 1) != 0) {
            }
            // execv replaces the process that calls it, so pg_ctl gets a child of its own and the
            // watcher lives on to remove the folder.
            pid_t stopper = ::fork();
            if (stopper == 0) {
                int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::execv(argv[0], argv.data());
                ::_exit(127);
            }
            int status;
            ::waitpid(stopper, &status, 0);
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            ::_exit(0);
        }
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        watcherPipe_ = fds[1];
    }
}

void PostgresCluster::Stop() {
    if (running_) {
        // "fast" cuts off clients that are still connected instead of waiting for them to leave.
        Run({binaries_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "stop"}, "/dev/null");
        running_ = false;
    }
    if (watcherPipe_ >= 0) {
        ::close(watcherPipe_);  // the watcher finds the server stopped and removes the folder
        watcherPipe_ = -1;
    } else {
        // Without a watcher nobody else would remove the folder.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

PostgresCluster::~PostgresCluster() { Stop(); }

namespace {

void AdminCommand(const std::string& base, const std::string& sql) {
    PGconn* connection = PQconnectdb(base.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the connection and the message text with it.
        std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot reach the test cluster: " + message);
    }
    PGresult* result = PQexec(connection, sql.c_str());
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    std::string message = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (!ok) throw std::runtime_error(sql + " failed: " + message);
}

}  // namespace

void PostgresCluster::DropDatabase(const std::string& address) {
    // "postgresql:///NAME?..." as NewDatabase made it.
    std::string name = address.substr(std::string("postgresql:///").size());
    // "test3?host=..." becomes "test3".
    name = name.substr(0, name.find('?'));
    AdminCommand(Address("postgres"), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::string PostgresCluster::Address(const std::string& database) const {
    // libpq takes a host that starts with a slash as a socket folder; it has to be the one Start
    // passed with -k.
    return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) + "&user=lumavell";
}

std::string PostgresCluster::NewDatabase() {
    std::string name;
    {
        // The lock covers only the counter, so two callers get different names while the slower
        // CREATE DATABASE runs outside it.
        std::lock_guard lock(sharedMutex);
        name = "test" + std::to_string(++databases_);
    }
    // Copying the template's files is quicker than writing them to the log.
    AdminCommand(Address("postgres"), "CREATE DATABASE " + name + " STRATEGY = FILE_COPY");
    return Address(name);
}

}  // namespace Lumavell::Server::Testing
