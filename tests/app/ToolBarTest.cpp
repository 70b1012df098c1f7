// The tool bar's rules without a service: builds and their comparison, the
// connection state's text, which log-in failures forget the credentials, the
// service's site pages, the version pop-up's links and bobbing, and the
// pop-ups shown one at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../net/FakeTransport.h"
#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/ServiceSite.h"
#include "app/TextTranslator.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/toolbar/ConnectionStateText.h"
#include "app/toolbar/LoginRejection.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "app/toolbar/UserPageScheduler.h"
#include "app/toolbar/VersionBuild.h"
#include "app/toolbar/VersionPopupController.h"
#include "engine/Driver.h"
#include "engine/TextInput.h"
#include "net/NetManager.h"
#include "net/RpcCallback.h"
#include "net/RpcWire.h"
#include "net/webcache/WebCache.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using namespace Lumavell::Levels::Toolbar;
using namespace Lumavell::Levels;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;
using Net::NetManager;

// The text after the last dot has to be a whole number from end to end: an empty tail, a sign, a
// blank or a trailing letter gives no build at all, not a partly read one. The case of nineteen
// nines is larger than a signed 64-bit integer can hold (about 9.22 times ten to the eighteenth),
// so overflow also has to come back as nullopt. A version without dots is its own last part, so
// 317 gives 317.
TEST(VersionBuild, TheLastPartIsTheBuildAndOneThatIsNoNumberIsNeverNewer) {
    struct Case {
        const char* version;
        std::optional<std::int64_t> build;
    } cases[] = {
        {"1.4.317", 317},
        {"317", 317},
        {"0.1.0", 0},
        {"1.4.", std::nullopt},
        {"", std::nullopt},
        {"1.4.x", std::nullopt},
        {"1.4.-3", std::nullopt},
        {"1.4. 3", std::nullopt},
        {"1.4.3b", std::nullopt},
        {"1.4.9999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GetBuild(c.version), c.build) << c.version;

    EXPECT_TRUE(IsNewerBuild("1.4.317", "1.4.320"));
    EXPECT_FALSE(IsNewerBuild("1.4.317", "1.4.317"));
    EXPECT_FALSE(IsNewerBuild("1.4.317", "1.4.300"));
    EXPECT_TRUE(IsNewerBuild("2.0.5", "1.0.6"));  // only the build number counts
    // A missing build number on either side makes the answer false. Here the announced one has
    // none; in the next case the installed one has none, so even 320 does not count as newer.
    EXPECT_FALSE(IsNewerBuild("1.4.317", "1.4.beta"));
    EXPECT_FALSE(IsNewerBuild("dev", "1.4.320"));
}

// A round trip of 0 stands for "not measured yet", which is why ONLINE with 0 gives the word. The
// status is looked at before the number: OFFLINE with an old 1234 still reads "Offline". The
// translated flag separates words from figures, and a figure such as "1,234ms" must not be marked
// for translation.
TEST(ConnectionStateText, TheRoundTripWhenMeasuredOtherwiseATranslatedWord) {
    using Net::NetStatus;
    struct Case {
        NetStatus status;
        std::int32_t rtt;
        const char* text;
        bool translated;
    } cases[] = {
        {NetStatus::ONLINE, 0, "Connected", true},      {NetStatus::ONLINE, 1234, "1,234ms", false},
        {NetStatus::ONLINE, 7, "7ms", false},           {NetStatus::OFFLINE, 1234, "Offline", true},
        {NetStatus::CONNECTING, 0, "Connecting", true},
    };
    for (const Case& c : cases) {
        const ConnectionStateText state = GetConnectionStateText(c.status, c.rtt);
        EXPECT_EQ(state.text, c.text);
        EXPECT_EQ(state.translated, c.translated) << c.text;
    }
}

// Forgetting is kept for the one message that proves the password wrong. The others are a lost
// connection, the limit on failed log-ins, a fault in the service, an odd answer and an empty
// text; a good password may lie behind each of them, and treating them as a refusal would make the
// player type it again.
TEST(LoginRejection, OnlyTheServiceSayingTheCredentialsAreWrongForgetsThem) {
    EXPECT_TRUE(IsCredentialsRejected("Wrong user name or password"));
    for (const char* kept :
         {Net::NOT_AVAILABLE, Net::CONNECTION_CLOSED, "Too many failed logins from this address; try again in a minute",
          "The service could not do this now; try again later", "Unexpected answer to ClAppUserLogin: no name", ""}) {
        EXPECT_FALSE(IsCredentialsRejected(kept)) << kept;
    }
}

// The site address is derived from the socket address: wss becomes https, host and port stay, the
// path is dropped and the page's own path is put in its place. An IPv6 host keeps its brackets,
// without which its colons would run into the port. A file address or an empty one gives nullopt.
TEST(ServiceSite, PagesAreOnTheHostAndPortOfTheChosenServiceOverHttps) {
    EXPECT_EQ(ServiceSitePage("wss://localhost:8443/websocket", "/register"), "https://localhost:8443/register");
    EXPECT_EQ(ServiceSitePage("wss://play.example/websocket", "/register"), "https://play.example/register");
    EXPECT_EQ(ServiceSiteAddress("wss://[::1]:9000/websocket"), "https://[::1]:9000");
    EXPECT_EQ(ServiceSiteAddress("file:///etc/passwd"), std::nullopt);
    EXPECT_EQ(ServiceSiteAddress(""), std::nullopt);

    Storage::Protos::Json::V1::AppConfigProto config;
    config.serviceUrl = "wss://main.example/websocket";
    config.regionalServiceUrl = "wss://asia.example/websocket";
    EXPECT_EQ(ChosenServiceUrl(config), config.serviceUrl);
    // Endpoint 1 chooses the regional address; the untouched config above chooses the main one.
    config.networkEndpoint = 1;
    EXPECT_EQ(ChosenServiceUrl(config), config.regionalServiceUrl);
}

// The version pop-up on its own, with the links it would open.
struct VersionPopupFixture : ::testing::Test {
    // The controller is built from popup and opener, and popup refers to a child of root. Members
    // are initialised in the order of their declaration, not of this list, so root, popup and
    // opener have to stay declared above controller.
    VersionPopupFixture() : popup(root.AddChild("VersionPopup")), controller(popup, opener) {
        game.appConfig = Storage::Protos::Json::V1::AppConfigProto::CreateDefault();
        controller.Init(game, anim);
    }
    // Each value stands for one rule. With 1.4.317 installed, the Android build is newer, the beta
    // is the same and the alpha has no build number but does have markup; the iOS one is newer
    // without being Android. The links are one plain https, one http, one on the storage host, one
    // script and one with a blank inside.
    Storage::Protos::Api::VersionProto Announced() {
        Storage::Protos::Api::VersionProto v;
        v.androidVersion = "1.4.320";
        v.androidBetaVersion = "1.4.317";
        v.androidAlphaVersion = "1.4.<b>x</b>";
        v.iosVersion = "1.4.400";
        v.iosBetaVersion = "";
        v.androidUrl = "https://example.org/android";
        v.androidBetaUrl = "http://example.org/beta";
        v.androidAlphaUrl = "https://storage.lumavell.net/builds/alpha.apk";
        v.iosUrl = "javascript:alert(1)";
        v.iosBetaUrl = "https://example.org/ios beta";
        return v;
    }
    // Time passes in steps of a sixtieth of a second, so half a second is about 30 updates. The
    // clock runs on from one call to the next, which lets a test sample one continuous animation
    // at several moments.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) {
            clock += 1.0 / 60;
            anim.Update(clock, 1.0f / 60);
        }
    }

    std::vector<std::string> opened;
    // Links are only written down here. Returning true tells the caller that the link was opened.
    UrlOpener opener = [this](std::string_view url) {
        opened.emplace_back(url);
        return true;
    };
    Engine::Node root;
    Engine::Node& popup;
    GameScheduler game;
    Uif::AnimationManager anim;
    double clock = 0;
    VersionPopupController controller;
};

