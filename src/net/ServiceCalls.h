#pragma once
// Every call of the client to the service, one method each, over
// NetManager::Rpc: the method builds the argument object (ServiceCommands)
// and reads the answer into the record its callers use (ServiceResults).
// Each callback is called exactly once, on a network thread (or at once on
// the caller's thread when not connected): hand the result to the main
// thread before touching anything of the screens. An answer of the wrong
// shape fails the call with "Unexpected answer to <command>: <why>".
//
//   Net::ServiceCalls calls(net, {"0.1.0", "LinuxPlayer"});
//   calls.ClAppMidiRecordList(hash, 0, [](auto error, std::vector<Api::MidiRecordProto> ranking) { ... });

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/NetManager.h"
#include "net/RpcCallback.h"
#include "net/ServiceResults.h"
#include "net/Trial.h"

namespace Lumavell::Net {

// What the version and error calls tell the service about this build and
// this machine.
struct ClientInfo {
    std::string version;  // the application's version text
    std::string runtime;  // the running platform's name; sent in lower case
    std::int32_t sampleRate = 0;
    std::int32_t bufferSize = 0;
    std::string model;
    std::string name;
    std::string os;
    std::string cpu;
    std::string gpu;  // the graphics interface's enumeration name
};

// Error empty: the result holds the answer. Otherwise the result is its
// type's zero value.
template <class T>
using ResultCallback = std::function<void(std::optional<std::string> error, T result)>;

class ServiceCalls {
public:
    using VersionProto = Storage::Protos::Api::VersionProto;
    using UserProto = Storage::Protos::Api::UserProto;
    using MidiProto = Storage::Protos::Api::MidiProto;
    using MidiRecordProto = Storage::Protos::Api::MidiRecordProto;
    using MidiCommentListProto = Storage::Protos::Api::MidiCommentListProto;
    template <class T>
    using WithTree = ServiceResults::WithTree<T>;

    // The NetManager must outlive this object; callbacks hold nothing of it.
    ServiceCalls(NetManager& net, ClientInfo info) : net_(net), info_(std::move(info)) {}

    // The platform word the service knows builds by.
    static std::string_view GetPlatform();
    const ClientInfo& Info() const { return info_; }

    void ClAppCheckVersion(ResultCallback<VersionProto> callback);
    // The user's record and the whole object the service answered. A login
    // that succeeds raises the connection's identified event (true).
    void ClAppUserLogin(std::string_view username, std::string_view password,
                        ResultCallback<WithTree<UserProto>> callback);
    void ClAppHandshake(std::string_view deviceId, RpcCallback callback = {});
    // The echoed time.
    void ClAppPing(std::int32_t time, ResultCallback<double> callback);
    // `page` 0 is the first.
    void ClAppMidiListQuery(std::string_view query, std::int32_t page, ResultCallback<std::vector<MidiProto>> callback);
    // The address to download the file from (into the web cache under `hash`).
    void ClAppMidiDownload(std::string_view hash, ResultCallback<std::string> callback);
    // The answer is not read; the outbox waits for it before it forgets a play.
    void ClAppTrialUpload(const Trial& trial, RpcCallback callback = {});
    void ClAppTrialUpload(const TrialUpload& trial, RpcCallback callback = {});
    // The record and the object, which the detail page stores unchanged.
    void ClAppMidiGet(std::string_view hash, ResultCallback<WithTree<MidiProto>> callback);
    void ClAppMidiRecordList(std::string_view hash, std::int32_t page,
                             ResultCallback<std::vector<MidiRecordProto>> callback);
    void ClAppMidiCommentList(std::string_view hash, ResultCallback<MidiCommentListProto> callback);
    // The list after the comment; only `comments` means anything in it.
    void ClAppMidiCommentCreate(std::string_view hash, std::string_view text,
                                ResultCallback<MidiCommentListProto> callback);
    // The translated text.
    void ClAppTranslate(std::string_view src, std::string_view lang, std::string_view ns,
                        ResultCallback<std::string> callback);
    // "love": 1 set, 0 cleared; "vote": +1 or -1. Only the error is read.
    void ClAppMidiAction(std::string_view hash, std::string_view action, std::int32_t value, RpcCallback callback = {});
    void ClAppErrorReport(std::string_view message, std::string_view stackTrace, bool isException,
                          RpcCallback callback = {});
    void ClAppMidiBundleBuild(RpcCallback callback = {});

private:
    NetManager& net_;
    ClientInfo info_;
};

}  // namespace Lumavell::Net
