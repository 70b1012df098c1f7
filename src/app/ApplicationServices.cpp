#include "app/ApplicationServices.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/AppWebCache.h"
#include "app/CatalogueEnvironment.h"
#include "app/ErrorHintController.h"
#include "app/TextTranslator.h"
#include "app/songselect/ResourceStorageCatalogue.h"
#include "engine/CredentialStore.h"
#include "engine/DeviceInfo.h"
#include "engine/Resources.h"
#include "gameplay/screens/ScreenText.h"
#include "storage/JsonContext.h"
#include "storage/MidiImport.h"
#include "storage/MiscHelper.h"
#include "storage/TranslationProto.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

namespace {

// What the version check and error reports tell the service about this
// build and machine. The audio figures are those asked for at start.
Net::ClientInfo MakeClientInfo() {
    const Engine::DeviceInfo device = Engine::ReadDeviceInfo();
    Net::ClientInfo info;
    info.version = LUMAVELL_APP_VERSION;
    info.runtime = "LinuxPlayer";
    info.model = device.deviceModel;
    info.name = device.deviceName;
    info.os = device.operatingSystem;
    info.cpu = device.processorType;
    info.gpu = device.graphicsDeviceName;
    return info;
}

}  // namespace

namespace {

const char* const IMPORTED_TEXT = "has been imported";

// A refused file is told in the error banner, in the display language, also
// before the first level (a file given on the command line) has one. The log
// keeps it as a warning: logged errors show untranslated banners of their own.
void TellRefused(const std::string& message) {
    Systemf::Log::Warning(message);
    ErrorHintController::HintErrorTranslated(message);
}

// "<file> has been imported" in the success banner, the text in the display
// language (the answer, possibly from another thread, through the queue).
void TellImported(const std::string& fileName) {
    const std::string prefix = Storage::DisplayFileName(fileName) + " ";
    auto show = [prefix](const std::string& text) {
        if (ErrorHintController::instance != nullptr) ErrorHintController::instance->HintSuccess(prefix + text);
    };
    if (!TextTranslator::translate || GameScheduler::instance == nullptr) {
        show(IMPORTED_TEXT);
        return;
    }
    TextTranslator::translate(IMPORTED_TEXT, TextTranslator::UI_NAMESPACE, [show](std::string answer) {
        if (GameScheduler::instance == nullptr) return;
        GameScheduler::instance->ExecuteOnMain([show, answer = std::move(answer)] { show(answer); });
    });
}

}  // namespace

ApplicationServices::ApplicationServices(Engine::Application& app, GameScheduler& scheduler,
                                         std::filesystem::path dataDirectory, std::string bundleId)
    : app_(app),
      scheduler_(scheduler),
      dataDirectory_(std::move(dataDirectory)),
      bundleId_(std::move(bundleId)),
      settings_(dataDirectory_, scheduler),
      screenshots_(app, dataDirectory_) {
    dropSubscription_ = app_.onFileDropped.Subscribe([this](const std::string& path) { ImportFile(path); });
}

ApplicationServices::~ApplicationServices() {
    // The hooks point at the translation service, which goes with this object.
    if (translations_) {
        TextTranslator::translate = {};
        Gameplay::SetScreenTranslator({});
        ErrorHintController::translateVolatile = {};
        Net::TranslationServiceExtension::service = nullptr;
        Net::TranslationServiceExtension::translateUserGeneratedContent = {};
        Net::TranslationServiceExtension::displayLang = {};
    }
    // The outbox lets go of the connection before the connection goes.
    if (outbox_) outbox_->Close();
    DisposeConnection();
    scheduler_.netManager = nullptr;
    scheduler_.serviceCalls = nullptr;
    notices_.reset();
    calls_.reset();
    connection_.reset();
    app_.onFileDropped.Unsubscribe(dropSubscription_);
    // A refusal or settings problem still waiting for a banner was this run's.
    ErrorHintController::DropPendingError();
}

