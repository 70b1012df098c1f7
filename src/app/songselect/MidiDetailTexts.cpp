/*
 * Turns plain numbers and service records into the strings and list entries of the detail page,
 * keeping nothing between calls. RankItem and CommentItem each fill one list entry, and RankItem
 * takes its right-hand figures from FiguresText. Names, grades and comment texts are escaped on
 * their way into an entry, while the colour and size tags come from the format strings here.
 * MidiWebPage stands apart and builds an address byte by byte.
 */
#include "app/songselect/MidiDetailTexts.h"

#include <array>
#include <cmath>
#include <exception>
#include <utility>

#include "app/ServiceSite.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "engine/Markup.h"
#include "net/TranslationService.h"
#include "toolkit/Format.h"

namespace Lumavell::Levels::SongSelect {

namespace {

// Numbers from the service can be anything a double holds; a count shown
// with N0 must not turn a NaN or infinity into an overflowed integer.
double Finite(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

// Walks the scale from the highest threshold down and takes the first one reached, so the entries
// must stay in falling order: 0.95 misses 0.98 and stops at 0.92, an "A". A NaN fails each
// comparison and falls through to the end.
std::string GetGrade(double accuracy) {
    if (accuracy == 1) return "\xCE\xA9";  // Ω
    static const std::array<std::pair<double, const char*>, 15> scale{{
        {0.9999, "SSS"},
        {0.999, "SS"},
        {0.99, "S"},
        {0.98, "A+"},
        {0.92, "A"},
        {0.90, "A-"},
        {0.88, "B+"},
        {0.82, "B"},
        {0.80, "B-"},
        {0.78, "C+"},
        {0.72, "C"},
        {0.70, "C-"},
        {0.68, "D+"},
        {0.62, "D"},
        {0.60, "D-"},
    }};
    for (const auto& [least, grade] : scale) {
        if (accuracy >= least) return grade;
    }
    return "F";
}

std::string StatisticsText(double trialCount, double downloadCount, double voteSum, double loveCount) {
    return Systemf::Format(
        "{0} <size=12>{1:N0}</size>  {2} <size=12>{3:N0}</size>  {4} <size=12>{5:N0}</size>  {6} "
        "<size=12>{7:N0}</size>",
        Glyphs::PLAY, Finite(trialCount), Glyphs::DOWNLOAD, Finite(downloadCount), Glyphs::CHEVRON_UP, Finite(voteSum),
        Glyphs::HEART, Finite(loveCount));
}

// Accuracy comes in as a fraction and is shown as a percentage, so 0.9875 reads 98.75%. A NaN or
// infinite figure shows as 0.
std::string FiguresText(double score, double combo, double accuracy) {
    return Systemf::Format("{0} {1:N0}  {2} {3:N0}x  {4} {5:F2}%", Glyphs::SUN, Finite(score), Glyphs::LINK,
                           Finite(combo), Glyphs::CROSSHAIRS, Finite(accuracy) * 100);
}

RankScroll::ItemDef RankItem(const Storage::Protos::Api::MidiRecordProto& r) {
    RankScroll::ItemDef def;
    def.name = Engine::EscapeMarkup(r.userName);
    def.info = Systemf::Format(
        "<color=#B070FF>{0:N0}</color> <color=#FF7842>{1:N0}</color> <color=#3FF490>{2:N0}</color> "
        "<color=#69B6FF>{3:N0}</color> <color=#FF1A37>{4:N0}</color>",
        r.perfectCount, r.greatCount, r.goodCount, r.badCount, r.missCount);
    def.infoRight = FiguresText(r.score, r.combo, r.accuracy);
    def.score = Systemf::Format("{0:F2} pp", Finite(r.performance));
    def.grade = Engine::EscapeMarkup(r.grade);
    // A record without a withdrew value counts as not withdrawn and keeps full opacity.
    def.alpha = r.withdrew.value_or(false) ? 0.5f : 1;
    def.userAvatarUrl = r.userAvatarUrl;
    return def;
}

RankScroll::ItemDef CommentItem(const Storage::Protos::Api::MidiCommentProto& c) {
    RankScroll::ItemDef def;
    def.name = Engine::EscapeMarkup(c.userName);
    // Escaping comes after translating, so markup characters in the translated text are covered
    // too.
    def.info = Engine::EscapeMarkup(
        Net::TranslationServiceExtension::Translate(c.text, Net::TranslationService::USER_COMMENT));
    // A date that is none shows as written rather than failing the list.
    const std::string date = LongDate(c.date);
    def.score = Engine::EscapeMarkup(date.empty() ? c.date : date);
    def.rank = Engine::EscapeMarkup(c.data.trialGrade);
    def.userAvatarUrl = c.userAvatarUrl;
    return def;
}

std::optional<std::string> MidiWebPage(std::string_view serviceUrl, std::string_view midiId) {
    std::optional<std::string> site = ServiceSiteAddress(serviceUrl);
    if (!site) return std::nullopt;
    std::string url = std::move(*site);
    url += "/midis/";
    static const char* hex = "0123456789ABCDEF";
    // The unsigned type keeps bytes above 127 positive, so ch >> 4 stays within 0 to 15 as an
    // index into hex. A space (0x20) becomes %20, and the two bytes C3 A9 become %C3%A9.
    for (unsigned char ch : midiId) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_' || ch == '.' || ch == '~';
        if (plain) {
            url += static_cast<char>(ch);
        } else {
            url += '%';
            url += hex[ch >> 4];
            url += hex[ch & 15];
        }
    }
    return url;
}

}  // namespace Lumavell::Levels::SongSelect
