/*
 * Sends the service's commands through NetManager::Rpc, pairing each command's arguments with the
 * way its answer is read. Calls with a typed result wrap the caller's callback in Reading, which
 * turns the JSON answer into a record or an error text; the others hand their RpcCallback to Rpc
 * as it is. Login adds a step of its own, raising the identified event after the caller has its
 * result. The client info is used only by the version check and the error report.
 */
#include "net/ServiceCalls.h"

#include <exception>
#include <utility>

#include "net/ServiceCommands.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

namespace Commands = ServiceCommands;
namespace Results = ServiceResults;

namespace {

// The RPC callback that reads the answer with `read` and hands the record
// on. The caller's callback runs outside the try, so its own failure is not
// taken for a damaged answer (InvokeRpcCallback logs it).
template <class T, class Read>
RpcCallback Reading(std::string_view command, ResultCallback<T> callback, Read read) {
    // An empty callback stays empty. Wrapped, it would look callable to Rpc and then throw
    // std::bad_function_call when the answer came. The answer is then not parsed at all.
    if (!callback) return {};
    // `command` is captured as a view, so its text must live until the answer arrives; the
    // constants of ServiceCommands do.
    return [command, callback = std::move(callback), read](std::optional<std::string> error, Jsonf::Value data) {
        // An error from the connection or the service passes through unchanged, and `data` is not
        // read.
        if (error) {
            callback(std::move(error), T{});
            return;
        }
        // Stays empty when `read` throws, which is how the code after the try tells a failed
        // reading from a good one.
        std::optional<T> result;
        std::string failure;
        try {
            result.emplace(read(data));
        } catch (const std::exception& e) {
            failure = "Unexpected answer to " + std::string(command) + ": " + e.what();
        }
        if (!result) {
            // Logged before the next line moves the text out of `failure`.
            Systemf::Log::Warning(failure);
            callback(std::move(failure), T{});
            return;
        }
        callback(std::nullopt, std::move(*result));
    };
}

}  // namespace

// The same constant goes into the version check and the error report, so this matches what the
// service is told.
std::string_view ServiceCalls::GetPlatform() { return Commands::PLATFORM; }

void ServiceCalls::ClAppCheckVersion(ResultCallback<VersionProto> callback) {
    net_.Rpc(Commands::CHECK_VERSION, Commands::CheckVersionArgs(info_.version, info_.runtime),
             Reading(Commands::CHECK_VERSION, std::move(callback), Results::ReadVersion));
}

void ServiceCalls::ClAppUserLogin(std::string_view username, std::string_view password,
                                  ResultCallback<WithTree<UserProto>> callback) {
    // A login on a running connection: what waits for a user (the outbox)
    // hears of it as of one made at the connect.
    NetManager& net = net_;
    // Captures the NetManager and not `this`, so the answer may arrive after this ServiceCalls is
    // gone. `then` is callable even when the caller passed no callback, so Reading still wraps it
    // and the event is still raised. An answer that cannot be read as a user arrives here as an
    // error and counts as a failed login.
    ResultCallback<WithTree<UserProto>> then = [&net, callback = std::move(callback)](std::optional<std::string> error,
                                                                                      WithTree<UserProto> user) {
        const bool loggedIn = !error;
        if (callback) callback(std::move(error), std::move(user));
        // Comes after the callback, so the listeners find whatever the callback has stored about
        // the user. A callback that throws keeps the event from being raised.
        if (loggedIn) net.onIdentifiedEvent.Invoke(true);
    };
    net_.Rpc(Commands::USER_LOGIN, Commands::UserLoginArgs(username, password),
             Reading(Commands::USER_LOGIN, std::move(then), Results::ReadUser));
}

// Without Reading, the callback receives the raw JSON answer and has to check its shape itself.
void ServiceCalls::ClAppHandshake(std::string_view deviceId, RpcCallback callback) {
    net_.Rpc(Commands::HANDSHAKE, Commands::HandshakeArgs(deviceId), std::move(callback));
}

// A double holds each 32-bit integer exactly, so a time echoed unchanged compares equal to the one
// sent.
void ServiceCalls::ClAppPing(std::int32_t time, ResultCallback<double> callback) {
    net_.Rpc(Commands::PING, Commands::PingArgs(time), Reading(Commands::PING, std::move(callback), Results::ReadPing));
}

