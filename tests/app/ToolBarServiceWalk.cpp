// The tool bar against the real lumavell-server on loopback: a throw-away
// database with one user and announced versions. The player sees the
// connection come up, logs in through the pop-up (after the do-nothing cases
// and a wrong password), sees the name in the user pop-up and the announced
// versions, a newer one bobbing; the next start logs in by itself; with the
// service stopped the remembered log-in is kept and goes through once the
// service is back; a remembered password the service refuses is forgotten.
// Each start logs in once (the connection's own log-in, counted in the
// service's store): a refused password costs one failure, not two.
// Without a keyring the password is remembered only sealed, never in the clear.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerAdmin.h"
#include "ServerProcess.h"
#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "app/toolbar/UserPageScheduler.h"
#include "engine/CredentialStore.h"
#include "engine/Driver.h"
#include "server/store/SqliteConnection.h"
#include "support/FileFixtures.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;
namespace fs = std::filesystem;

constexpr const char* BAR = "ToolBar/Bar";
constexpr const char* LOGIN = "ToolBar/Popups/LoginPopup";
constexpr const char* VERSION = "ToolBar/Popups/VersionPopup";
constexpr const char* PASSWORD = "ann-secret-1";

int RunAdmin(std::vector<std::string> args, const std::string& input = {}) {
    return Testing::RunAdmin(LUMAVELL_SERVER_PROGRAM, std::move(args), input);
}

// The log-in attempts the service has recorded (true: succeeded), oldest first.
std::vector<bool> LoginAttempts(const std::string& db) {
    Server::SqliteConnection store(db);
    std::vector<bool> attempts;
    for (const Server::SqlRow& row : store.Query("SELECT succeeded FROM login_attempts ORDER BY rowid"))
        attempts.push_back(row.Int(0) != 0);
    return attempts;
}

// Those recorded since the last call.
struct LoginCounter {
    std::vector<bool> Next() {
        std::vector<bool> all = LoginAttempts(db);
        std::vector<bool> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    std::string db;
    std::size_t seen = 0;
};

std::string At(const char* root, const char* child) { return std::string(root) + "/" + child; }

// One start of the game over the data folder, connected to the server.
struct GameRun {
    GameRun(const fs::path& data, const Net::Testing::ServerProcess& server)
        : app(Engine::AppOptions{.width = 1280, .height = 720, .headless = true}), d(app) {
        const std::string url = "wss://localhost:" + std::to_string(server.Port()) + "/websocket";
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        services = &app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, *scheduler, data));
        services->ConnectToService({url, server.Certificate().string()});
        services->Init();
        scheduler->appConfig.serviceUrl = url;
        SongSelectLevelScheduler::Register(app, [this] {
            return Levels::SongSelect::SongSelectServices{scheduler, &services->catalogue(), [] {}};
        });
    }
    ~GameRun() { app.NotifyQuit(); }

    void Open() {
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        bar = SongSelectLevelScheduler::Current()->toolBar.get();
        bar->openUrl = [this](std::string_view url) {
            opened.emplace_back(url);
            return true;
        };
    }
    // Network answers come on their own time: frames go on while real time passes.
    bool WaitFor(const std::function<bool()>& done, float seconds = 10) {
        return Lumavell::Testing::TickFramesUntil(d, done, seconds);
    }
    void Frames(float seconds) {
        WaitFor([] { return false; }, seconds);
    }
    bool Online() {
        const std::string state = d.TextOf(At(BAR, "RttText"));
        return state == "Connected" || state.ends_with("ms");
    }
    bool LoggedInShown() { return d.IsVisible(At(BAR, "UserButton")) && d.TextOf(At(BAR, "UserButton")) == "ann"; }
    std::string Input(const char* name) { return d.Widget<Engine::TextInput>(At(LOGIN, name)).Text(); }
    void LogIn(const std::string& name, const std::string& password) {
        d.Type(At(LOGIN, "UsernameInput"), name);
        d.Type(At(LOGIN, "PasswordInput"), password);
        d.Click(At(LOGIN, "LoginButton"));
    }

    Engine::Application app;
    Engine::Driver d;
    GameScheduler* scheduler = nullptr;
    Levels::ApplicationServices* services = nullptr;
    Levels::Toolbar::TopToolBarScheduler* bar = nullptr;
    std::vector<std::string> opened;
};

