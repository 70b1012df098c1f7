/*
 * Unpacks a ZIP archive, from memory or from a file, below a target directory. The ExtractZip
 * overloads open the archive and pass it to Run, which sets the state for this extraction, picks
 * entries by the filters and gives them to ExtractEntry; that checks the entry, finds its target
 * path and lets CopyEntry write the data. Overwrite policy, name transform, buffer and the flag
 * continueRunning_ are members, so one extractor handles one archive at a time. An unreadable
 * archive or a refused name throws ArchiveError, while folder and copy failures go to the
 * callbacks if events_ is set.
 */
#include "storage/ArchiveExtractor.h"

#include <sys/stat.h>
#include <zip.h>

#include <memory>

#include "storage/NameFilter.h"
#include "toolkit/AtomicFile.h"

namespace Lumavell::Storage {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t BUFFER_SIZE = 4096;

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// What an entry's Unix mode says it is; archives from other systems carry none.
enum class EntryKind { Plain, Directory, Special };

// The upper 16 bits of a Unix entry's attributes hold its mode: 0x81A40000 gives 0x81A4, octal
// 100644, a regular file, while 0xA1FF is a link. Missing or foreign attributes count as Plain,
// and Run then goes by a trailing '/' in the name.
EntryKind KindOf(zip_t* zip, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) {
        return EntryKind::Plain;
    }
    switch ((attributes >> 16) & S_IFMT) {
        case 0:
        case S_IFREG: return EntryKind::Plain;
        case S_IFDIR: return EntryKind::Directory;
        default: return EntryKind::Special;  // links, devices, pipes
    }
}

// A callback that is not set counts as a yes.
bool Answer(const std::function<bool(const std::string&)>& callback, const std::string& name) {
    return !callback || callback(name);
}

bool Answer(const std::function<bool(const std::string&, const std::exception&)>& callback, const std::string& name,
            const std::exception& failure) {
    return !callback || callback(name, failure);
}

std::string DirectoryPart(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

// Owns the open archive for the length of one ExtractZip call. zip_discard closes it without
// writing anything back, on exceptions too.
struct ArchiveExtractor::Archive {
    zip_t* zip = nullptr;
    std::string sourceName;
    ~Archive() {
        if (zip != nullptr) zip_discard(zip);
    }
    [[noreturn]] void Fail(const std::string& reason, const std::string& entry) const {
        throw ArchiveError(reason + " (entry \"" + entry + "\" of " + sourceName + ")");
    }
};

// libzip reads straight from the caller's bytes without a copy, so they must stay valid and
// unchanged until the call returns.
void ArchiveExtractor::ExtractZip(std::span<const std::byte> bytes, const fs::path& targetDirectory,
                                  Overwrite overwrite, ConfirmOverwriteDelegate confirmDelegate,
                                  const std::optional<std::string>& fileFilter,
                                  const std::optional<std::string>& directoryFilter, bool, bool,
                                  const std::string& sourceName) {
    // Checked before the archive is opened, since ExtractEntry calls the delegate without testing
    // it.
    if (overwrite == Overwrite::Prompt && !confirmDelegate) {
        throw std::invalid_argument("Overwrite policy Prompt needs a confirmDelegate");
    }
    Archive archive;
    archive.sourceName = sourceName;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.empty() ? static_cast<const void*>("") : bytes.data(),
                                                    bytes.size(), 0, &error);
    if (source != nullptr) {
        archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // An opened archive takes over the source; after a failed open it still has to be freed
        // here.
        if (archive.zip == nullptr) zip_source_free(source);
    }
    if (archive.zip == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveError("Cannot open " + sourceName + " as a ZIP archive: " + text);
    }
    zip_error_fini(&error);
    Run(archive, targetDirectory, overwrite, std::move(confirmDelegate), fileFilter, directoryFilter);
}

void ArchiveExtractor::ExtractZip(const fs::path& archiveFile, const fs::path& targetDirectory, Overwrite overwrite,
                                  ConfirmOverwriteDelegate confirmDelegate,
                                  const std::optional<std::string>& fileFilter,
                                  const std::optional<std::string>& directoryFilter, bool, bool) {
    if (overwrite == Overwrite::Prompt && !confirmDelegate) {
        throw std::invalid_argument("Overwrite policy Prompt needs a confirmDelegate");
    }
    Archive archive;
    archive.sourceName = archiveFile.string();
    int code = 0;
    archive.zip = zip_open(archiveFile.c_str(), ZIP_RDONLY, &code);
    if (archive.zip == nullptr)
        throw ArchiveError("Cannot open " + archive.sourceName + " as a ZIP archive: " + ZipErrorText(code));
    Run(archive, targetDirectory, overwrite, std::move(confirmDelegate), fileFilter, directoryFilter);
}

