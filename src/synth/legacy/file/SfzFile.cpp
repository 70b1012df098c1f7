/*
 * Turns SFZ text into a list of validated regions. Lines first cuts the text so that each header
 * and each opcode stands on its own line; the SfzFile constructor then walks those lines,
 * collecting opcodes into the open group or region. SetParam converts an opcode to a field name
 * and finds its setter in a table generated from the same field list as the struct, so a new field
 * needs no parsing code unless its type is new. Validate runs once per region, when the region
 * closes, and fills in loop settings that depend on several opcodes.
 */
#include "synth/legacy/file/SfzFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "synth/legacy/midi/FileFormatException.h"
#include "toolkit/Log.h"

namespace Dozud::File::Sfz {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

void Warn(const std::string& element, std::string_view found, const std::string& expecting) {
    Systemf::Log::Warning(FileFormatException(element, std::string(found), expecting).what());
}

// Matches, at `p`, blanks and "//" comments up to a line break, then an
// opcode name with its "=" or a header in angle brackets. Answers where the
// name starts and where the match ends; `runEnd` tells how far the blanks
// and comments reached when nothing followed them.
bool MatchToken(std::string_view t, std::size_t p, std::size_t& nameStart, std::size_t& end, std::size_t& runEnd) {
    std::size_t q = p;
    for (;;) {
        if (q < t.size() && IsBlank(t[q])) {
            ++q;
        } else if (q + 1 < t.size() && t[q] == '/' && t[q + 1] == '/') {
            std::size_t nl = t.find('\n', q);
            if (nl == std::string_view::npos) break;
            // Going on after the line break lets blanks, further comments and the token that
            // follows belong to the same match.
            q = nl + 1;
        } else {
            break;
        }
    }
    runEnd = q;
    if (q < t.size() && t[q] == '<') {
        std::size_t r = q + 1;
        while (r < t.size() && t[r] >= 'a' && t[r] <= 'z') ++r;
        // At least one lower-case letter is needed between the brackets, so "<>" is no header.
        if (r > q + 1 && r < t.size() && t[r] == '>') {
            nameStart = q;
            end = r + 1;
            return true;
        }
        return false;
    }
    std::size_t r = q;
    while (r < t.size() && IsNameChar(t[r])) ++r;
    // A word counts as an opcode only if "=" follows it directly. This is what lets a value
    // contain blanks: the words of a file name are not taken for opcodes.
    if (r > q && r < t.size() && t[r] == '=') {
        nameStart = q;
        end = r + 1;
        return true;
    }
    return false;
}

template <class Int>
std::optional<Int> ParseInt(std::string_view v) {
    // Reads into a wide type first, so that the range check below sees the real number: 300 for an
    // 8-bit field is refused, not wrapped to 44.
    long long value = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The whole text must be consumed, so "60.5" or a note name such as "c4" is refused.
    if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) return std::nullopt;
    return static_cast<Int>(value);
}

std::optional<float> ParseFloat(std::string_view v) {
    float value = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // from_chars also accepts "inf" and "nan", which the finite check keeps out of the fields.
    if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool Parse(std::string_view v, std::string& out) {
    out = std::string(v);
    return true;
}
bool Parse(std::string_view v, float& out) {
    auto r = ParseFloat(v);
    if (r) out = *r;
    return r.has_value();
}
// Takes the integer fields of every width. The two enumerations are not integral types, so they
// need their own overloads.
template <class Int>
requires std::is_integral_v<Int>
bool Parse(std::string_view v, Int& out) {
    auto r = ParseInt<Int>(v);
    if (r) out = *r;
    return r.has_value();
}
bool Parse(std::string_view v, SfzLoopMode& out) {
    static const std::map<std::string_view, SfzLoopMode> names = {{"no_loop", SfzLoopMode::no_loop},
                                                                  {"one_shot", SfzLoopMode::one_shot},
                                                                  {"loop_continuous", SfzLoopMode::loop_continuous},
                                                                  {"loop_sustain", SfzLoopMode::loop_sustain}};
    auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}
bool Parse(std::string_view v, SfzFilterType& out) {
    static const std::map<std::string_view, SfzFilterType> names = {
        {"lpf_1p", SfzFilterType::lpf_1p}, {"hpf_1p", SfzFilterType::hpf_1p}, {"lpf_2p", SfzFilterType::lpf_2p},
        {"hpf_2p", SfzFilterType::hpf_2p}, {"bpf_2p", SfzFilterType::bpf_2p}, {"brf_2p", SfzFilterType::brf_2p}};
    auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

using Setter = std::function<bool(SfzRegion&, std::string_view)>;

// Maps field names to setters, built on the first call. A setter raises the field's Set flag only
// after the value has parsed, so a bad value leaves both the field and its flag as they were. The
// Parse overloads must stand above this table for the lambdas to find them.
const std::map<std::string, Setter, std::less<>>& Setters() {
    static const std::map<std::string, Setter, std::less<>> setters = {
#define LUMAVELL_SFZ_SETTER(type, name, init)      \
    {#name, [](SfzRegion& r, std::string_view v) { \
         if (!Parse(v, r.name)) return false;      \
         r.name##Set = true;                       \
         return true;                              \
     }},
        LUMAVELL_SFZ_FIELDS(LUMAVELL_SFZ_SETTER)
#undef LUMAVELL_SFZ_SETTER
    };
    return setters;
}

// Drops each underscore and raises the letter after it: "pitcheg_attack" becomes "pitchegAttack",
// the spelling used in the field list. An underscore at the very end stays.
std::string FieldName(std::string_view opcode) {
    std::string out;
    for (std::size_t i = 0; i < opcode.size(); ++i) {
        if (opcode[i] == '_' && i + 1 < opcode.size()) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(opcode[++i])));
        } else {
            out += opcode[i];
        }
    }
    return out;
}

