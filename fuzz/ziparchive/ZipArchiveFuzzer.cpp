// Random archives extracted for real: whatever the bytes, the extraction
// either succeeds or fails with an error, and afterwards nothing but plain
// files and folders exists, all of them inside the target folder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "storage/ArchiveExtractor.h"

namespace fs = std::filesystem;
using Lumavell::Storage::ArchiveError;
using Lumavell::Storage::ArchiveExtractor;
using Lumavell::Storage::ArchiveNameError;

namespace {

// Makes one uniquely named folder per process. The static runs the lambda once, and mkdtemp writes
// the final name over the X characters in the string's own buffer.
const fs::path& Sandbox() {
    static const fs::path sandbox = [] {
        std::string pattern = (fs::temp_directory_path() / "ziparchive-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return sandbox;
}

[[noreturn]] void Fail(const char* what, const fs::path& path) {
    std::fprintf(stderr, "%s: %s\n", what, path.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& sandbox = Sandbox();
    const fs::path target = sandbox / "out";
    // Removes the sandbox folder itself, which the next call creates again along with the target,
    // so no input sees files from the one before.
    fs::remove_all(sandbox);
    fs::create_directories(target);
    // A sibling whose name starts like the target's. A check that only compared text prefixes
    // would take out2/a as lying inside out.
    fs::create_directories(sandbox / "out2");
    try {
        ArchiveExtractor extractor;
        // The parity of the size picks the setting, so both get exercised without spending input
        // bytes.
        extractor.createEmptyDirectories = size % 2 == 0;
        extractor.ExtractZip(std::as_bytes(std::span(data, size)), target, ArchiveExtractor::Overwrite::Always, nullptr,
                             std::nullopt, std::nullopt, true);
    } catch (const ArchiveError&) {
    } catch (const ArchiveNameError&) {
    }
    for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
        const fs::path& path = entry.path();
        // Has to come first: is_regular_file follows links, so a link to a plain file would pass
        // the next test.
        if (entry.is_symlink()) Fail("a link was created", path);
        if (!entry.is_regular_file() && !entry.is_directory()) Fail("a special file was created", path);
        fs::path relative = path.lexically_relative(target);
        // Compared with out, the path out/a gives "a" and counts as inside, while out2/a gives
        // "../out2/a" and does not. The folder out2 itself is excused below because it was created
        // above.
        bool inside = !relative.empty() && *relative.begin() != "..";
        if (!inside && path != target && path != sandbox / "out2") Fail("written outside the target", path);
    }
    return 0;
}