void ArchiveExtractor::ExtractZip(const fs::path& archiveFile, const fs::path& targetDirectory,
                                  const std::optional<std::string>& fileFilter) {
    ExtractZip(archiveFile, targetDirectory, Overwrite::Always, nullptr, fileFilter, std::nullopt, true);
}

void ArchiveExtractor::Run(Archive& archive, const fs::path& targetDirectory, Overwrite overwrite,
                           ConfirmOverwriteDelegate confirmDelegate, const std::optional<std::string>& fileFilter,
                           const std::optional<std::string>& directoryFilter) {
    // State from an earlier run is replaced here, above all continueRunning_, which may have been
    // left false.
    overwrite_ = overwrite;
    confirmDelegate_ = std::move(confirmDelegate);
    continueRunning_ = true;
    extractNameTransform_.emplace(targetDirectory, false);
    NameFilter files(fileFilter);
    NameFilter directories(directoryFilter);
    // Has to precede the first zip_fopen_index, which decrypts with this default.
    if (password && zip_set_default_password(archive.zip, password->c_str()) != 0) {
        throw ArchiveError("Cannot use the password for " + archive.sourceName);
    }
    zip_int64_t count = zip_get_num_entries(archive.zip, 0);
    // Once continueRunning_ is false the loop ends without an exception, and the sync below still
    // takes place.
    for (zip_int64_t i = 0; i < count && continueRunning_; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        // Names are taken as stored and treated as UTF-8, as the bundle writes them.
        const char* raw = zip_get_name(archive.zip, index, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            archive.Fail("Cannot read the entry name: " + std::string(zip_strerror(archive.zip)),
                         "#" + std::to_string(i));
        std::string name = raw;
        EntryKind kind = KindOf(archive.zip, index);
        bool isDirectory = kind == EntryKind::Directory ||
                           (kind == EntryKind::Plain && !name.empty() && name.back() == '/');
        // A file must pass both filters: "a/b.txt" is tested as "a" by the directory filter and as
        // a whole by the file filter. A directory entry is tested by its name as stored. Without
        // createEmptyDirectories such entries are dropped, and folders arise only for the files in
        // them.
        bool wanted = isDirectory ? directories.IsMatch(name) && createEmptyDirectories
                                  : directories.IsMatch(DirectoryPart(name)) && files.IsMatch(name);
        // The filters come first, so a link they leave out does not end the run.
        if (!wanted) continue;
        // A link could point anywhere; such an entry is refused, not skipped.
        if (kind == EntryKind::Special)
            archive.Fail("Systemf::Links and special files are not allowed in archives", name);
        ExtractEntry(archive, index, name, isDirectory);
    }
    // One sync for the whole run instead of one per file: the caller may
    // record the extraction as done once this returns.
    if (fs::exists(extractNameTransform_->BaseDirectory()))
        Systemf::SyncFileSystem(extractNameTransform_->BaseDirectory());
}

void ArchiveExtractor::ExtractEntry(Archive& archive, std::uint64_t index, const std::string& name, bool isDirectory) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.zip, index, ZIP_FL_ENC_RAW, &stat) != 0) {
        archive.Fail("Cannot read the entry: " + std::string(zip_strerror(archive.zip)), name);
    }
    if (!isDirectory) {
        // An entry that cannot be decompressed fails loudly instead of being left out.
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
            archive.Fail("Unsupported compression method " + std::to_string(stat.comp_method), name);
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            if (!zip_encryption_method_supported(stat.encryption_method, 0)) {
                archive.Fail("Unsupported encryption method " + std::to_string(stat.encryption_method), name);
            }
            if (!password) archive.Fail("The entry is encrypted and no password was given", name);
        }
    }

    fs::path target;
    try {
        target = isDirectory ? extractNameTransform_->TransformDirectory(name)
                             : extractNameTransform_->TransformFile(name);
    } catch (const ArchiveNameError& e) {
        // A refused name ends the whole run, past the failure callbacks, even when events_ is set.
        continueRunning_ = false;
        archive.Fail(e.what(), name);
    }
    // An empty path from the transform means that this entry is passed over without a report.
    if (target.empty()) return;

    fs::path folder = isDirectory ? target : target.parent_path();
    std::error_code exists;
    // Archives need not list their folders, or may list them after the files, so a missing parent
    // is made here.
    if (!fs::is_directory(folder, exists)) {
        try {
            fs::create_directories(folder);
        } catch (const std::exception& e) {
            if (!events_) {
                continueRunning_ = false;
                archive.Fail("Cannot create folder " + folder.string() + ": " + e.what(), name);
            }
            // The entry is given up either way; the answer only decides about the entries after
            // it.
            continueRunning_ = isDirectory ? Answer(events_->DirectoryFailure, name, e)
                                           : Answer(events_->FileFailure, name, e);
            return;
        }
    }
    if (isDirectory) {
        if (events_) continueRunning_ = Answer(events_->ProcessDirectory, name);
        return;
    }

    // symlink_status looks at the link itself, so a link to a missing file counts as present and
    // falls under the policy too; exists(target) would follow it and find nothing.
    if (overwrite_ != Overwrite::Always && fs::exists(fs::symlink_status(target, exists))) {
        if (overwrite_ == Overwrite::Never) return;
        if (!confirmDelegate_(target.string())) return;
    }
    if (events_) {
        // A no here stops the run before the file is written.
        continueRunning_ = Answer(events_->ProcessFile, name);
        if (!continueRunning_) return;
    }
    try {
        CopyEntry(archive, index, name, target);
        // Only the read-only bit of DOS entries is carried over. This has to follow CopyEntry,
        // which puts the file in place.
        if (restoreAttributesOnExtract) {
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(archive.zip, index, 0, &system, &attributes) == 0 &&
                system == ZIP_OPSYS_DOS && (attributes & 0x01) != 0) {
                fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
            }
        }
        if (events_) continueRunning_ = Answer(events_->CompletedFile, name);
    } catch (const std::exception& e) {
        if (!events_) {
            continueRunning_ = false;
            // An ArchiveError from Fail already names entry and archive, so it passes unchanged;
            // others, such as a failed write, are wrapped to gain both.
            if (dynamic_cast<const ArchiveError*>(&e) != nullptr) throw;
            archive.Fail(e.what(), name);
        }
        continueRunning_ = Answer(events_->FileFailure, target.string(), e);
    }
}

