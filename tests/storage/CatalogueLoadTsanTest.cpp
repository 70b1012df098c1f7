// A catalogue large enough to be read by several threads, with damaged
// documents among the good ones: what the readers leave for the main thread.

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "storage/ResourceStorage.h"

using namespace Lumavell::Storage;
using namespace Lumavell::Storage::Testing;
using Systemf::LogLevel;

TEST(CatalogueLoad, ManyDocumentsReadInParallelMatchTheirFiles) {
    TempFolder dir;
    constexpr int COUNT = 9000;  // three chunks of names to fold, too
    PutFile(dir / "Db/albums/a", R"({"_id":"a","name":"A","date":"2020-01-01"})");
    PutFile(dir / "Db/songs/s", R"({"_id":"s","albumId":"a","name":"S","track":1})");
    for (int i = 0; i < COUNT; ++i) {
        std::string id = "m" + std::to_string(10000 + i);
        PutFile(dir / "Db/midis" / id,
                i % 500 == 7 ? std::string("{broken") : R"({"_id":")" + id + R"(","songId":"s","name":")" + id + "\"}");
    }
    CatalogueEnvironment env;
    env.dataDirectory = dir.path();
    LogCapture log;
    ResourceStorage catalogue(env);
    catalogue.LoadMidis();
    const int broken = COUNT / 500;
    ASSERT_EQ(catalogue.MidiProtoList().size(), static_cast<std::size_t>(COUNT - broken));
    std::vector<MidiPtr> midis = catalogue.QueryMidisBySongId("s");
    ASSERT_EQ(midis.size(), catalogue.MidiProtoList().size());
    for (std::size_t i = 1; i < midis.size(); ++i) EXPECT_LT(*midis[i - 1]->name, *midis[i]->name);
    EXPECT_EQ(catalogue.Search("m1").MidiCount(), catalogue.MidiProtoList().size());
    EXPECT_EQ(catalogue.Search("m18999").MidiCount(), 1u);
    EXPECT_EQ(log.Lines(LogLevel::Warning).size(), static_cast<std::size_t>(2 * broken));  // moved aside, skipped
}