TEST_F(VersionPopupFixture, NewerAndroidBuildsBobAndOnlyHttpsLinksOpen) {
    Systemf::Log::SetEcho(false);
    controller.ShowAnnounced(Announced(), "1.4.317");
    EXPECT_EQ(controller.androidVersionText->text->text, "1.4.320");
    // A version from the service is text, not markup.
    EXPECT_EQ(controller.androidAlphaVersionText->text->text, "1.4.&lt;b&gt;x&lt;/b&gt;");
    // The scale is sampled at 0.5, 1.5 and 2.0 seconds of the running clock: near its peak, back
    // at rest, near its peak again. The third sample shows that the movement repeats and does not
    // end after one swing.
    Run(0.5f);
    EXPECT_GT(controller.androidVersionText->rect.scale.x, 1.4f);
    EXPECT_EQ(controller.androidBetaVersionText->rect.scale.x, 1.0f);   // the same build
    EXPECT_EQ(controller.androidAlphaVersionText->rect.scale.x, 1.0f);  // no build number
    EXPECT_EQ(controller.iosVersionText->rect.scale.x, 1.0f);           // only Android builds bob
    Run(1.0f);
    EXPECT_NEAR(controller.androidVersionText->rect.scale.x, 1.0f, 0.05f);
    Run(0.5f);  // and again
    EXPECT_GT(controller.androidVersionText->rect.scale.x, 1.4f);

    // Five links are clicked and two may arrive. The comparison is with the whole list, so a
    // refused link that slipped through would show up as an extra entry.
    controller.OnAndroidVersionButtonClicked();
    controller.OnAndroidBetaVersionButtonClicked();   // http
    controller.OnIosVersionButtonClicked();           // a script
    controller.OnIosBetaVersionButtonClicked();       // a blank inside
    controller.OnAndroidAlphaVersionButtonClicked();  // endpoint 0: as announced
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/android",
                                                "https://storage.lumavell.net/builds/alpha.apk"}));

    // The regional endpoint sends the alpha's download to the regional storage host.
    opened.clear();
    // The endpoint is changed after the versions were announced, with no second announcement, so
    // the choice of host has to be made at the click. Only the host differs; the path
    // /builds/alpha.apk stays.
    game.appConfig.networkEndpoint = 1;
    controller.OnAndroidAlphaVersionButtonClicked();
    EXPECT_EQ(opened, std::vector<std::string>{"https://storage-asia.lumavell.net/builds/alpha.apk"});

    // An answer in which the build is no longer newer stops the bobbing.
    Storage::Protos::Api::VersionProto same = Announced();
    // The text is close to its largest size when this answer arrives. The scale must then be
    // exactly 1, so it is not enough to stop the animation: the size has to be put back as well.
    same.androidVersion = "1.4.317";
    controller.ShowAnnounced(same, "1.4.317");
    Run(0.3f);
    EXPECT_EQ(controller.androidVersionText->rect.scale.x, 1.0f);
    Systemf::Log::SetEcho(true);
}