void ApplicationServices::Init(Engine::AudioOutput* audioOutput) {
    if (initialised_) return;
    initialised_ = true;
    std::filesystem::create_directories(dataDirectory_);
    preferences_ = std::make_unique<Engine::PreferenceStore>(dataDirectory_ / PREFERENCES_FILE);
    credentialStore_ = std::make_unique<Engine::CredentialStore>(dataDirectory_);

    // 1. The catalogue bundle, unpacked once per bundle id (failures are
    // logged with a hint; start-up goes on with what is installed).
    // Generated names ("Local Midis") are translated once the translation service is there.
    Storage::CatalogueEnvironment env = MakeCatalogueEnvironment(
        dataDirectory_, *preferences_, [this](const std::string& text, const std::string& ns) {
            return translations_ ? translations_->Translate(text, ns) : text;
        });
    if (!bundleId_.empty()) env.bundleId = bundleId_;
    resourceStorage_ = std::make_unique<Storage::ResourceStorage>(std::move(env));
    resourceStorage_->DecompressMidiBundle();

    // 2, 3. The settings store and its four records.
    settings_.Load();

    // 4. The local document store, where downloads will keep their records.
    localDb_.Init(dataDirectory_);

    // 5, 6. The installation's identity and the remembered credentials.
    ReadIdentity();

    // The plays kept for the service, sent once it is reached.
    try {
        outbox_ = std::make_unique<Net::TrialOutbox>(
            dataDirectory_ / Net::TrialOutbox::FOLDER,
            [&scheduler = scheduler_](std::function<void()> action) { scheduler.ExecuteOnMain(std::move(action)); });
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Plays cannot be kept for upload: ") + e.what());
    }

    // 7. The service connection, in the background.
    StartConnection();
    // 8. The translation service: the saved translations, the shipped
    // interface table, the display language, and the hooks the screens use.
    StartTranslations();

    // 9. The song catalogue: bundled records, downloads and own files.
    resourceStorage_->Init();
    catalogue_ = std::make_unique<SongSelect::ResourceStorageCatalogue>(*resourceStorage_);
    // The web cache for covers and downloads; a persistent behaviour added
    // after the scheduler, so it goes first when the application ends.
    Net::WebCache::Options cacheOptions = MakeWebCacheOptions(dataDirectory_, scheduler_, *resourceStorage_);
    // A service reached with --service-ca serves its files (covers, MIDIs)
    // under the same certificate as its connection.
    if (serviceOverrides_ && serviceOverrides_->caFile) cacheOptions.http.caFile = *serviceOverrides_->caFile;
    webCache_ = &app_.AddPersistent(std::make_unique<Net::WebCache>(std::move(cacheOptions)));

    // 10. The audio configuration.
    audio_ = AppAudioConfig(audioOutput);
    InitAudioConfig();
    ApplyAppAudioConfig();
}

std::int32_t ApplicationServices::GetDisplayLanguageIndex() const {
    if (!resourceStorage_) return -1;
    const auto* option = resourceStorage_->LangOptionByLang(scheduler_.appConfig.displayLang);
    return option != nullptr ? option->index : -1;
}

bool ApplicationServices::SetDisplayLanguageByIndex(std::int32_t index) {
    const auto* option = resourceStorage_ ? resourceStorage_->LangOptionByIndex(index) : nullptr;
    if (option == nullptr || !option->lang) {
        Systemf::Log::Warning("No display language has the index " + std::to_string(index));
        return false;
    }
    scheduler_.appConfig.displayLang = *option->lang;
    TextTranslator::language = *option->lang;
    if (translations_) translations_->SetLang(*option->lang);
    return true;
}

std::vector<std::string> ApplicationServices::LanguageOptionNames() const {
    std::vector<std::string> names;
    if (!resourceStorage_) return names;
    for (const auto& option : resourceStorage_->LangOptionList()) names.push_back(option.name.value_or(""));
    return names;
}

void ApplicationServices::ReloadResourceBundle() {
    if (resourceStorage_) resourceStorage_->Reset();
}

void ApplicationServices::ClearTranslationCache() {
    if (!translations_) return;
    translations_->Reset();
    // The shipped interface texts are part of the program, not a remembered
    // answer: without them the screens would fall back to English until the
    // next start.
    SeedInterfaceTranslations();
}

void ApplicationServices::SeedInterfaceTranslations() {
    try {
        translations_->Seed(Jsonf::JsonContext().Parse<std::vector<Storage::Protos::Api::TranslationProto>>(
            Engine::Resources::ReadText(INTERFACE_TRANSLATIONS)));
    } catch (const std::exception& e) {
        Systemf::Log::Warning(std::string("The interface translations cannot be read: ") + e.what());
    }
}

void ApplicationServices::RestoreDefaultGameplayConfig() {
    // Assigned in place: the levels and pages hold the record by reference.
    scheduler_.gameplayConfig = Storage::Protos::Json::V1::GameplayConfigProto::CreateDefault();
}

void ApplicationServices::LogTestError() {
    Systemf::Log::Error("this is a test error");
    throw std::runtime_error("this is a test exception");
}

void ApplicationServices::StartTranslations() {
    translations_ = std::make_unique<Net::TranslationService>();
    if (connection_) {
        translations_->Init(connection_->Net(), dataDirectory_);
    } else {
        translations_->Init(Net::TranslationService::Link{}, dataDirectory_);
    }
    translations_->Load();
    translations_->SetLang(scheduler_.appConfig.displayLang);
    TextTranslator::language = scheduler_.appConfig.displayLang;
    SeedInterfaceTranslations();
    Net::TranslationService* service = translations_.get();
    TextTranslator::translate = [service](const std::string& src, const std::string& ns,
                                          std::function<void(std::string)> done) {
        service->Translate(src, ns, std::move(done));
    };
    // The gameplay screens ask synchronously: the stored answer now, the text
    // as written until the service's answer is in (they escape it before the
    // markup renderer). Their texts are format strings: a translation whose
    // placeholders differ would put the values wrong or not format at all.
    Gameplay::SetScreenTranslator([service](const std::string& text, const std::string& ns) {
        std::string shown = service->Translate(text, ns);
        return Systemf::SamePlaceholders(text, shown) ? shown : text;
    });
    // Error texts are translated only away from English, in their own namespace.
    ErrorHintController::translateVolatile = [service](const std::string& text, std::function<void(std::string)> done) {
        if (service->Lang() == "en") return done(text);
        service->Translate(text, Net::TranslationService::UI_VOLATILE, std::move(done));
    };
    Net::TranslationServiceExtension::service = service;
    Net::TranslationServiceExtension::translateUserGeneratedContent = [&scheduler = scheduler_] {
        return scheduler.appConfig.translateUserGeneratedContent;
    };
    Net::TranslationServiceExtension::displayLang = [&scheduler = scheduler_] {
        return scheduler.appConfig.displayLang;
    };
}

