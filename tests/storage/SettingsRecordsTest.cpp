/*
 * Checks the settings records on their own, without a store: how JSON text fills a record, how a
 * record turns into text, and how validation treats a single field. Values read from JSON are kept
 * apart from product defaults, which CreateDefault supplies, including a language taken from the
 * system locale. The validation tests start from those defaults and change one field, so a hint
 * can be put down to that field.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "storage/AppConfigProto.h"
#include "storage/JsonContext.h"
#include "storage/UiStateProto.h"

using namespace Lumavell::Storage::Protos::Json::V1;

TEST(AppConfigProto, DefaultsComeOnlyFromCreateDefault) {
    Jsonf::JsonContext json;
    // An empty object sets no member, so 0 voices and false are what the bare record holds. A
    // caller that wants 128 and true has to start from CreateDefault.
    AppConfigProto parsed = json.Parse<AppConfigProto>(std::string_view("{}"));
    EXPECT_EQ(parsed.synthMaxVoices, 0);
    EXPECT_FALSE(parsed.translateUserGeneratedContent);
    AppConfigProto defaults = AppConfigProto::CreateDefault();
    EXPECT_TRUE(defaults.translateUserGeneratedContent);
    EXPECT_EQ(defaults.synthVolume, -8);
    EXPECT_EQ(defaults.synthMaxVoices, 128);
    EXPECT_EQ(defaults.sampleRateDownscale, 1);
    EXPECT_EQ(defaults.audioBufferUpscale, 0);
    EXPECT_EQ(defaults.networkEndpoint, 0);
    EXPECT_EQ(defaults.synthQuality, 0);
    // The language depends on the machine running the test, so no exact value can be expected
    // here.
    EXPECT_FALSE(defaults.displayLang.empty());
}

TEST(AppConfigProto, SystemLanguageCodes) {
    // Region and encoding drop out, so pt_BR.UTF-8 gives pt, but for Chinese they decide: zh_SG
    // gives zh-CN, zh_HK gives zh-TW, and bare zh stays as it is. Some languages map to another
    // code, such as he to iw, and an empty or unknown locale falls back to en.
    struct Case {
        const char* locale;
        const char* code;
    } cases[] = {
        {"ja_JP.UTF-8", "ja"},
        {"he_IL.UTF-8", "iw"},
        {"iw_IL", "iw"},
        {"id_ID", "in"},
        {"be_BY.UTF-8", "by"},
        {"sr_RS@latin", "sh"},
        {"hr_HR", "sh"},
        {"nb_NO.UTF-8", "no"},
        {"zh_CN.UTF-8", "zh-CN"},
        {"zh_SG", "zh-CN"},
        {"zh-Hans", "zh-CN"},
        {"zh_TW.Big5", "zh-TW"},
        {"zh_HK", "zh-TW"},
        {"zh-Hant-TW", "zh-TW"},
        {"zh", "zh"},
        {"de_AT", "de"},
        {"pt_BR.UTF-8", "pt"},
        {"C", "en"},
        {"POSIX", "en"},
        {"C.UTF-8", "en"},
        {"tlh", "en"},
        {"", "en"},
        {"FR_fr", "fr"},
        {"eu_ES", "eu"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppConfigProto::GetDefaultLang(c.locale), c.code) << c.locale;
}

TEST(AppConfigProto, FreshSettingsFollowTheSystemLanguage) {
    const char* saved = std::getenv("LC_ALL");
    // The text is copied before the first setenv, which may invalidate the pointer from getenv.
    // After that, saved serves only as a null test.
    std::string old = saved ? saved : "";
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(AppConfigProto::CreateDefault().displayLang, "ja");
    ::setenv("LC_ALL", "he_IL.UTF-8", 1);
    EXPECT_EQ(AppConfigProto::CreateDefault().displayLang, "iw");
    // A variable that was unset before is removed again, since an empty LC_ALL is not the same as
    // none.
    if (saved) ::setenv("LC_ALL", old.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

namespace {

struct WithStatic {
    static inline int instances = 4;
    static constexpr int VERSION = 3;
    int value = 1;
    JSONF_MEMBERS(WithStatic, value)
};

// For WithStatic, &T::instances is a plain int pointer. Because T is a template parameter, the
// call that does not fit makes the concept false instead of stopping the build.
template <class T>
concept NamesStaticMember = requires {
    ::Jsonf::MakeMember("instances", &T::instances);
};

}  // namespace

TEST(MemberTables, StaticFieldsTakeNoPart) {
    // A static cannot even be named in a member table: &T::instances is no member pointer.
    static_assert(!NamesStaticMember<WithStatic>);
    Jsonf::JsonContext json;
    EXPECT_EQ(json.Stringify(WithStatic{}), R"({"value":1})");
    WithStatic target;
    // Keys without an entry in the member table are passed over: value goes from 1 to 2, while
    // instances keeps its 4 although the text says 9.
    json.Fill(std::string_view(R"({"value":2,"instances":9,"VERSION":4})"), target);
    EXPECT_EQ(target.value, 2);
    EXPECT_EQ(WithStatic::instances, 4);
}

TEST(UiStateProto, NullIdsStayNull) {
    Jsonf::JsonContext json;
    UiStateProto state;
    // An empty id and an absent one must stay distinct: this one is written as "" and the
    // untouched ids as null.
    state.selectedSongId = "";
    std::string text = json.Stringify(state);
    EXPECT_EQ(text, R"({"albumSelectScrollViewPositionY":0,"selectedAlbumId":null,"songSelectScrollViewPositionY":0,)"
                    R"("selectedSongId":"","selectedMidiId":null})");
    UiStateProto back = json.Parse<UiStateProto>(text);
    EXPECT_EQ(back.selectedAlbumId, std::nullopt);
    EXPECT_EQ(back.selectedSongId, "");
}

TEST(AppConfigProto, ChatLinksMustBeHttpsAddresses) {
    struct Case {
        const char* link;
        bool kept;
    } cases[] = {
        {"https://chat.example/invite/AbC?x=1#top", true},
        {"HTTPS://chat.example", true},
        {"http://chat.example/invite", false},
        {"https://", false},
        {"https:///invite", false},
        {"https://user:pw@chat.example", false},
        {"https://chat.example/a b", false},
        {"https://chat.example/\n", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        AppConfigProto config = AppConfigProto::CreateDefault();
        config.chatServerUrl = c.link;
        // ValidateSettings edits the record it is given, so each row needs a fresh one. A refused
        // link is replaced by the default.
        const std::vector<std::string> hints = ValidateSettings(config);
        if (c.kept) {
            EXPECT_TRUE(hints.empty()) << c.link;
            EXPECT_EQ(config.chatServerUrl, c.link);
        } else {
            // ASSERT leaves the test here, so hints[0] is not read from an empty list.
            ASSERT_EQ(hints.size(), 1u) << c.link;
            EXPECT_NE(hints[0].find("chatServerUrl"), std::string::npos) << hints[0];
            EXPECT_EQ(config.chatServerUrl, AppConfigProto::CreateDefault().chatServerUrl);
        }
    }
}

TEST(AppConfigProto, StorageHostsMustBeHttpsAddressesWithoutATrailingSlash) {
    // Stricter than the chat links: a query or a trailing slash is refused too, while a port and a
    // path may stay.
    struct Case {
        const char* host;
        bool kept;
    } cases[] = {
        {"https://cdn.example", true},
        {"https://cdn.example:8443/bucket/path", true},
        {"http://cdn.example", false},
        {"https://cdn.example/", false},
        {"https://", false},
        {"https:///path", false},
        {"https://user@cdn.example", false},
        {"https://cdn.example?x=1", false},
        {"", false},
        {"file:///etc", false},
    };
    for (const Case& c : cases) {
        AppConfigProto config = AppConfigProto::CreateDefault();
        config.regionalStorageHost = c.host;
        const std::vector<std::string> hints = ValidateSettings(config);
        if (c.kept) {
            EXPECT_TRUE(hints.empty()) << c.host;
            EXPECT_EQ(config.regionalStorageHost, c.host);
        } else {
            ASSERT_EQ(hints.size(), 1u) << c.host;
            EXPECT_NE(hints[0].find("regionalStorageHost"), std::string::npos) << hints[0];
            EXPECT_EQ(config.regionalStorageHost, AppConfigProto::CreateDefault().regionalStorageHost);
        }
    }
}
