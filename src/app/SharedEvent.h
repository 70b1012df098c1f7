#pragma once
// An event that any thread may subscribe to, unsubscribe from and raise.
// Listeners run on the raising thread, outside the lock, so a listener may
// unsubscribe itself or raise again.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Lumavell {

template <class... Args>
class SharedEvent {
public:
    using Listener = std::function<void(Args...)>;

    int Subscribe(Listener listener) {
        std::lock_guard lock(mutex_);
        int id = ++lastId_;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }
    void Unsubscribe(int id) {
        std::lock_guard lock(mutex_);
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void Invoke(Args... args) {
        std::vector<Entry> copy;
        {
            std::lock_guard lock(mutex_);
            copy = listeners_;
        }
        for (const Entry& e : copy) e.listener(args...);
    }

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::mutex mutex_;
    std::vector<Entry> listeners_;
    int lastId_ = 0;
};

}  // namespace Lumavell