// A failed call also delivers an empty list, so callers must look at the error to tell it from a
// query without hits.
void ServiceCalls::ClAppMidiListQuery(std::string_view query, std::int32_t page,
                                      ResultCallback<std::vector<MidiProto>> callback) {
    net_.Rpc(Commands::MIDI_LIST_QUERY, Commands::MidiListQueryArgs(query, page),
             Reading(Commands::MIDI_LIST_QUERY, std::move(callback), Results::ReadMidiList));
}

void ServiceCalls::ClAppMidiDownload(std::string_view hash, ResultCallback<std::string> callback) {
    net_.Rpc(Commands::MIDI_DOWNLOAD, Commands::HashArgs(hash),
             Reading(Commands::MIDI_DOWNLOAD, std::move(callback), Results::ReadDownloadAddress));
}

// The record itself is the argument, with no builder in between. Both overloads send the same
// command and differ only in the record type.
void ServiceCalls::ClAppTrialUpload(const Trial& trial, RpcCallback callback) {
    net_.Rpc(Commands::TRIAL_UPLOAD, trial, std::move(callback));
}

void ServiceCalls::ClAppTrialUpload(const TrialUpload& trial, RpcCallback callback) {
    net_.Rpc(Commands::TRIAL_UPLOAD, trial, std::move(callback));
}

void ServiceCalls::ClAppMidiGet(std::string_view hash, ResultCallback<WithTree<MidiProto>> callback) {
    net_.Rpc(Commands::MIDI_GET, Commands::HashArgs(hash),
             Reading(Commands::MIDI_GET, std::move(callback), Results::ReadMidi));
}

void ServiceCalls::ClAppMidiRecordList(std::string_view hash, std::int32_t page,
                                       ResultCallback<std::vector<MidiRecordProto>> callback) {
    net_.Rpc(Commands::MIDI_RECORD_LIST, Commands::MidiRecordListArgs(hash, page),
             Reading(Commands::MIDI_RECORD_LIST, std::move(callback), Results::ReadRecordList));
}

void ServiceCalls::ClAppMidiCommentList(std::string_view hash, ResultCallback<MidiCommentListProto> callback) {
    net_.Rpc(Commands::MIDI_COMMENT_LIST, Commands::HashArgs(hash),
             Reading(Commands::MIDI_COMMENT_LIST, std::move(callback), Results::ReadCommentList));
}

// Shares its reader with ClAppMidiCommentList, so a change to that reader affects both calls.
void ServiceCalls::ClAppMidiCommentCreate(std::string_view hash, std::string_view text,
                                          ResultCallback<MidiCommentListProto> callback) {
    net_.Rpc(Commands::MIDI_COMMENT_CREATE, Commands::MidiCommentCreateArgs(hash, text),
             Reading(Commands::MIDI_COMMENT_CREATE, std::move(callback), Results::ReadCommentList));
}

// The three texts have the same type, so the compiler does not notice swapped arguments here or in
// TranslateArgs.
void ServiceCalls::ClAppTranslate(std::string_view src, std::string_view lang, std::string_view ns,
                                  ResultCallback<std::string> callback) {
    net_.Rpc(Commands::TRANSLATE, Commands::TranslateArgs(src, lang, ns),
             Reading(Commands::TRANSLATE, std::move(callback), Results::ReadTranslation));
}

// Neither `action` nor `value` is checked here. ACTION_VOTE with -1 sends action "vote" and value
// -1 beside the hash.
void ServiceCalls::ClAppMidiAction(std::string_view hash, std::string_view action, std::int32_t value,
                                   RpcCallback callback) {
    net_.Rpc(Commands::MIDI_ACTION, Commands::MidiActionArgs(hash, action, value), std::move(callback));
}

void ServiceCalls::ClAppErrorReport(std::string_view message, std::string_view stackTrace, bool isException,
                                    RpcCallback callback) {
    // Filled by position, so the order must follow the fields of ErrorReport; two swapped texts
    // would still compile. The report holds views into info_ and the parameters and must not
    // outlive this call.
    const Commands::ErrorReport report{info_.version, message,          stackTrace,       isException,
                                       info_.runtime, info_.sampleRate, info_.bufferSize, info_.model,
                                       info_.name,    info_.os,         info_.cpu,        info_.gpu};
    net_.Rpc(Commands::ERROR_REPORT, Commands::ErrorReportArgs(report), std::move(callback));
}

void ServiceCalls::ClAppMidiBundleBuild(RpcCallback callback) {
    net_.Rpc(Commands::MIDI_BUNDLE_BUILD, Commands::MidiBundleBuildArgs(), std::move(callback));
}

}  // namespace Lumavell::Net