std::string FloatText(float v) {
    // to_chars gives the shortest text that reads back as the same float, whatever the locale.
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ptr);
}

}  // namespace

// Copies the text with a line break put before each token, then splits at the breaks.
// "<region>sample=My Kick.wav lokey=36" gives "<region>", "sample=My Kick.wav" and "lokey=36".
// Blanks and comments ahead of a token are left out of the copy.
std::vector<std::string> SfzFile::Lines(std::string_view text) {
    std::string prepared;
    prepared.reserve(text.size() + 16);
    for (std::size_t p = 0; p < text.size();) {
        std::size_t nameStart = 0, end = 0, runEnd = 0;
        if (MatchToken(text, p, nameStart, end, runEnd)) {
            prepared += '\n';
            prepared.append(text.substr(nameStart, end - nameStart));
            p = end;
        } else {
            // No token after this run of blanks and comments: none starts
            // inside it either, so it is copied whole.
            std::size_t next = std::max(p + 1, runEnd);
            prepared.append(text.substr(p, next - p));
            p = next;
        }
    }
    std::vector<std::string> lines;
    std::string_view rest = Trim(prepared);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, nl));
        if (!line.empty()) lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

void SfzRegion::SetParam(std::string_view line) {
    // Splits at the first "=", so a value may hold further ones.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view opcode = line.substr(0, eq), value = line.substr(eq + 1);
    // Stands for three opcodes at once. As lines apply in order, a later "lokey" or "hikey" still
    // overrides its part.
    if (opcode == "key") {
        std::string v(value);
        SetParam("lokey=" + v);
        SetParam("hikey=" + v);
        SetParam("pitch_keycenter=" + v);
        return;
    }
    std::string name = FieldName(opcode);
    const auto& setters = Setters();
    auto it = setters.find(name);
    if (it == setters.end()) {
        Warn("SfzFile.line.opcode", name, "[sfz opcode]");
        return;
    }
    if (!it->second(*this, value)) Warn("SfzFile.line.value", line, "[a value for " + name + "]");
}

// Answers whether the region can be kept, and completes it on the way, so afterwards a Set flag
// may be raised for an opcode that never appeared.
bool SfzRegion::Validate() {
    if (!sampleSet || sample.empty()) return false;
    // The loop start follows the offset, but its flag stays clear: an offset alone must not turn
    // looping on below.
    if (offsetSet && !loopStartSet) loopStart = offset;
    if (endSet) {
        // With no offset opcode this compares against 0, so an end of 0 or less drops the region.
        if (offset >= end) return false;
        if (!loopEndSet) loopEnd = end;
    }
    // A play count overrides any loop mode and loop points, so this case returns before they are
    // considered.
    if (countSet) {
        if (count == 0) return false;
        loopMode = SfzLoopMode::one_shot;
        loopModeSet = true;
        loopStartSet = loopEndSet = false;
        return true;
    }
    if (!loopModeSet) {
        // One loop point is enough to imply a continuous loop. With loop_start=1000 and end=5000,
        // loopEnd became 5000 above, and both points are now marked as set.
        if (!loopStartSet && !loopEndSet) return true;
        loopStartSet = true;
        if (endSet) loopEndSet = true;
        loopMode = SfzLoopMode::loop_continuous;
        loopModeSet = true;
        return true;
    }
    if (loopMode == SfzLoopMode::no_loop) loopStartSet = loopEndSet = false;
    // No count was given if this is reached, so a one-shot plays once.
    if (loopMode == SfzLoopMode::one_shot) {
        count = 1;
        countSet = true;
    }
    return true;
}

std::string SfzRegion::ToString() const {
    return "[SfzRegion: sample=" + sample + ", lokey=" + std::to_string(lokey) + ", hikey=" + std::to_string(hikey) +
           ", pitchKeycenter=" + std::to_string(pitchKeycenter) + ", volume=" + FloatText(volume) + "]";
}

SfzFile::SfzFile(std::string_view text) {
    SfzRegion group, region;
    bool haveGroup = false, haveRegion = false;
    auto close = [&] {
        // Only regions that pass Validate are stored; the others are dropped without a message.
        if (haveRegion && region.Validate()) Regions.push_back(region);
        haveRegion = false;
    };
    for (const std::string& line : Lines(text)) {
        // Lower-cased for the header comparison only; opcodes are passed on from the untouched
        // line, as sample names may depend on case.
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "<group>") {
            // Starts from defaults, so nothing carries over from the previous group.
            group = SfzRegion{};
            haveGroup = true;
            close();
        } else if (lower == "<region>") {
            close();
            // Copies the group's values with their Set flags, and the region's own opcodes then
            // override them. Group opcodes must therefore come before the region's header.
            region = haveGroup ? group : SfzRegion{};
            haveRegion = true;
        } else if (line.find('=') != std::string::npos) {
            // The open region takes precedence. A group header closes it, which sends the
            // following opcodes to the group again.
            if (haveRegion) region.SetParam(line);
            else if (haveGroup) group.SetParam(line);
            else Warn("SfzFile.line", line, "<group>|<region>|[opcode]=[value]");
        }
    }
    close();
}

}  // namespace Dozud::File::Sfz
