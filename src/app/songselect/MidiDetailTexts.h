#pragma once
// What the detail page writes into its texts, apart from the page so that a
// test reads each text without a window: the statistics line, the ranking
// and comment entries, an arrangement's figures, the grade scale and the
// arrangement's address on the service's web site. Every text that comes
// from a user or the service is escaped, so it shows as written and never
// as markup.

#include <optional>
#include <string>
#include <string_view>

#include "app/songselect/RankScroll.h"
#include "storage/MidiCommentProto.h"
#include "storage/MidiRecordProto.h"

namespace Lumavell::Levels::SongSelect {

// Code points of the interface's icon font.
namespace Glyphs {
inline constexpr const char* PLAY = "\xEF\x81\x8B";        // U+F04B
inline constexpr const char* DOWNLOAD = "\xEF\x80\x99";    // U+F019
inline constexpr const char* CHEVRON_UP = "\xEF\x81\xB7";  // U+F077
inline constexpr const char* HEART = "\xEF\x80\x84";       // U+F004
inline constexpr const char* SUN = "\xEF\x86\x85";         // U+F185
inline constexpr const char* LINK = "\xEF\x83\x81";        // U+F0C1
inline constexpr const char* CROSSHAIRS = "\xEF\x81\x9B";  // U+F05B
}  // namespace Glyphs

// Accuracy as a fraction (1 = 100 %) to its grade; "F" below 0.6 and for NaN.
std::string GetGrade(double accuracy);

std::string StatisticsText(double trialCount, double downloadCount, double voteSum, double loveCount);
// "<sun> score  <link> comboX  <crosshairs> accuracy%".
std::string FiguresText(double score, double combo, double accuracy);
RankScroll::ItemDef RankItem(const Storage::Protos::Api::MidiRecordProto& record);
RankScroll::ItemDef CommentItem(const Storage::Protos::Api::MidiCommentProto& comment);

// The page of arrangement `midiId` on the site of the service at
// `serviceUrl` (a wss:// address): https on the same host and port, the id
// percent-encoded. Nothing when the address is not one.
std::optional<std::string> MidiWebPage(std::string_view serviceUrl, std::string_view midiId);

}  // namespace Lumavell::Levels::SongSelect