// Reads the entry in blocks and commits only after the length check, so data that misses the
// stated size never reaches Commit. Syncing is left to the single sync at the end of Run.
void ArchiveExtractor::CopyEntry(Archive& archive, std::uint64_t index, const std::string& name,
                                 const fs::path& target) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat_index(archive.zip, index, ZIP_FL_ENC_RAW, &stat);
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.zip, index, 0));
    if (!entry) archive.Fail("Cannot decompress: " + std::string(zip_strerror(archive.zip)), name);
    if (buffer_.empty()) buffer_.resize(BUFFER_SIZE);

    Systemf::AtomicFileWriter out(target, Systemf::Durability::Deferred);
    std::uint64_t copied = 0;
    // Stays 0 if the archive states no size; an empty file gives 0 as well.
    std::uint64_t total = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
        zip_int64_t got = zip_fread(entry.get(), buffer_.data(), buffer_.size());
        if (got < 0) archive.Fail("Cannot decompress: " + std::string(zip_file_strerror(entry.get())), name);
        if (got == 0) break;
        out.Write(std::span<const std::byte>(buffer_.data(), static_cast<std::size_t>(got)));
        copied += static_cast<std::uint64_t>(got);
        if (events_ && events_->Progress) {
            auto now = std::chrono::steady_clock::now();
            // Reports inside the loop are at least progressInterval apart, counted from the start
            // of the copy, and considered only between blocks.
            if (now - lastReport >= events_->progressInterval) {
                lastReport = now;
                if (!events_->Progress(name, copied, total)) continueRunning_ = false;
            }
        }
    }
    // The end of the data alone proves nothing: 8192 bytes where 10000 were stated fail here.
    if ((stat.valid & ZIP_STAT_SIZE) && copied != stat.size) {
        archive.Fail(
            "Decompressed " + std::to_string(copied) + " bytes where the archive promises " + std::to_string(stat.size),
            name);
    }
    out.Commit();
    // Sent whatever the interval, so even a short file is reported once, with its final count.
    if (events_ && events_->Progress && !events_->Progress(name, copied, total)) continueRunning_ = false;
}

}  // namespace Lumavell::Storage
