#pragma once
// Every command the client sends to the service and its argument object,
// members in the order the service expects them. NetManager's call methods
// pass these to Rpc; building them apart keeps the orders testable without a
// connection.

#include <cstdint>
#include <string_view>

#include "storage/JsonValue.h"

namespace Lumavell::Net::ServiceCommands {

inline constexpr std::string_view CHECK_VERSION = "ClAppCheckVersion";
inline constexpr std::string_view USER_LOGIN = "ClAppUserLogin";
inline constexpr std::string_view HANDSHAKE = "ClAppHandshake";
inline constexpr std::string_view PING = "ClAppPing";
inline constexpr std::string_view MIDI_LIST_QUERY = "ClAppMidiListQuery";
inline constexpr std::string_view MIDI_DOWNLOAD = "ClAppMidiDownload";
inline constexpr std::string_view TRIAL_UPLOAD = "ClAppTrialUpload";  // args: the Trial record itself
inline constexpr std::string_view MIDI_GET = "ClAppMidiGet";
inline constexpr std::string_view MIDI_RECORD_LIST = "ClAppMidiRecordList";
inline constexpr std::string_view MIDI_COMMENT_LIST = "ClAppMidiCommentList";
inline constexpr std::string_view MIDI_COMMENT_CREATE = "ClAppMidiCommentCreate";
inline constexpr std::string_view TRANSLATE = "ClAppTranslate";
inline constexpr std::string_view MIDI_ACTION = "ClAppMidiAction";
inline constexpr std::string_view ERROR_REPORT = "ClAppErrorReport";
inline constexpr std::string_view MIDI_BUNDLE_BUILD = "ClAppMidiBundleBuild";

// The platform word the service knows builds by (GetPlatform).
inline constexpr std::string_view PLATFORM = "android";
inline constexpr std::string_view ACTION_LOVE = "love";
inline constexpr std::string_view ACTION_VOTE = "vote";

// `runtime` is the running platform's name as the engine reports it; it is
// sent in lower case.
Jsonf::Value CheckVersionArgs(std::string_view version, std::string_view runtime);
Jsonf::Value UserLoginArgs(std::string_view name, std::string_view password);
Jsonf::Value HandshakeArgs(std::string_view deviceId);
Jsonf::Value PingArgs(std::int32_t time);
Jsonf::Value MidiListQueryArgs(std::string_view query, std::int32_t page);
Jsonf::Value HashArgs(std::string_view hash);  // MidiDownload, MidiGet, MidiCommentList
Jsonf::Value MidiRecordListArgs(std::string_view hash, std::int32_t page);
Jsonf::Value MidiCommentCreateArgs(std::string_view hash, std::string_view text);
// The third member is named `namespace`, not `ns`.
Jsonf::Value TranslateArgs(std::string_view src, std::string_view lang, std::string_view ns);
// "love": 1 set, 0 cleared; "vote": +1 or -1.
Jsonf::Value MidiActionArgs(std::string_view hash, std::string_view action, std::int32_t value);

struct ErrorReport {
    std::string_view version;
    std::string_view message;
    std::string_view stack;
    bool exception = false;
    std::string_view runtime;
    std::int32_t sampleRate = 0;
    std::int32_t bufferSize = 0;
    std::string_view model;
    std::string_view name;
    std::string_view os;
    std::string_view cpu;
    std::string_view gpu;  // the graphics interface's enumeration name
};
Jsonf::Value ErrorReportArgs(const ErrorReport& report);
Jsonf::Value MidiBundleBuildArgs();  // an empty object

}  // namespace Lumavell::Net::ServiceCommands
