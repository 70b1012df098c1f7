#pragma once
// Runs work(i) for every i below count, on a few threads when there is much
// to do. For loading work that is mostly waiting on the kernel (one small
// file per document) or independent per item: work(i) must touch only what
// belongs to item i and read-only shared data, and must not throw (an
// exception leaving a helper thread ends the program). Returns when all is done.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace Lumavell::Storage {

template <class Work>
void ForEachInParallel(std::size_t count, Work&& work, std::size_t minPerThread = 512) {
    std::size_t threads = std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), count / minPerThread});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        const std::size_t batch = std::max<std::size_t>(1, minPerThread / 8);
        for (std::size_t begin; (begin = next.fetch_add(batch)) < count;) {
            for (std::size_t i = begin; i < std::min(count, begin + batch); ++i) work(i);
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one do it all.
    }
    run();
}

}  // namespace Lumavell::Storage
