/*
 * Turns the JSON trees of service answers into records and plain values, and throws NetError when
 * the shape is wrong. The readers check the tree's kind first, mostly through shared helpers that
 * take a phrase for the error text, and convert afterwards. Nothing is kept between calls: the one
 * shared object is the constant JSON context.
 */
#include "net/ServiceResults.h"

#include "net/NetError.h"
#include "storage/JsonContext.h"

namespace Lumavell::Net::ServiceResults {

namespace {

const Jsonf::JsonContext json;

// `what` fills the sentence "expected ..., found a JSON ...", so callers pass a noun phrase with
// its article.
void Expect(const Jsonf::Value& data, Jsonf::Kind kind, const char* what) {
    if (data.GetKind() != kind)
        throw NetError(std::string("expected ") + what + ", found a JSON " + Jsonf::KindName(data.GetKind()));
}

template <class T>
T ReadObject(const Jsonf::Value& data, const char* what) {
    Expect(data, Jsonf::Kind::Object, what);
    return json.Parse<T>(data);
}

// One bad entry fails the whole list. Entries count from 0 in the message: if the second of three
// is a number, the text starts with "entry 1".
template <class T>
std::vector<T> ReadList(const Jsonf::Value& data, const char* what) {
    Expect(data, Jsonf::Kind::List, what);
    const Jsonf::List& list = data.AsList();
    std::vector<T> records;
    records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].IsObject())
            throw NetError("entry " + std::to_string(i) + " is a JSON " + Jsonf::KindName(list[i].GetKind()) +
                           ", not an object");
        // The conversion error is caught inside the loop because the index is still known here.
        try {
            records.push_back(json.Parse<T>(list[i]));
        } catch (const Jsonf::JsonError& e) {
            throw NetError("entry " + std::to_string(i) + ": " + e.what());
        }
    }
    return records;
}

std::string ReadString(const Jsonf::Value& data, const char* what) {
    Expect(data, Jsonf::Kind::String, what);
    return std::string(data.AsString());
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Api::VersionProto ReadVersion(const Jsonf::Value& data) {
    return ReadObject<Api::VersionProto>(data, "a version object");
}

WithTree<Api::UserProto> ReadUser(const Jsonf::Value& data) {
    Expect(data, Jsonf::Kind::Object, "a user object");
    // Looked up in the tree before the conversion, so an absent name and one that is no string end
    // in the same message.
    const Jsonf::Value* name = data.Find("name");
    if (name == nullptr || !name->IsString()) throw NetError("the user object has no name");
    return {json.Parse<Api::UserProto>(data), data};
}

double ReadPing(const Jsonf::Value& data) {
    Expect(data, Jsonf::Kind::Number, "the echoed time");
    return data.AsNumber();
}

std::vector<Api::MidiProto> ReadMidiList(const Jsonf::Value& data) {
    return ReadList<Api::MidiProto>(data, "a list of MIDI records");
}

WithTree<Api::MidiProto> ReadMidi(const Jsonf::Value& data) {
    return {ReadObject<Api::MidiProto>(data, "a MIDI record"), data};
}

std::string ReadDownloadAddress(const Jsonf::Value& data) {
    std::string address = ReadString(data, "a download address");
    if (!StartsWith(address, "https://") && !StartsWith(address, "http://"))
        throw NetError("the download address is no http or https address");
    return address;
}

std::vector<Api::MidiRecordProto> ReadRecordList(const Jsonf::Value& data) {
    return ReadList<Api::MidiRecordProto>(data, "a list of ranking entries");
}

Api::MidiCommentListProto ReadCommentList(const Jsonf::Value& data) {
    Expect(data, Jsonf::Kind::Object, "a comment list object");
    const Jsonf::Value* comments = data.Find("comments");
    if (comments == nullptr || !comments->IsList()) throw NetError("the comment list object has no list of comments");
    Api::MidiCommentListProto list;
    list.comments = ReadList<Api::MidiCommentProto>(*comments, "a list of comments");
    // Both members may be absent; the record then keeps the value it was created with. One that is
    // present has to convert.
    if (const Jsonf::Value* can = data.Find("canComment")) list.canComment = json.Parse<bool>(*can);
    if (const Jsonf::Value* grade = data.Find("trialGrade")) list.trialGrade = json.Parse<std::string>(*grade);
    return list;
}

std::string ReadTranslation(const Jsonf::Value& data) { return ReadString(data, "a translated text"); }

}  // namespace Lumavell::Net::ServiceResults
