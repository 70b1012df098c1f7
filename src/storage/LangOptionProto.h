#pragma once
// The display languages offered in the language chooser (resource
// "LangOptionList").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Resource {

struct LangOptionProto {
    std::optional<std::string> name;  // as shown in the chooser
    std::optional<std::string> lang;  // the code stored in AppConfigProto.displayLang
    std::int32_t index = 0;           // position in the list, assigned at load

    JSONF_MEMBERS(LangOptionProto, name, lang, index)
};

struct LangOptionListProto {
    std::vector<LangOptionProto> langOptionList;

    JSONF_MEMBERS(LangOptionListProto, langOptionList)
};

}  // namespace Lumavell::Storage::Protos::Resource