// The song-selection level with its tool bar, with no service.
struct ToolBarLevel : ::testing::Test {
    // The scheduler is attached and given its default config before any level is loaded.
    // Registering hands over a function that puts the level's services together, and it reads the
    // scheduler pointer when it is called.
    ToolBarLevel() : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), d(app) {
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        scheduler->appConfig = Storage::Protos::Json::V1::AppConfigProto::CreateDefault();
        SongSelectLevelScheduler::Register(app, [this] {
            return Levels::SongSelect::SongSelectServices{scheduler, &catalogue, [] {}};
        });
    }
    // A test may call this more than once. The bar is fetched again after each load because it
    // belongs to the current level, and the recording opener has to be set on that bar too. The
    // 0.3 seconds let the level settle before anything is checked.
    void Open() {
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        d.Advance(0.3f);
        bar = SongSelectLevelScheduler::Current()->toolBar.get();
        bar->openUrl = [this](std::string_view url) {
            opened.emplace_back(url);
            return true;
        };
    }
    // The quit is announced in the destructor's body, while the app, the catalogue and the other
    // members still exist.
    ~ToolBarLevel() override { app.NotifyQuit(); }
    // The names come back in the fixed order of this list, not in the order of the clicks. Two
    // pop-ups shown together would give two entries, so comparing with a single name also proves
    // that the others are hidden.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        for (const char* popup : {"VersionPopup", "UserInfoPopup", "SocialPopup", "LoginPopup"}) {
            if (d.IsVisible(std::string("ToolBar/Popups/") + popup)) shown.emplace_back(popup);
        }
        return shown;
    }

    // Declared above app and therefore destroyed after it: the level holds a plain pointer to the
    // catalogue.
    SongSelectTest::MemoryCatalogue catalogue;
    Engine::Application app;
    Engine::Driver d;
    // Owned by app; bar belongs to the current level and is null until Open.
    GameScheduler* scheduler = nullptr;
    TopToolBarScheduler* bar = nullptr;
    std::vector<std::string> opened;
};

