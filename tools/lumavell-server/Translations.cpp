/*
 * Imports a translation table in three stages: parse the whole file, check every entry, then open
 * the store and write. Because the store is opened last, a bad file fails before the database is
 * touched.
 */
#include "Translations.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "CommandLine.h"
#include "server/store/ServiceStore.h"
#include "storage/JsonContext.h"
#include "storage/TranslationProto.h"
#include "toolkit/FileRead.h"

namespace Lumavell::Server::Tool {

int Translations(const std::vector<std::string>& args) {
    Arguments arguments = ParseArguments(args, {"--db"}, {});
    if (arguments.words.size() != 2 || arguments.words[0] != "import") throw UsageError("expected: import FILE.json");
    const std::string file = arguments.words[1];
    const std::string db = arguments.Required("--db");

    std::vector<Storage::Protos::Api::TranslationProto> table;
    try {
        table = Jsonf::JsonContext().Parse<std::vector<Storage::Protos::Api::TranslationProto>>(
            Systemf::ReadFileText(file));
    } catch (const std::exception& e) {
        // Covers a file that cannot be read as well as one that does not parse; the file name is
        // put in front of either message.
        throw std::runtime_error(file + " is no translation table: " + e.what());
    }
    // Every entry whole before anything is written: a table with a hole is
    // refused as a whole, not half imported.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& t = table[i];
        // Only lang and ns must be non-empty; src and text just have to be present. The reported
        // index counts from 0.
        if (!t.src || !t.lang || !t.ns || !t.text || t.lang->empty() || t.ns->empty())
            throw std::runtime_error(file + ": entry " + std::to_string(i) + " needs src, lang, ns and text");
    }
    std::unique_ptr<ServiceStore> store = OpenServiceStore(db);
    store->ImportTranslations(table);
    std::cout << "imported " << table.size() << " translations from " << file << '\n';
    return 0;
}

}  // namespace Lumavell::Server::Tool
