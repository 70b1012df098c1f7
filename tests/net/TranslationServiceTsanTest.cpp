// Answers fill the translation cache on other threads while the main thread
// asks, flushes and changes the language.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "net/TranslationService.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;

namespace {

TEST(TranslationServiceTsanTest, AnswersFromOtherThreadsMeetTheMainThreadsQuestions) {
    Lumavell::Testing::TempFolder folder;
    Systemf::Log::SetEcho(false);  // the refused answers log from their threads
    std::mutex mutex;
    std::vector<std::pair<std::string, TranslationService::Answer>> waiting;
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    {
        TranslationService service;
        service.Init({[] { return true; },
                      [&](const std::string& src, const std::string& lang, const std::string&,
                          TranslationService::Answer answer) {
                          std::lock_guard lock(mutex);
                          waiting.emplace_back(lang + ":" + src, std::move(answer));
                      }},
                     folder.path());
        std::vector<std::thread> answering;
        for (int t = 0; t < 3; ++t) {
            answering.emplace_back([&, t] {
                while (!done) {
                    std::pair<std::string, TranslationService::Answer> next;
                    {
                        std::lock_guard lock(mutex);
                        if (waiting.empty()) continue;
                        next = std::move(waiting.back());
                        waiting.pop_back();
                    }
                    if (t == 0) next.second("refused", {});
                    else next.second(std::nullopt, "[" + next.first + "]");
                }
            });
        }
        for (int round = 0; round < 200; ++round) {
            service.SetLang(round % 2 ? "de" : "ja");
            for (int i = 0; i < 20; ++i) {
                const std::string src = "text " + std::to_string(i);
                service.Translate(src, TranslationService::UI_APP);
                service.Translate(src, TranslationService::UI_APP, [&](std::string) { ++delivered; });
            }
            if (round % 50 == 0) service.Flush();
        }
        // The answering threads may not have run at all yet on a busy machine:
        // the last round's callbacks wait for them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (delivered == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        done = true;
        for (std::thread& t : answering) t.join();
        // The questions never answered are dropped with their callbacks.
        waiting.clear();
        service.Flush();
    }
    EXPECT_GT(delivered.load(), 0);
    Systemf::Log::SetEcho(true);
}

}  // namespace
