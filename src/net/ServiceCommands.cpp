/*
 * Builds the JSON argument objects of the commands from plain parameters, without a connection or
 * shared state. Each builder chains Add calls on a temporary Args, which turns into a Jsonf::Value
 * on return, so the order of the calls is the order of the members. Values go in unchecked and
 * unchanged, except that the runtime name is put in lower case.
 */
#include "net/ServiceCommands.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Lumavell::Net::ServiceCommands {

namespace {

// Members keep the order in which they are given.
class Args {
public:
    // Returns itself so that calls can be chained within one return statement.
    Args& Add(std::string_view key, Jsonf::Value value) {
        object_[key] = std::move(value);
        return *this;
    }
    // Hands the built object over; an Args is used once, as a temporary.
    operator Jsonf::Value() { return Jsonf::Value(std::move(object_)); }

private:
    Jsonf::Object object_;
};

std::string Lower(std::string_view text) {
    std::string out(text);
    // Taking unsigned char matters: std::tolower is undefined for negative values, and a byte such
    // as 0xC3 is -61 where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

Jsonf::Value CheckVersionArgs(std::string_view version, std::string_view runtime) {
    // Version "0.1.0" and runtime "LinuxPlayer" give version "0.1.0", platform "android", runtime
    // "linuxplayer". The platform is fixed; only the runtime tells where the client runs.
    return Args().Add("version", version).Add("platform", PLATFORM).Add("runtime", Lower(runtime));
}

Jsonf::Value UserLoginArgs(std::string_view name, std::string_view password) {
    return Args().Add("name", name).Add("password", password);
}

Jsonf::Value HandshakeArgs(std::string_view deviceId) { return Args().Add("deviceId", deviceId); }

Jsonf::Value PingArgs(std::int32_t time) { return Args().Add("time", time); }

Jsonf::Value MidiListQueryArgs(std::string_view query, std::int32_t page) {
    return Args().Add("query", query).Add("page", page);
}

Jsonf::Value HashArgs(std::string_view hash) { return Args().Add("hash", hash); }

Jsonf::Value MidiRecordListArgs(std::string_view hash, std::int32_t page) {
    return Args().Add("hash", hash).Add("page", page);
}

Jsonf::Value MidiCommentCreateArgs(std::string_view hash, std::string_view text) {
    return Args().Add("hash", hash).Add("text", text);
}

Jsonf::Value TranslateArgs(std::string_view src, std::string_view lang, std::string_view ns) {
    return Args().Add("src", src).Add("lang", lang).Add("namespace", ns);
}

Jsonf::Value MidiActionArgs(std::string_view hash, std::string_view action, std::int32_t value) {
    return Args().Add("hash", hash).Add("action", action).Add("value", value);
}

// The chain sets the member order, not the struct. `platform` has no field in ErrorReport and is
// put in between `exception` and `runtime`.
Jsonf::Value ErrorReportArgs(const ErrorReport& r) {
    return Args()
        .Add("version", r.version)
        .Add("message", r.message)
        .Add("stack", r.stack)
        .Add("exception", r.exception)
        .Add("platform", PLATFORM)
        .Add("runtime", Lower(r.runtime))
        .Add("sampleRate", r.sampleRate)
        .Add("bufferSize", r.bufferSize)
        .Add("model", r.model)
        .Add("name", r.name)
        .Add("os", r.os)
        .Add("cpu", r.cpu)
        .Add("gpu", r.gpu);
}

Jsonf::Value MidiBundleBuildArgs() { return Args(); }

}  // namespace Lumavell::Net::ServiceCommands
