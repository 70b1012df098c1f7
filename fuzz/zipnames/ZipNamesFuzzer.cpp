// Random archive entry names must never resolve outside the target folder:
// every accepted name gives a path that extends the target component by
// component with plain components only, and every refusal is a name error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/ArchiveNameTransform.h"

namespace fs = std::filesystem;
using Lumavell::Storage::ArchiveNameError;
using Lumavell::Storage::ArchiveNameTransform;

namespace {

void Check(bool condition, const char* what, const std::string& name, const fs::path& result) {
    if (condition) return;
    std::fprintf(stderr, "%s: name \"%s\" gave \"%s\"\n", what, name.c_str(), result.c_str());
    std::abort();
}

// Walks the result alongside the base folder, then examines what is left over. An empty result
// passes here, so the folder case below rules it out before calling.
void CheckInside(const ArchiveNameTransform& transform, const std::string& name, const fs::path& result) {
    if (result.empty()) return;
    const fs::path& base = transform.BaseDirectory();
    auto mine = result.begin();
    for (const auto& part : base) {
        // Comparing whole components makes /x/out2/a fail against /x/out, where a text prefix
        // would match. A base ending in a slash would yield an empty last part and fail to match
        // /x/out/a.
        Check(mine != result.end() && *mine == part, "outside the target", name, result);
        ++mine;
    }
    // At least one component must follow the base, so a name that resolves to the base folder
    // itself aborts.
    Check(mine != result.end(), "the target itself", name, result);
    for (; mine != result.end(); ++mine) {
        std::string part = mine->string();
        // A trailing slash shows up as an empty last component, so /x/out/a/ is rejected here too.
        Check(!part.empty() && part != "." && part != "..", "a non-plain component", name, result);
        Check(part.find('/') == std::string::npos && part.find('\0') == std::string::npos, "a bad character", name,
              result);
    }
    Check(result.lexically_normal() == result, "not normal", name, result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built from pointer and size, so zero bytes inside the name are kept and reach the
    // transforms.
    std::string name(reinterpret_cast<const char*>(data), size);
    static const ArchiveNameTransform plain("/x/out");
    // Trimming is switched on after construction, hence the lambda. This base is also given with a
    // trailing slash, unlike the plain one.
    static const ArchiveNameTransform trimming = [] {
        ArchiveNameTransform t("/x/out/");
        t.TrimIncomingPaths(true);
        return t;
    }();
    for (const ArchiveNameTransform* transform : {&plain, &trimming}) {
        // File and folder conversion have separate try blocks, so a name refused as a file is
        // still tried as a folder. Any other kind of exception escapes and ends the run.
        try {
            CheckInside(*transform, name, transform->TransformFile(name));
        } catch (const ArchiveNameError&) {
        }
        try {
            fs::path folder = transform->TransformDirectory(name);
            Check(!folder.empty(), "an empty folder", name, folder);
            CheckInside(*transform, name, folder);
        } catch (const ArchiveNameError&) {
        }
    }
    // Cleaning must leave an already valid name untouched. There is no resulting path to report
    // here, so an empty one is passed.
    if (ArchiveNameTransform::IsValidName(name)) {
        Check(ArchiveNameTransform::MakeValidName(name, '_') == name, "valid name changed", name, fs::path());
    }
    return 0;
}
