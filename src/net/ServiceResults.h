#pragma once
// What the callers of the service read out of each answer, as records. An
// answer of the wrong shape (a list where an object belongs, a member that
// does not convert, a download address that is no web address) throws
// NetError naming the command and what is wrong: the call fails with that
// text, nothing else happens.

#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonValue.h"
#include "storage/MidiCommentProto.h"
#include "storage/MidiProto.h"
#include "storage/MidiRecordProto.h"
#include "storage/UserProto.h"
#include "storage/VersionProto.h"

namespace Lumavell::Net::ServiceResults {

namespace Api = Storage::Protos::Api;

// A record and the tree it was read from, for callers that keep the
// service's object unchanged (the logged-in user, a MIDI's record in the
// document store).
template <class T>
struct WithTree {
    T record;
    Jsonf::Value tree;
};

Api::VersionProto ReadVersion(const Jsonf::Value& data);
// `name` must be a string.
WithTree<Api::UserProto> ReadUser(const Jsonf::Value& data);
double ReadPing(const Jsonf::Value& data);
std::vector<Api::MidiProto> ReadMidiList(const Jsonf::Value& data);
WithTree<Api::MidiProto> ReadMidi(const Jsonf::Value& data);
// An http or https address: anything else (a local file, say) would have
// the web cache read what the service names.
std::string ReadDownloadAddress(const Jsonf::Value& data);
std::vector<Api::MidiRecordProto> ReadRecordList(const Jsonf::Value& data);
// `comments` must be a list.
Api::MidiCommentListProto ReadCommentList(const Jsonf::Value& data);
std::string ReadTranslation(const Jsonf::Value& data);

}  // namespace Lumavell::Net::ServiceResults