TEST_F(ToolBarLevel, OnePopupAtATimeEachButtonShowingAndHidingItsOwn) {
    using V = std::vector<std::string>;
    Open();
    EXPECT_EQ(Shown(), V{});
    EXPECT_EQ(d.TextOf("ToolBar/Bar/RttText"), "Offline");  // no service at all
    EXPECT_FALSE(d.IsVisible("ToolBar/Bar/UserButton"));

    d.Click("ToolBar/Bar/VersionButton");
    d.Advance(0.2f);
    EXPECT_EQ(Shown(), V{"VersionPopup"});
    EXPECT_EQ(d.TextOf("ToolBar/Popups/VersionPopup/InstalledVersion"), TopToolBarScheduler::InstalledVersion());
    const Engine::Vec2 rest = d.Find("ToolBar/Popups/VersionPopup").rect.anchoredPosition;
    // The position is compared exactly, so the wait of 0.2 seconds after the click has to outlast
    // the pop-up's movement.
    EXPECT_EQ(rest, TopToolBarScheduler::SHOWN_POSITION);
    d.Click("ToolBar/Bar/VersionButton");
    d.Advance(0.2f);
    EXPECT_EQ(Shown(), V{});
    EXPECT_FALSE(d.Find("ToolBar/Popups/VersionPopup").Active());

    d.Click("ToolBar/Bar/SocialButton");
    d.Advance(0.2f);
    EXPECT_EQ(Shown(), V{"SocialPopup"});
    // The social pop-up is still up here and is not closed by hand: another button's click has to
    // take it away.
    d.Click("ToolBar/Bar/LoginButton");
    d.Advance(0.2f);
    EXPECT_EQ(Shown(), V{"LoginPopup"});
    d.Click("ToolBar/Bar/SocialButton");
    d.Advance(0.2f);
    EXPECT_EQ(Shown(), V{"SocialPopup"});

    // The social links: the service's site and the two chat links of the settings.
    scheduler->appConfig.serviceUrl = "wss://play.example:9443/websocket";
    scheduler->appConfig.chatGroupUrl = "https://chat.example/group";
    scheduler->appConfig.chatServerUrl = "http://chat.example/server";  // not https: not opened
    Systemf::Log::SetEcho(false);
    d.Click("ToolBar/Popups/SocialPopup/WebsiteButton");
    d.Click("ToolBar/Popups/SocialPopup/ChatGroupButton");
    d.Click("ToolBar/Popups/SocialPopup/ChatServerButton");
    Systemf::Log::SetEcho(true);
    EXPECT_EQ(opened, (V{"https://play.example:9443", "https://chat.example/group"}));
}

// No net manager is set in this test. The click must leave no trace: the pop-up stays up, nothing
// is remembered and there is no user object. Registering still works because its address comes
// from the config alone, here the regional one since endpoint 1 is chosen.
TEST_F(ToolBarLevel, WithoutAConnectionTheLogInButtonDoesNothingAndRegisterOpensTheSitesPage) {
    Open();
    d.Click("ToolBar/Bar/LoginButton");
    d.Advance(0.2f);
    d.Type("ToolBar/Popups/LoginPopup/UsernameInput", "ann");
    d.Type("ToolBar/Popups/LoginPopup/PasswordInput", "secret");
    d.Click("ToolBar/Popups/LoginPopup/LoginButton");
    d.Advance(0.2f);
    EXPECT_TRUE(d.IsVisible("ToolBar/Popups/LoginPopup"));
    EXPECT_TRUE(scheduler->GetCredentials().username.empty());
    EXPECT_TRUE(scheduler->userObj.IsNull());

    scheduler->appConfig.regionalServiceUrl = "wss://asia.example/websocket";
    scheduler->appConfig.networkEndpoint = 1;
    d.Click("ToolBar/Popups/LoginPopup/RegisterButton");
    EXPECT_EQ(opened, std::vector<std::string>{"https://asia.example/register"});
}

