// Documents are parsed on the network's threads and dropped on the main one:
// each arena and each thread's chunk cache must stay its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "storage/JsonContext.h"

TEST(JsonDocumentThreads, DocumentsParsedOnOneThreadAndFreedOnAnother) {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) text += "{\"id\":\"" + std::to_string(i) + "-a key that needs the heap\",\"n\":1},";
    text += "0]";
    const Jsonf::JsonContext json;
    std::vector<std::thread> threads;
    std::vector<std::vector<Jsonf::Document>> parsed(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 6; ++k) {
                parsed[t].push_back(json.Parse(text));
                if (k % 2) parsed[t].erase(parsed[t].begin());  // some freed where they were made
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The rest are freed here, their chunks cached by this thread.
    for (auto& documents : parsed) {
        for (const Jsonf::Document& document : documents) EXPECT_EQ(document->AsList().size(), 3001u);
        documents.clear();
    }
    EXPECT_EQ(json.Parse(text)->AsList().size(), 3001u);
}