void ApplicationServices::ConnectToService(ServiceOverrides overrides, Net::WssTransport::Options timings) {
    serviceOverrides_ = std::move(overrides);
    serviceTimings_ = std::move(timings);
}

void ApplicationServices::StartConnection() {
    if (!serviceOverrides_) return;
    try {
        ServiceChoice choice = ChooseService(scheduler_.appConfig, *serviceOverrides_, std::getenv(SERVICE_VARIABLE));
        Net::WssTransport::Options transport = serviceTimings_;
        transport.endpoint = choice.endpoint;
        transport.caFile = choice.caFile;
        Net::NetManager::Options net;
        // Read at every connect: a login made meanwhile is used by the next one.
        net.identity = [&scheduler = scheduler_] {
            Credentials credentials = scheduler.GetCredentials();
            return Net::NetManager::Identity{credentials.username, credentials.password, credentials.deviceId};
        };
        connection_ = std::make_unique<Net::ServiceConnection>(std::move(transport), std::move(net));
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("No service connection: ") + e.what());
        return;
    }
    notices_ = std::make_unique<ServiceNotices>(scheduler_, connection_->Net(), connection_->Endpoint().Url());
    scheduler_.netManager = &connection_->Net();
    calls_ = std::make_unique<Net::ServiceCalls>(connection_->Net(), MakeClientInfo());
    scheduler_.serviceCalls = calls_.get();
    if (outbox_) outbox_->Attach(&connection_->Net());
    connection_->Start();
}

void ApplicationServices::DisposeConnection() {
    // Fails what still waits and joins the network thread: no network
    // callback runs after this.
    if (connection_) connection_->Dispose();
}

void ApplicationServices::ReadIdentity() {
    Credentials credentials;
    credentials.deviceId = preferences_->GetString(DEVICE_ID_KEY);
    if (credentials.deviceId.empty()) {
        credentials.deviceId = Net::MiscHelper::GetSecureRandomStringBase64(18);
        preferences_->SetString(DEVICE_ID_KEY, credentials.deviceId);
    }
    credentials.username = preferences_->GetString(USERNAME_KEY);
    credentials.password = credentialStore_->Load(PASSWORD_KEY).value_or("");
    scheduler_.SetCredentials(std::move(credentials));
}

void ApplicationServices::Save() {
    Systemf::Log::Info("Save");
    settings_.Save();
    if (translations_) translations_->Flush();
    if (!preferences_ || !credentialStore_) return;
    try {
        const Credentials credentials = scheduler_.GetCredentials();
        if (credentials.username.empty()) preferences_->DeleteKey(USERNAME_KEY);
        else preferences_->SetString(USERNAME_KEY, credentials.username);
        // Only the credential store holds a password: the keyring, or sealed
        // under a key only this user can read.
        if (credentials.password.empty()) credentialStore_->Delete(PASSWORD_KEY);
        else credentialStore_->Store(PASSWORD_KEY, credentials.password);
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("The credentials could not be saved: ") + e.what());
    }
}

std::optional<std::filesystem::path> ApplicationServices::ImportFile(const std::filesystem::path& source) {
    std::vector<std::uint8_t> bytes;
    const std::string name = source.filename().string();
    try {
        // The name is checked before anything is read, so a refused one reads nothing.
        Storage::CheckImportFileName(name);
        bytes = Systemf::ReadFileBytes(source, Storage::MAX_IMPORT_BYTES);
    } catch (const Storage::MidiImportError& e) {
        TellRefused(e.what());
        return std::nullopt;
    } catch (const std::exception& e) {
        TellRefused(Storage::DisplayFileName(name) + " could not be read: " + e.what());
        return std::nullopt;
    }
    return ImportFile(name, std::as_bytes(std::span(bytes)));
}

std::optional<std::filesystem::path> ApplicationServices::ImportFile(std::string_view fileName,
                                                                     std::span<const std::byte> bytes) {
    if (!catalogue_) {
        Systemf::Log::Error("A file cannot be imported before the catalogue is loaded");
        return std::nullopt;
    }
    std::filesystem::path stored;
    try {
        stored = catalogue_->ImportMidiFile(fileName, bytes);
    } catch (const std::exception& e) {
        TellRefused(e.what());
        return std::nullopt;
    }
    scheduler_.onMidiImportedEvent.Invoke(stored.string());
    TellImported(stored.filename().string());
    return stored;
}

}  // namespace Lumavell::Levels