TEST_F(ToolBarLevel, AUserOfThisRunIsShownAtOnceWithTheNameAsText) {
    // The level comes back (after a play) with the user logged in earlier.
    Jsonf::Object user;
    user["name"] = "<color=red>ann</color>";
    // The user has to be in place before the level is opened, as the bar is expected to show it
    // from the start, with no log-in made here.
    scheduler->userObj = std::move(user);
    Open();
    EXPECT_TRUE(d.IsVisible("ToolBar/Bar/UserButton"));
    EXPECT_FALSE(d.Find("ToolBar/Bar/LoginButton").Active());
    d.Click("ToolBar/Bar/UserButton");
    d.Advance(0.2f);
    EXPECT_TRUE(d.IsVisible("ToolBar/Popups/UserInfoPopup"));
    EXPECT_EQ(d.TextOf("ToolBar/Popups/UserInfoPopup/Name"), "<color=red>ann</color>");
    EXPECT_EQ(d.TextOf("ToolBar/Bar/UserButton"), "<color=red>ann</color>");
}

TEST_F(ToolBarLevel, TheStateTextFollowsTheConnectionInTheDisplayLanguageAndALateTranslationIsDropped) {
    // Translations answered when the test says so.
    std::vector<std::pair<std::string, std::function<void(std::string)>>> asked;
    // The hook is shared by the whole program and holds a reference to the local list, so it is
    // emptied again at the end of the test.
    Levels::TextTranslator::translate = [&](const std::string& src, const std::string&,
                                            std::function<void(std::string)> done) {
        asked.emplace_back(src, std::move(done));
    };
    // Answers each request still waiting for this source text. The exchange empties the stored
    // callback before it runs, so a request is answered once and a later call passes over it. The
    // two ticks give the text time to reach the label.
    auto answer = [&](const std::string& src, const std::string& text) {
        for (auto& [asked_src, done] : asked) {
            if (asked_src == src && done) std::exchange(done, {})(text);
        }
        d.Tick(2);
    };
    NetManager::Clock::time_point now{};
    Net::Testing::FakeTransport transport;
    NetManager::Options options;
    // The manager reads this variable as its clock, so a round trip lasts exactly as long as the
    // test says.
    options.now = [&now] { return now; };
    NetManager net(transport, options);
    scheduler->netManager = &net;
    Systemf::Log::SetEcho(false);
    net.Start();
    Open();
    const std::string state = "ToolBar/Bar/RttText";
    EXPECT_EQ(d.TextOf(state), "Connecting");

    net.OnOpen(transport.LastGeneration());
    d.Tick(2);
    EXPECT_EQ(d.TextOf(state), "Connected");  // online, no round trip measured yet
    answer("Connecting", "Verbinde");         // late: the state has moved on
    EXPECT_EQ(d.TextOf(state), "Connected");
    answer("Connected", "Verbunden");
    EXPECT_EQ(d.TextOf(state), "Verbunden");

    // Throws away what was sent on connecting, so that the next look holds the ping alone.
    transport.TakeFrames();
    net.Ping();
    const std::vector<Net::Testing::FakeTransport::Frame> frames = transport.TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // The answer has to carry the ping's own id to be matched with it. The clock is moved on by
    // 1234 ms between the ping and the answer, which is the figure shown afterwards.
    const std::string id = Net::RpcWire::ParseClientRequest(net.json, frames[0].text).id;
    now += std::chrono::milliseconds(1234);
    net.OnMessage(transport.LastGeneration(),
                  R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + id + R"(","data":0}})");
    d.Tick(2);
    EXPECT_EQ(d.TextOf(state), "1,234ms");

    // 1006 is the WebSocket code for a connection that ended without a closing handshake. The
    // measured 1,234ms must vanish with the connection.
    net.OnClose(transport.LastGeneration(), 1006, "gone");  // offline, then trying again
    d.Tick(2);
    EXPECT_EQ(d.TextOf(state), "Connecting");

    // Another display language while the old one's answer is still out: the
    // state is asked again, and the old answer, late, does not undo the new.
    const std::size_t before = asked.size();
    bar->RetranslateTexts();
    ASSERT_EQ(asked.size(), before + 1);
    ASSERT_EQ(asked.back().first, "Connecting");
    // Only the newest request is answered, through its own entry. The helper would run the older
    // request for "Connecting" as well, and that one has to stay open until after the new text is
    // shown.
    std::exchange(asked.back().second, {})("Connexion");
    d.Tick(2);
    EXPECT_EQ(d.TextOf(state), "Connexion");
    answer("Connecting", "Connecting");
    EXPECT_EQ(d.TextOf(state), "Connexion");
    Systemf::Log::SetEcho(true);
    // The manager is a local and ends before the fixture does, so the scheduler must let go of it
    // first.
    scheduler->netManager = nullptr;
    Levels::TextTranslator::translate = {};
}

