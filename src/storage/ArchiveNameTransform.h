#pragma once
// Turns the entry names of an archive into paths below a target folder. A
// name is cleaned (roots and drive letters stripped, doubled separators
// collapsed, characters no file name may hold replaced) and then resolved
// component by component: "." is dropped, ".." steps back one component and
// may never step above the target. The result is compared with the target
// component by component and case-sensitively, so neither "../out2/x" next to
// a target ".../out" nor "../OUT/x" can pass for a path inside it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Lumavell::Storage {

// An entry name that cannot become a safe path (its message is the reason).
class ArchiveNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ArchiveNameTransform {
public:
    static constexpr std::size_t MaxPath = 260;
    // The quote, <, >, |, the 32 control characters, *, ? and the colon.
    static const std::string& InvalidEntryChars();

    // An empty folder fails with "Directory name is invalid". The folder is
    // kept as an absolute, lexically normal path.
    explicit ArchiveNameTransform(const std::filesystem::path& baseDirectory, bool allowParentTraversal = false);

    // The target path of a file entry; empty for no name (skip the entry) or
    // a name that resolves to the target folder itself. Fails with
    // "Parent traversal in paths is not allowed" for a name that leaves it.
    std::filesystem::path TransformFile(const std::optional<std::string>& name) const;
    // The same for a folder entry; an empty result fails with
    // "Cannot have an empty directory name".
    std::filesystem::path TransformDirectory(const std::optional<std::string>& name) const;

    static std::string MakeValidName(std::string_view name, char replacement);
    static bool IsValidName(const std::optional<std::string>& name);

    char Replacement() const { return replacementChar_; }
    void Replacement(char replacement);

    bool TrimIncomingPaths() const { return trimIncomingPaths_; }
    void TrimIncomingPaths(bool trim) { trimIncomingPaths_ = trim; }

    const std::filesystem::path& BaseDirectory() const { return baseDirectory_; }

private:
    std::filesystem::path baseDirectory_;
    bool trimIncomingPaths_ = false;
    char replacementChar_ = '_';
    bool allowParentTraversal_ = false;
};

}  // namespace Lumavell::Storage

namespace Lumavell {
using Storage::ArchiveNameTransform;
}
