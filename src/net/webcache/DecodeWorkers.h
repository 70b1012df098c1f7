#pragma once
// A few threads for the web cache's slow steps (decoding pictures, hashing,
// cutting corners, writing files), so that the main thread only hands work
// out and takes results in. Tasks must not throw; a task still queued when
// the workers stop is dropped unrun.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Lumavell::Net {

class DecodeWorkers {
public:
    explicit DecodeWorkers(int threads);
    ~DecodeWorkers();  // waits for the tasks that are running
    DecodeWorkers(const DecodeWorkers&) = delete;
    DecodeWorkers& operator=(const DecodeWorkers&) = delete;

    void Post(std::function<void()> task);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Lumavell::Net