// The remembered log-in over a scripted connection: the connection logs in
// by itself at every connect and the page takes the user from that answer
// (also one given before the level started), never logging in a second time.
TEST_F(ToolBarLevel, TheRememberedLogInIsTheConnectionsOwnOnePerConnect) {
    Net::Testing::FakeTransport transport;
    NetManager::Options options;
    // The credentials are read anew whenever the manager asks who it is. A password changed or
    // forgotten in the scheduler therefore counts from the next connect on, without telling the
    // manager.
    options.identity = [this] {
        const Credentials c = scheduler->GetCredentials();
        return NetManager::Identity{c.username, c.password, c.deviceId};
    };
    NetManager net(transport, options);
    scheduler->netManager = &net;
    // The order is device, name, password, while the manager's identity takes the name and the
    // password first and the device last.
    scheduler->SetCredentials({"dev", "ann", "pw"});
    Systemf::Log::SetEcho(false);
    // The commands sent since the last look; `id` the last log-in's.
    std::string id;
    // Looking also takes the frames away, so an empty result means nothing was sent since the last
    // look. It must be called after a log-in goes out and before that log-in is answered, or the
    // answer would carry an older id.
    auto sent = [&] {
        std::vector<std::string> commands;
        for (const auto& frame : transport.TakeFrames()) {
            const auto request = Net::RpcWire::ParseClientRequest(net.json, frame.text);
            if (request.command == "ClAppUserLogin") id = request.id;
            commands.push_back(request.command);
        }
        return commands;
    };
    // The generation is asked for again after the close, since the close may have started a new
    // attempt and the opening has to belong to that one.
    auto reconnect = [&] {
        net.OnClose(transport.LastGeneration(), 1006, "gone");
        net.OnOpen(transport.LastGeneration());
    };
    // The rest is put straight after the quoted id, so it has to begin with a comma. With id 7 and
    // a rest of ,"data":{"name":"ann"} the args become {"id":"7","data":{"name":"ann"}}.
    auto answer = [&](const std::string& rest) {
        net.OnMessage(transport.LastGeneration(),
                      R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + id + "\"" + rest + "}}");
        d.Tick(2);
        d.Advance(0.3f);
    };
    using V = std::vector<std::string>;
    // Looked up at each use, because Open loads the level again and a kept pointer would belong to
    // the earlier page.
    auto page = [] { return SongSelectLevelScheduler::Current()->toolBar->userPage.get(); };

    net.Start();
    Open();
    // Without an open connection nothing may be sent; the page only waits.
    EXPECT_EQ(sent(), V{});
    EXPECT_TRUE(page()->AutoLoginWaiting());
    net.OnOpen(transport.LastGeneration());
    EXPECT_EQ(sent(), V{"ClAppUserLogin"});
    answer(R"(,"error":"Too many failed logins from this address; try again in a minute")");
    EXPECT_EQ(scheduler->GetCredentials().password, "pw");  // kept, and waiting for the next connect
    EXPECT_TRUE(page()->AutoLoginWaiting());
    EXPECT_FALSE(d.IsVisible("ToolBar/Bar/UserButton"));

    reconnect();
    EXPECT_EQ(sent(), V{"ClAppUserLogin"});
    answer(R"(,"data":{"name":"ann"})");
    // The user came with the connection's own answer, so the page must not send a log-in of its
    // own afterwards.
    EXPECT_EQ(sent(), V{});
    EXPECT_TRUE(d.IsVisible("ToolBar/Bar/UserButton"));
    EXPECT_EQ(d.TextOf("ToolBar/Bar/UserButton"), "ann");
    EXPECT_FALSE(page()->AutoLoginWaiting());

    // A new run's level that starts after the connection has logged in.
    scheduler->userObj = {};
    Open();
    EXPECT_EQ(sent(), V{});
    EXPECT_EQ(d.TextOf("ToolBar/Bar/UserButton"), "ann");
    EXPECT_EQ(scheduler->userObj.Find("name")->AsString(), "ann");

    // Another remembered password (changed elsewhere): the old answer is not
    // taken for it; the connection's refused log-in forgets it, and the next
    // connect says only which device this is.
    scheduler->userObj = {};
    scheduler->SetCredentials({"dev", "ann", "pw2"});
    Open();
    EXPECT_TRUE(page()->AutoLoginWaiting());
    EXPECT_FALSE(d.IsVisible("ToolBar/Bar/UserButton"));
    reconnect();
    EXPECT_EQ(sent(), V{"ClAppUserLogin"});
    answer(R"(,"error":"Wrong user name or password")");
    EXPECT_TRUE(scheduler->GetCredentials().username.empty());
    EXPECT_TRUE(scheduler->GetCredentials().password.empty());
    // Only the name and the password are forgotten; the device keeps its id.
    EXPECT_EQ(scheduler->GetCredentials().deviceId, "dev");
    EXPECT_EQ(d.Widget<Engine::TextInput>("ToolBar/Popups/LoginPopup/UsernameInput").Text(), "");
    EXPECT_FALSE(d.IsVisible("ToolBar/Bar/UserButton"));
    reconnect();
    EXPECT_EQ(sent(), V{"ClAppHandshake"});
    Systemf::Log::SetEcho(true);
    scheduler->netManager = nullptr;
}

