#pragma once
// The comments of a piece, as "ClAppMidiCommentList" and
// "ClAppMidiCommentCreate" answer: the entries, whether this user may write
// one, and this user's own grade on the piece.

#include <string>
#include <vector>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct MidiCommentDataProto {
    std::string trialGrade;  // the writer's grade on the piece

    JSONF_MEMBERS(MidiCommentDataProto, trialGrade)

    bool operator==(const MidiCommentDataProto&) const = default;
};

struct MidiCommentProto {
    std::string userName;
    std::string userAvatarUrl;
    std::string date;  // a date and time as text
    std::string text;  // as the writer gave it: escape before display
    MidiCommentDataProto data;

    JSONF_MEMBERS(MidiCommentProto, userName, userAvatarUrl, date, text, data)

    bool operator==(const MidiCommentProto&) const = default;
};

struct MidiCommentListProto {
    std::vector<MidiCommentProto> comments;
    bool canComment = false;
    std::string trialGrade;

    JSONF_MEMBERS(MidiCommentListProto, comments, canComment, trialGrade)

    bool operator==(const MidiCommentListProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
