#pragma once
// The shared temporary folder, log capture and file helpers, and a small
// document of the songs collection.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/JsonMembers.h"
#include "support/FileFixtures.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace Lumavell::Storage::Testing {

using Lumavell::Testing::GetFile;
using Lumavell::Testing::ListNames;
using Lumavell::Testing::LogCapture;
using Lumavell::Testing::PutFile;
using Lumavell::Testing::TempFolder;

// A small document of the songs collection.
struct SongDoc {
    std::string _id;
    std::string name;
    std::int32_t track = 0;
    JSONF_MEMBERS(SongDoc, _id, name, track)
};

}  // namespace Lumavell::Storage::Testing