TEST(ToolBarUser, TheAvatarComesThroughTheWebCacheCutRound) {
    // The folder, the server and the catalogue are declared before the app and so outlive it,
    // along with the cache and the level it owns.
    Testing::TempFolder data;
    Testing::LoopbackHttpServer server;
    // The picture is wider than it is high, so a missing cut would show in its size. JPEG has no
    // transparency, so a clear corner can only come from the rounding.
    const std::vector<std::uint8_t> jpeg = Engine::Texture(300, 200, {230, 120, 40, 255}).EncodeJpeg();
    server.Set("/avatars/ann.jpg", {.body = std::string(jpeg.begin(), jpeg.end())});
    SongSelectTest::MemoryCatalogue catalogue;
    Engine::Application app(Engine::AppOptions{.width = 960, .height = 540, .headless = true});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    Net::WebCache::Options options;
    options.rootPath = data / "WebCache";
    // The cache hands its results to the scheduler's main queue.
    options.postToMain = [&scheduler](std::function<void()> action) { scheduler.ExecuteOnMain(std::move(action)); };
    app.AddPersistent(std::make_unique<Net::WebCache>(options));
    SongSelectLevelScheduler::Register(app, [&] {
        return Levels::SongSelect::SongSelectServices{&scheduler, &catalogue, [] {}};
    });
    Jsonf::Object user;
    user["name"] = "ann";
    user["avatarUrl"] = server.Url("/avatars/ann.jpg");
    scheduler.userObj = std::move(user);
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);

    Engine::Image& avatar = *d.Find("ToolBar/Popups/UserInfoPopup/Avatar").image;
    // The picture comes over a real connection, so frames go on until the texture is there. The
    // assertion also guards the lines below, which read through that pointer.
    ASSERT_TRUE(Lumavell::Testing::TickUntil(d, [&] { return avatar.texture != nullptr; }));
    EXPECT_EQ(avatar.texture->Width(), avatar.texture->Height());  // the middle of 300 x 200
    EXPECT_EQ(avatar.texture->GetPixel(0, 0).a, 0);                // round
    // JPEG is lossy, so the red of 230 is allowed to be off by 8.
    EXPECT_NEAR(avatar.texture->GetPixel(100, 100).r, 230, 8);
    EXPECT_NE(scheduler.avatarSprite, nullptr);  // for the song list's corner
    // Announced while the locals the level points to are still alive.
    app.NotifyQuit();
}

}  // namespace
