// Many connections at once on the front's shared pieces (the worker pool,
// the connection list, the write queues), with a Stop while calls are in
// flight: run under ThreadSanitizer. Every connection gets each of its
// answers, in order, until the stop.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "StubService.h"
#include "WssTestClient.h"
#include "server/front/DevCertificate.h"
#include "server/front/ServiceFront.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {
namespace {

TEST(ServiceFrontTsanTest, ConcurrentClientsGetTheirAnswersInOrderAndStopEndsThemAll) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder folder;
    CertificateFiles files = EnsureDevCertificate(folder.path());
    Testing::StubHandler handler;
    Testing::StubSite site;
    site.covers["c.png"] = "PNG";
    FrontOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.certificate = files.certificate;
    options.key = files.key;
    options.ioThreads = 3;
    options.workerThreads = 4;
    ServiceFront front(options, handler, site);
    front.Start();

    constexpr int clients = 6;
    constexpr int calls = 40;
    std::atomic<int> inOrder{0};
    std::atomic<int> pages{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Testing::WssTestClient client(front.Port(), files.certificate);
            for (int i = 0; i < calls; ++i) {
                client.Send(R"({"id":"c)" + std::to_string(c) + "." + std::to_string(i) +
                            R"(","command":"ClAppPing","args":{"time":)" + std::to_string(i) + "}}");
            }
            for (int i = 0; i < calls; ++i) {
                auto answer = client.ReceiveAnswer();
                if (answer && answer->find(R"("data":)" + std::to_string(i) + "}") != std::string::npos) ++inOrder;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
            if (Testing::HttpsRequest(front.Port(), files.certificate, "GET", "/covers/c.png").status == 200) ++pages;
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(inOrder, clients * calls);
    EXPECT_EQ(pages, 10);

    // Connections with calls still flowing when the service stops.
    std::atomic<bool> closed{false};
    std::thread busy([&] {
        Testing::WssTestClient client(front.Port(), files.certificate);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!client.Closed() && std::chrono::steady_clock::now() < until) {
            try {
                client.Send(R"({"id":"busy","command":"ClAppPing","args":{"time":1}})");
            } catch (const std::exception&) {
                break;  // the service is gone; the read below sees how
            }
            client.ReceiveAnswer(std::chrono::milliseconds(500));
        }
        while (!client.Closed() && std::chrono::steady_clock::now() < until) client.Receive(std::chrono::seconds(1));
        closed = client.Closed().has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    front.Stop();
    busy.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(front.ConnectionCount(), 0u);
    Systemf::Log::SetEcho(true);
}

}  // namespace
}  // namespace Lumavell::Server::Front
