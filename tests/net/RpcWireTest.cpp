/*
 * Checks the JSON texts that client and service exchange, as literal strings, so a renamed member,
 * a changed order or an added space fails a test. The writing tests compare whole texts built by
 * RpcWire and by the argument builders in ServiceCommands. The reading tests go the other way in
 * two stages: ParseServerMessage checks the outer message, then ReadRpcResponse or
 * ReadHandshakeKey checks its args. Damaged input has to end in an exception at the stage that
 * reads it.
 */
#include "net/RpcWire.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/NetError.h"
#include "net/RequestId.h"
#include "net/ServiceCommands.h"
#include "net/Trial.h"
#include "storage/JsonError.h"
#include "storage/TranslationProto.h"

using namespace Lumavell::Net;
namespace Commands = Lumavell::Net::ServiceCommands;

namespace {
// The tests share this one context, which is const, so no test can change how another one writes
// or reads.
const Jsonf::JsonContext json;
}

// Remainders 0 to 25 give a to z and 26 to 35 give 0 to 9. For example 255 is 7 * 36 + 3 and
// becomes d, while 71 and 107 both leave 35 and become 9. The dot is inserted after the eighth
// character and uses up no input byte, so 11 bytes make 12 characters.
TEST(RequestId, MapsEachByteModulo36) {
    EXPECT_EQ(RequestId::FromBytes({0, 25, 26, 35, 36, 61, 62, 255, 71, 72, 107}), "az09az0d.9a9");
    std::set<std::string> seen;
    // Eleven free characters allow about 10^17 ids, so a repeat among 500 points to a broken
    // random source and not to chance.
    for (int i = 0; i < 500; ++i) {
        std::string id = RequestId::Generate();
        ASSERT_EQ(id.size(), 12u);
        ASSERT_EQ(id[8], '.');
        for (std::size_t c = 0; c < id.size(); ++c) {
            if (c == 8) continue;
            // The cast matters because islower is undefined for a negative char value.
            ASSERT_TRUE(std::islower(static_cast<unsigned char>(id[c])) || std::isdigit(id[c])) << id;
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST(RpcWire, WritesRequestsAndAnswersByteForByte) {
    // A time of 0 must still be written, as a plain integer.
    EXPECT_EQ(RpcWire::StringifyRequest(json, "abcdefgh.ijk", Commands::PING, Commands::PingArgs(0)),
              R"({"id":"abcdefgh.ijk","command":"ClAppPing","args":{"time":0}})");
    // The quote inside the id must come out escaped. The key bytes travel as Base64: 1, 2, 3 are
    // the 24 bits that split into 0, 16, 8, 3, which is AQID.
    EXPECT_EQ(RpcWire::StringifyReturnSuccess(json, "a", "srv\"1", RpcWire::HandshakeAnswer{{1, 2, 3}}),
              R"({"id":"a","command":"ClAppHandleRpcResponse","args":{"id":"srv\"1","data":{"key":"AQID"}}})");
    // A failed answer uses the same command as a successful one; the reader tells them apart by
    // the error member that stands where data would be.
    EXPECT_EQ(RpcWire::StringifyReturnError(json, "a", "s", "No key"),
              R"({"id":"a","command":"ClAppHandleRpcResponse","args":{"id":"s","error":"No key"}})");
}

TEST(ServiceCommands, ArgumentsKeepTheServicesOrder) {
    // greatCount, goodCount and badCount are left unset on purpose: they must appear as 0 instead
    // of being omitted, and version is written as 3 without being set here.
    Trial withdrawn;
    withdrawn.withdrew = true;
    withdrawn.hash = "0123456789abcdef0123456789abcdef";
    withdrawn.score = 1000;
    withdrawn.combo = 7;
    // The nearest float to 0.1 widens to 0.10000000149 as a double. The expected text is 0.1, so
    // the writer has to use the shortest digits that identify the float.
    withdrawn.accuracy = 0.1f;
    withdrawn.duration = 61234;
    withdrawn.perfectCount = 1;
    withdrawn.missCount = 5;
    // Filled by position, so the order of the fields in ErrorReport matters here. The platform is
    // no part of it; ErrorReportArgs adds that member and lowercases the runtime.
    Commands::ErrorReport report{"1.2.3", "boom", "at x", true,    "LinuxPlayer", 48000,
                                 1024,    "pc",   "box",  "Linux", "x86",         "OpenGLCore"};
    // Each pair is the written text and the expected one. The namespace is called "namespace" in a
    // translate request but "ns" in a stored translation, so the two shapes can't be swapped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {json.Stringify(Commands::TranslateArgs("Hi", "fr", "ui")), R"({"src":"Hi","lang":"fr","namespace":"ui"})"},
        {json.Stringify(Commands::MidiActionArgs("h", Commands::ACTION_LOVE, 0)),
         R"({"hash":"h","action":"love","value":0})"},
        {json.Stringify(Commands::MidiActionArgs("h", Commands::ACTION_VOTE, -1)),
         R"({"hash":"h","action":"vote","value":-1})"},
        {json.Stringify(Commands::CheckVersionArgs("1.0.7", "WindowsPlayer")),
         R"({"version":"1.0.7","platform":"android","runtime":"windowsplayer"})"},
        {json.Stringify(Commands::UserLoginArgs("ann", "pw")), R"({"name":"ann","password":"pw"})"},
        {json.Stringify(Commands::HandshakeArgs("dev")), R"({"deviceId":"dev"})"},
        {json.Stringify(Commands::MidiListQueryArgs("bach", 2)), R"({"query":"bach","page":2})"},
        {json.Stringify(Commands::MidiRecordListArgs("h", 0)), R"({"hash":"h","page":0})"},
        {json.Stringify(Commands::MidiCommentCreateArgs("h", "<b>")), R"({"hash":"h","text":"<b>"})"},
        {json.Stringify(Commands::HashArgs("h")), R"({"hash":"h"})"},
        {json.Stringify(Commands::MidiBundleBuildArgs()), "{}"},
        {json.Stringify(Lumavell::Storage::Protos::Api::TranslationProto{"Hi", "fr", "ui", "Salut"}),
         R"({"src":"Hi","lang":"fr","ns":"ui","text":"Salut"})"},
        {json.Stringify(withdrawn),
         R"({"withdrew":true,"hash":"0123456789abcdef0123456789abcdef","score":1000,"combo":7,"accuracy":0.1,)"
         R"("duration":61234,"perfectCount":1,"greatCount":0,"goodCount":0,"badCount":0,"missCount":5,"version":3})"},
        {json.Stringify(Commands::ErrorReportArgs(report)),
         R"({"version":"1.2.3","message":"boom","stack":"at x","exception":true,"platform":"android",)"
         R"("runtime":"linuxplayer","sampleRate":48000,"bufferSize":1024,"model":"pc","name":"box","os":"Linux",)"
         R"("cpu":"x86","gpu":"OpenGLCore"})"},
    };
    for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

TEST(RpcWire, ReadsTheServicesMessages) {
    auto message = RpcWire::ParseServerMessage(
        json, R"({"id":"s1","command":"SvAppHandleRpcResponse","args":{"id":"c1","error":"Bad","data":[1,2]}})");
    EXPECT_EQ(message.id, "s1");
    EXPECT_EQ(message.command, RpcWire::SV_HANDLE_RPC_RESPONSE);
    // The id inside args names the client's request being answered (c1); the outer id (s1) belongs
    // to the service's own message.
    auto response = RpcWire::ReadRpcResponse(message.args);
    EXPECT_EQ(response.id, "c1");
    EXPECT_EQ(response.error, "Bad");  // error and data both reach the caller
    ASSERT_TRUE(response.data.IsList());
    EXPECT_EQ(response.data.AsList().size(), 2u);

    // A null error counts as no error, and a missing data member reads as null, so a bare id is a
    // valid successful answer.
    auto bare = RpcWire::ReadRpcResponse(json.Parse(R"({"id":"c2","error":null})"));
    EXPECT_FALSE(bare.error);
    EXPECT_TRUE(bare.data.IsNull());
    // Parsing neither rejects an unfamiliar command nor a null args. Only leaving args out is an
    // error, as the next test shows.
    EXPECT_TRUE(RpcWire::ParseServerMessage(json, R"({"id":"s","command":"SvAppOther","args":null})").args.IsNull());

    auto handshake = RpcWire::ParseServerMessage(
        json, R"({"id":"s","command":"SvAppSecureHandshake","args":{"key":"BAEC"}})");
    // BAEC stands for the values 1, 0, 4, 2, whose 24 bits regroup into the bytes 4, 1, 2.
    EXPECT_EQ(RpcWire::ReadHandshakeKey(handshake.args), (std::vector<std::uint8_t>{4, 1, 2}));
}

TEST(RpcWire, DamagedMessagesFailWithAReason) {
    // In order: no text, cut off JSON, a list in place of the object, each of the three members
    // missing, then each with a wrong type. Only std::runtime_error is asked for, which leaves
    // JSON syntax errors free to have a type other than NetError.
    const std::vector<std::string> messages = {
        "",
        "{",
        "[1]",
        R"({"command":"SvAppHandleRpcResponse","args":{}})",
        R"({"id":"s","args":{}})",
        R"({"id":"s","command":"SvAppHandleRpcResponse"})",
        R"({"id":5,"command":"SvAppHandleRpcResponse","args":{}})",
        R"({"id":"s","command":true,"args":{}})",
        R"({"id":"s","command":"SvAppHandleRpcResponse","args":"x"})",
    };
    for (const std::string& text : messages) {
        EXPECT_THROW(RpcWire::ParseServerMessage(json, text), std::runtime_error) << text;
    }
    // These are valid JSON, so Parse succeeds and the NetError has to come from the reader. A
    // numeric error such as 404 is refused, not turned into text.
    const std::vector<std::string> responses = {R"({})", R"({"id":1})", R"({"id":"c","error":404})", "null"};
    for (const std::string& args : responses) {
        EXPECT_THROW(RpcWire::ReadRpcResponse(json.Parse(args)), NetError) << args;
    }
    // The last two strings fail in the Base64 step: @ is outside the alphabet, and BAE is one
    // character short of a group of four. That failure too must surface as NetError.
    const std::vector<std::string> handshakes = {R"({})", R"({"key":7})", R"({"key":"B@AC"})", R"({"key":"BAE"})",
                                                 "null"};
    for (const std::string& args : handshakes) {
        EXPECT_THROW(RpcWire::ReadHandshakeKey(json.Parse(args)), NetError) << args;
    }
}
