#pragma once
// One translated text: source, target language, namespace, translation.

#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct TranslationProto {
    std::optional<std::string> src;
    std::optional<std::string> lang;
    std::optional<std::string> ns;
    std::optional<std::string> text;

    JSONF_MEMBERS(TranslationProto, src, lang, ns, text)

    bool operator==(const TranslationProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