TEST(ToolBarServiceWalk, LogInVersionsAndTheRememberedLogInAcrossStartsAndOutages) {
    Systemf::Log::SetEcho(false);
    // No keyring here: the password must go to its sealed form.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Testing::TempFolder folder;
    const fs::path data = folder / "data";
    const fs::path serverFolder = folder / "server";
    fs::create_directories(serverFolder);
    const std::string db = (serverFolder / "service.db").string();
    ASSERT_EQ(RunAdmin({"user", "add", "ann", "--db", db}, std::string(PASSWORD) + "\n"), 0);
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"androidVersion", "99.0.999999"},
        {"androidBetaVersion", "0.0.0"},
        {"androidAlphaVersion", "9.9.x"},
        {"iosVersion", "99.0.999999"},
        {"iosBetaVersion", "1.0.1"},
        {"androidUrl", "https://downloads.example/android"},
        {"androidBetaUrl", "http://downloads.example/beta"},
        {"androidAlphaUrl", "https://downloads.example/alpha"},
        {"iosUrl", "https://downloads.example/ios"},
        {"iosBetaUrl", "https://downloads.example/ios-beta"},
    };
    for (const auto& [key, value] : settings) ASSERT_EQ(RunAdmin({"setting", key, value, "--db", db}), 0) << key;
    Net::Testing::ServerProcess server(LUMAVELL_SERVER_PROGRAM, serverFolder);
    server.Start();
    const std::string site = "https://localhost:" + std::to_string(server.Port());
    LoginCounter logins{db};
    using Attempts = std::vector<bool>;

    {
        SCOPED_TRACE("first start: log in through the pop-up, the versions");
        GameRun run(data, server);
        run.Open();
        Engine::Driver& d = run.d;
        ASSERT_TRUE(run.WaitFor([&] { return run.Online(); })) << d.TextOf(At(BAR, "RttText"));
        EXPECT_FALSE(d.IsVisible(At(BAR, "UserButton")));

        d.Click(At(BAR, "LoginButton"));
        d.Advance(0.2f);
        ASSERT_TRUE(d.IsVisible(LOGIN));
        d.Click(At(LOGIN, "RegisterButton"));
        EXPECT_EQ(run.opened, std::vector<std::string>{site + "/register"});
        d.Screenshot()->SavePng(Testing::ScreenshotPath("toolbar-login.png"));

        // A blank name, or no password: nothing is asked (an answer would clear the inputs).
        run.LogIn("   ", "x");
        run.Frames(0.5f);
        EXPECT_EQ(run.Input("UsernameInput"), "   ");
        d.Widget<Engine::TextInput>(At(LOGIN, "PasswordInput")).SetText("");
        d.Widget<Engine::TextInput>(At(LOGIN, "UsernameInput")).SetText("ann");
        d.Click(At(LOGIN, "LoginButton"));
        run.Frames(0.5f);
        EXPECT_EQ(run.Input("UsernameInput"), "ann");
        // A wrong password: the service says no, both inputs are cleared, nothing is remembered.
        d.Widget<Engine::TextInput>(At(LOGIN, "UsernameInput")).SetText("");
        run.LogIn("ann", "not-the-password");
        ASSERT_TRUE(run.WaitFor([&] { return run.Input("UsernameInput").empty(); }));
        EXPECT_EQ(run.Input("PasswordInput"), "");
        EXPECT_TRUE(run.scheduler->GetCredentials().username.empty());
        EXPECT_TRUE(d.IsVisible(LOGIN));

        run.LogIn("ann", PASSWORD);
        ASSERT_TRUE(run.WaitFor([&] { return run.LoggedInShown(); })) << d.Describe(BAR);
        d.Advance(0.3f);
        EXPECT_FALSE(d.IsVisible(LOGIN));
        EXPECT_FALSE(d.Find(At(BAR, "LoginButton")).Active());
        EXPECT_EQ(run.scheduler->GetCredentials().username, "ann");
        EXPECT_EQ(run.scheduler->GetCredentials().password, PASSWORD);
        d.Click(At(BAR, "UserButton"));
        d.Advance(0.2f);
        ASSERT_TRUE(d.IsVisible("ToolBar/Popups/UserInfoPopup"));
        EXPECT_EQ(d.TextOf("ToolBar/Popups/UserInfoPopup/Name"), "ann");
        d.Screenshot()->SavePng(Testing::ScreenshotPath("toolbar-user.png"));

        // The version pop-up replaces the user's; a newer Android build bobs.
        d.Click(At(BAR, "VersionButton"));
        d.Advance(0.2f);
        EXPECT_TRUE(d.IsVisible(VERSION));
        EXPECT_FALSE(d.IsVisible("ToolBar/Popups/UserInfoPopup"));
        EXPECT_EQ(d.TextOf(At(VERSION, "InstalledVersion")), Levels::Toolbar::TopToolBarScheduler::InstalledVersion());
        ASSERT_TRUE(run.WaitFor([&] { return d.TextOf(At(VERSION, "AndroidButton")) == "99.0.999999"; }));
        EXPECT_EQ(d.TextOf(At(VERSION, "AndroidBetaButton")), "0.0.0");
        EXPECT_EQ(d.TextOf(At(VERSION, "AndroidAlphaButton")), "9.9.x");
        EXPECT_EQ(d.TextOf(At(VERSION, "IosButton")), "99.0.999999");
        EXPECT_EQ(d.TextOf(At(VERSION, "IosBetaButton")), "1.0.1");
        d.Advance(0.45f);
        EXPECT_GT(d.Find(At(VERSION, "AndroidButton/Text")).rect.scale.x, 1.3f);
        EXPECT_EQ(d.Find(At(VERSION, "AndroidBetaButton/Text")).rect.scale.x, 1.0f);
        EXPECT_EQ(d.Find(At(VERSION, "AndroidAlphaButton/Text")).rect.scale.x, 1.0f);
        d.Screenshot()->SavePng(Testing::ScreenshotPath("toolbar-version.png"));
        run.opened.clear();
        d.Click(At(VERSION, "AndroidButton"));
        d.Click(At(VERSION, "AndroidBetaButton"));  // announced over http: not opened
        d.Click(At(VERSION, "IosButton"));
        EXPECT_EQ(run.opened,
                  (std::vector<std::string>{"https://downloads.example/android", "https://downloads.example/ios"}));
        d.Click(At(BAR, "VersionButton"));
        d.Advance(0.2f);
        EXPECT_FALSE(d.IsVisible(VERSION));
        // Only the two the player made: nobody was remembered at the connect.
        EXPECT_EQ(logins.Next(), (Attempts{false, true}));
    }
    // Saved on quit: the name in the preferences, the password only sealed.
    EXPECT_NE(Testing::GetFile(data / "Preferences").find("ann"), std::string::npos);
    ASSERT_TRUE(fs::exists(data / "CredentialKey"));
    EXPECT_EQ(fs::status(data / "CredentialKey").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file() || entry.file_size() > (1 << 20)) continue;
        EXPECT_EQ(Testing::GetFile(entry.path()).find(PASSWORD), std::string::npos) << entry.path();
    }

    {
        SCOPED_TRACE("second start: logged in by itself");
        GameRun run(data, server);
        EXPECT_EQ(run.scheduler->GetCredentials().password, PASSWORD);
        run.Open();
        ASSERT_TRUE(run.WaitFor([&] { return run.LoggedInShown(); })) << run.d.Describe(BAR);
        EXPECT_FALSE(run.d.Find(At(BAR, "LoginButton")).Active());
        // A measured round trip replaces "Connected": the number, then "ms".
        run.scheduler->netManager->Ping();
        ASSERT_TRUE(run.WaitFor([&] { return run.d.TextOf(At(BAR, "RttText")).ends_with("ms"); }))
            << run.d.TextOf(At(BAR, "RttText"));
        EXPECT_EQ(run.d.TextOf(At(BAR, "RttText")), Systemf::Format("{0:N0}ms", run.scheduler->netManager->Rtt()));
        run.d.Advance(0.3f);
        run.d.Screenshot()->SavePng(Testing::ScreenshotPath("toolbar-logged-in.png"));
        run.Frames(1);
        EXPECT_EQ(logins.Next(), Attempts{true}) << "one log-in for the start";
    }

    {
        SCOPED_TRACE("the service stopped: the remembered log-in is kept and goes through when it is back");
        server.Kill();
        GameRun run(data, server);
        run.Open();
        run.Frames(1.5f);
        const std::string state = run.d.TextOf(At(BAR, "RttText"));
        EXPECT_TRUE(state == "Offline" || state == "Connecting") << state;
        EXPECT_FALSE(run.d.IsVisible(At(BAR, "UserButton")));
        EXPECT_EQ(run.scheduler->GetCredentials().username, "ann");
        EXPECT_EQ(run.scheduler->GetCredentials().password, PASSWORD);
        EXPECT_TRUE(SongSelectLevelScheduler::Current()->toolBar->userPage->AutoLoginWaiting());
        run.d.Screenshot()->SavePng(Testing::ScreenshotPath("toolbar-offline.png"));
        server.Start();
        ASSERT_TRUE(run.WaitFor([&] { return run.LoggedInShown(); }, 20)) << run.d.TextOf(At(BAR, "RttText"));
        EXPECT_TRUE(run.Online());
        run.Frames(1);
        EXPECT_EQ(logins.Next(), Attempts{true}) << "one log-in once the service is back";
    }

    {
        SCOPED_TRACE("a remembered password the service refuses is forgotten");
        Engine::CredentialStore(data).Store(Levels::ApplicationServices::PASSWORD_KEY, "changed-elsewhere");
        GameRun run(data, server);
        run.Open();
        ASSERT_TRUE(run.WaitFor([&] { return run.scheduler->GetCredentials().username.empty(); }));
        EXPECT_TRUE(run.scheduler->GetCredentials().password.empty());
        run.Frames(0.3f);
        EXPECT_FALSE(run.d.IsVisible(At(BAR, "UserButton")));
        EXPECT_TRUE(run.d.Find(At(BAR, "LoginButton")).Active());
        EXPECT_EQ(run.Input("UsernameInput"), "");
        run.Frames(1);
        EXPECT_EQ(logins.Next(), Attempts{false}) << "one failure against the service's limit";
    }
    EXPECT_EQ(Testing::GetFile(data / "Preferences").find("ann"), std::string::npos);
    EXPECT_FALSE(Engine::CredentialStore(data).Load(Levels::ApplicationServices::PASSWORD_KEY).has_value());
    Systemf::Log::SetEcho(true);
}

}  // namespace
