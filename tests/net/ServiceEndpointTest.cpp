/*
 * Checks ParseServiceUrl with two tables: URLs it must accept, with the endpoint expected, and
 * URLs it must refuse, with a piece of the message expected. The parser's second argument says
 * where the URL came from and returns as the prefix of a refusal.
 */
#include "net/ServiceEndpoint.h"

#include <gtest/gtest.h>

#include "net/NetError.h"

using namespace Lumavell::Net;

TEST(ServiceEndpoint, ReadsHostPortAndPath) {
    struct Case {
        const char* url;
        ServiceEndpoint expected;
    };
    // The rows also fix the defaults and the normal form: the host becomes lower case, a missing
    // port becomes 443, an IPv6 host loses its brackets, and a query without a path gets a slash,
    // so "?region=asia" is kept as "/?region=asia".
    const Case cases[] = {
        {"wss://localhost:8443/websocket", {"localhost", 8443, "/websocket"}},
        {"WSS://Play.Example.COM/websocket", {"play.example.com", 443, "/websocket"}},
        {"wss://10.0.0.7:9000", {"10.0.0.7", 9000, "/"}},
        {"wss://[::1]:8443/websocket", {"::1", 8443, "/websocket"}},
        {"wss://host?region=asia", {"host", 443, "/?region=asia"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseServiceUrl(c.url, "test"), c.expected) << c.url;
    }
    // Url() has to put the brackets back, or the colons of the address would run into the one
    // before the port.
    EXPECT_EQ(ParseServiceUrl("wss://[::1]:8443/websocket", "t").Url(), "wss://[::1]:8443/websocket");
    EXPECT_TRUE(ParseServiceUrl("wss://127.0.0.1/", "t").IsIpAddress());
    EXPECT_FALSE(ParseServiceUrl("wss://localhost/", "t").IsIpAddress());
}

TEST(ServiceEndpoint, RefusesAnythingElseNamingWhereItCameFrom) {
    struct Case {
        const char* url;
        const char* problem;
    };
    // 65536 is read as a number and refused for its range, while the twenty-digit port is refused
    // as no number at all.
    const Case cases[] = {
        {"ws://localhost:8443/websocket", "only the secure scheme"},
        {"https://localhost/websocket", "only the secure scheme"},
        {"localhost:8443", "only the secure scheme"},
        {"", "only the secure scheme"},
        {"wss://", "no host"},
        {"wss://:8443/websocket", "no host"},
        {"wss://localhost:/websocket", "the port is no number"},
        {"wss://localhost:0/websocket", "not between 1 and 65535"},
        {"wss://localhost:65536/websocket", "not between 1 and 65535"},
        {"wss://localhost:84x3/websocket", "the port is no number"},
        {"wss://localhost:99999999999999999999/", "the port is no number"},
        {"wss://user:pw@localhost/websocket", "user names and passwords"},
        {"wss://localhost/websocket#top", "fragment"},
        {"wss://local host/websocket", "space"},
        {"wss://localhost/web\nsocket", "control"},
        {"wss://h\xc3\xa9te/websocket", "non-ASCII"},
        {"wss://bad_name/websocket", "no host name"},
        {"wss://-bad.example/websocket", "no host name"},
        {"wss://a..b/websocket", "no host name"},
        {"wss://999.1.1.1/websocket", "no host name or IPv4"},
        {"wss://[::1/websocket", "closing bracket"},
        {"wss://[nothing]/websocket", "no IPv6 address"},
        {"wss://[::1]x/websocket", "after the IPv6 address"},
    };
    for (const Case& c : cases) {
        try {
            ParseServiceUrl(c.url, "--service");
            ADD_FAILURE() << "accepted " << c.url;
        } catch (const NetError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(message.rfind("--service: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
}
