/*
 * Exercises the engine's platform services through their public calls: audio output, preferences,
 * credentials, URL checks, the data directory and device facts. The storage tests each work in a
 * temporary folder and open the same path with a second object, so a value that comes back must
 * have come from disk. Some tests change process-wide state (environment variables, the current
 * directory, the log echo) that later tests in the same process would see, so the order of
 * setting, reading and restoring matters.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/AudioOutput.h"
#include "engine/CredentialStore.h"
#include "engine/DataDirectory.h"
#include "engine/DeviceInfo.h"
#include "engine/PreferenceStore.h"
#include "engine/UrlOpener.h"
#include "support/FileFixtures.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell::Engine;
using Lumavell::Testing::TempFolder;
namespace fs = std::filesystem;

TEST(AudioOutput, DummyDeviceCallsBackWithZeroedStereoFloats) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The callback runs on another thread while this one polls and sleeps, so everything the two
    // share is atomic.
    std::atomic<int> calls{0};
    std::atomic<bool> zeroed{true};
    std::atomic<std::size_t> length{0};
    SdlAudioOutput out([&](std::span<float> buffer) {
        for (float s : buffer)
            if (s != 0.0f) zeroed = false;
        length = buffer.size();
        // Dirty the buffer: the next callback must get it zeroed again.
        for (float& s : buffer) s = 1.0f;
        ++calls;
    });
    out.Open({.sampleRate = 44100, .bufferSize = 512});
    AudioConfiguration granted = out.GetConfiguration();
    EXPECT_EQ(granted.speakerMode, SpeakerMode::Stereo);
    EXPECT_GT(granted.sampleRate, 0);
    // Waits at most 200 x 10 ms, about two seconds, and leaves early after three calls. More than
    // one call is needed, because only a buffer that follows a dirtied one can show the
    // re-zeroing.
    for (int i = 0; i < 200 && calls < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out.Close();
    // Must stop here on failure: with no callbacks, zeroed would still hold its initial true and
    // prove nothing.
    ASSERT_GE(calls.load(), 3);
    EXPECT_TRUE(zeroed.load());
    // Two floats per stereo frame, so a granted 512 frames gives 1024 floats. The granted size is
    // used because a device may not give the one requested.
    EXPECT_EQ(length.load(), static_cast<std::size_t>(granted.bufferSize) * 2);

    // Reset reopens with another configuration and keeps the callback.
    out.Reset({.sampleRate = 22050, .bufferSize = 256});
    EXPECT_TRUE(out.IsOpen());
    // The counter runs on from the first session, so progress is measured as a difference.
    int before = calls;
    for (int i = 0; i < 200 && calls < before + 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(calls.load(), before + 2);
    out.Close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(AudioOutput, PulledOutputRendersWholeBuffersOnDemand) {
    int calls = 0;
    PulledAudioOutput out([&](std::span<float> buffer) {
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] += 0.25f;
        ++calls;
    });
    EXPECT_TRUE(out.Pull(100).empty());  // closed: silent and no callback
    out.Open({.sampleRate = 48000, .bufferSize = 64});
    auto samples = out.Pull(100);
    // Pull counts frames but renders whole buffers: 100 frames need two buffers of 64, which is 2
    // x 64 x 2 channels = 256 floats.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(samples.size(), 256u);
    // The callback adds instead of assigning, so exactly 0.25 in the last float also shows that
    // the second buffer arrived zeroed.
    EXPECT_FLOAT_EQ(samples[255], 0.25f);
    EXPECT_THROW(out.Open({.sampleRate = 0, .bufferSize = 64}), std::runtime_error);
}

TEST(PreferenceStore, ValuesSurviveReopenIncludingAwkwardText) {
    const TempFolder folder;
    fs::path file = folder / "Preferences";
    {
        PreferenceStore prefs(file);
        // Tab, newline and backslash would break a line-based text format unless they are escaped
        // on writing and restored on reading.
        prefs.SetString("TEMP_USERNAME", "tab\there\nnew line \\ slash");
        prefs.SetInt("count", -42);
        prefs.SetFloat("volume", 0.75f);
        prefs.SetString("gone", "x");
        prefs.DeleteKey("gone");
    }
    PreferenceStore again(file);
    EXPECT_EQ(again.GetString("TEMP_USERNAME"), "tab\there\nnew line \\ slash");
    EXPECT_EQ(again.GetInt("count"), -42);
    EXPECT_FLOAT_EQ(again.GetFloat("volume"), 0.75f);
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetInt("TEMP_USERNAME", 7), 7);  // not a number: the fallback
    EXPECT_EQ(again.GetString("missing", "default"), "default");
}

TEST(PreferenceStore, UnreadableFileIsMovedAsideNotOverwritten) {
    const TempFolder folder;
    const fs::path& dir = folder.path();
    fs::path file = dir / "Preferences";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store reads it.
    std::ofstream(file) << "garbage that is not ours";
    Systemf::Log::SetEcho(false);
    PreferenceStore prefs(file);
    Systemf::Log::SetEcho(true);
    EXPECT_FALSE(prefs.HasKey("anything"));
    // Writes through the store after the bad file was found, the moment at which the old content
    // could be lost.
    prefs.SetString("k", "v");
    int asides = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
            ++asides;
            EXPECT_EQ(Lumavell::Testing::GetFile(entry.path()), "garbage that is not ours");
        }
    EXPECT_EQ(asides, 1);
}

TEST(CredentialStore, WithoutKeyringThePasswordIsSealedNotWrittenInTheClear) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before unsetenv, which may invalidate the pointer from getenv. Afterwards bus serves
    // only as a flag for whether the variable was set.
    std::string saved = bus ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TempFolder dir;
    {
        CredentialStore store(dir.path());
        EXPECT_FALSE(store.UsesKeyring());
        EXPECT_TRUE(store.Store("TEMP_PASSWORD", "hunter2"));
    }
    // Searches each file in the folder, whatever its name, so the test does not depend on how the
    // store lays out its files.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(Lumavell::Testing::GetFile(entry.path()).find("hunter2"), std::string::npos) << entry.path();
    }
    CredentialStore again(dir.path());  // the next run
    EXPECT_EQ(again.Load("TEMP_PASSWORD"), "hunter2");
    again.Delete("TEMP_PASSWORD");
    EXPECT_FALSE(again.Load("TEMP_PASSWORD").has_value());
    if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

TEST(UrlOpener, OnlyWebAddressesAreOpenable) {
    struct Case {
        const char* url;
        bool openable;
    };
    // The refused rows cover an empty host (also behind three slashes), other schemes, a bare
    // path, and a space or newline inside an otherwise good address.
    const Case cases[] = {
        {"https://example.org/midis/42", true},
        {"HTTP://example.org", true},
        {"http://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--help", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
    Systemf::Log::SetEcho(false);
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
    Systemf::Log::SetEcho(true);
}

TEST(DataDirectory, EnvironmentOverrideIsCreated) {
    const TempFolder folder;
    // Two missing levels, so the parents have to be created as well.
    fs::path dir = folder / "nested" / "lumavell";
    setenv("LUMAVELL_DATA_DIR", dir.c_str(), 1);
    EXPECT_EQ(DataDirectory(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    unsetenv("LUMAVELL_DATA_DIR");
}

TEST(DataDirectory, ARelativeOverrideIsInsideTheCurrentDirectory) {
    const TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    setenv("LUMAVELL_DATA_DIR", "portable/./data", 1);
    // Called while the temporary folder is current, since that is what the relative override
    // resolves against.
    const fs::path dir = DataDirectory();
    unsetenv("LUMAVELL_DATA_DIR");
    fs::current_path(before);
    // Path comparison is lexical, so this holds only if the "." component was normalised away.
    EXPECT_EQ(dir, folder / "portable" / "data");
    EXPECT_TRUE(fs::is_directory(folder / "portable" / "data"));
}

TEST(DeviceInfo, DescribesThisMachine) {
    DeviceInfo info = ReadDeviceInfo();
    EXPECT_FALSE(info.operatingSystem.empty());
    EXPECT_GT(info.processorCount, 0);
    EXPECT_GT(info.systemMemoryMB, 0);
    EXPECT_EQ(info.graphicsDeviceName, "none");
}
