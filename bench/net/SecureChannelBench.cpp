// What the secure channel costs per use: one handshake (a fresh P-521 pair
// and the key agreement, run on the receiving thread) and one sealed request
// (fresh IV, AES-256-CTR, Base64, envelope text), against the plain request.

#include <benchmark/benchmark.h>

#include <string>

#include "net/EcdhKeyPair.h"
#include "net/RpcWire.h"
#include "net/SecureChannel.h"
#include "net/ServiceCommands.h"

using namespace Lumavell::Net;

static void BM_Handshake(benchmark::State& state) {
    EcdhKeyPair server = EcdhKeyPair::Generate();
    std::vector<std::uint8_t> serverKey = server.PublicKey();
    for (auto _ : state) {
        EcdhKeyPair pair = EcdhKeyPair::Generate();
        SecureChannel::Key key = SecureChannel::DeriveKey(pair.SharedSecret(serverKey));
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(pair.PublicKey());
    }
}
BENCHMARK(BM_Handshake)->Unit(benchmark::kMicrosecond);

static std::string Request(std::size_t textBytes) {
    Jsonf::JsonContext json;
    return RpcWire::StringifyRequest(json, "abcdefgh.123", ServiceCommands::MIDI_COMMENT_CREATE,
                                     ServiceCommands::MidiCommentCreateArgs("h", std::string(textBytes, 'x')));
}

static void BM_PlainRequest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Request(static_cast<std::size_t>(state.range(0))));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainRequest)->Arg(64)->Arg(4096);

static void BM_SealedRequest(benchmark::State& state) {
    Jsonf::JsonContext json;
    SecureChannel::Key key{};
    for (auto _ : state) {
        std::string text = Request(static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(json.Stringify(SecureChannel::Seal(key, "abcdefgh.123", text)));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealedRequest)->Arg(64)->Arg(4096);
BENCHMARK_MAIN();
