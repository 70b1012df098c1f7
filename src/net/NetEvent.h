#pragma once
// An event raised from network threads: listeners may be added and removed
// at any time from any thread. A raise calls the listeners of one snapshot
// outside the lock, so a listener may unsubscribe (or subscribe) itself; one
// removed during a raise may still receive that raise. A listener that throws
// is logged and the others still run.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Log.h"

namespace Lumavell::Net {

template <class... Args>
class NetEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Ids are never 0.
    int Subscribe(Listener listener) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*listeners_);
        next->push_back({++lastId_, std::make_shared<Listener>(std::move(listener))});
        listeners_ = std::move(next);
        return lastId_;
    }
    void Unsubscribe(int id) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*listeners_);
        std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
        listeners_ = std::move(next);
    }
    bool HasSubscribers() const {
        std::lock_guard lock(mutex_);
        return !listeners_->empty();
    }
    void Invoke(const Args&... args) const {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = listeners_;
        }
        for (const Entry& entry : *snapshot) {
            try {
                (*entry.listener)(args...);
            } catch (const std::exception& e) {
                Systemf::Log::Error(std::string("A network event listener failed: ") + e.what());
            } catch (...) {
                Systemf::Log::Error("A network event listener failed");
            }
        }
    }

private:
    struct Entry {
        int id;
        std::shared_ptr<Listener> listener;
    };
    using List = std::vector<Entry>;

    mutable std::mutex mutex_;
    std::shared_ptr<const List> listeners_ = std::make_shared<List>();
    int lastId_ = 0;
};

}  // namespace Lumavell::Net
