/*
 * Builds one page holding each kind of control the engine tests drive, and wires the controls'
 * events to a log that the tests read afterwards. Positions are fixed in canvas units, so a test
 * can aim at a control by place as well as by name.
 */
#include "SamplePageSupport.h"

namespace Lumavell::Engine::Testing {

// The handlers capture log by reference, so it must outlive the page's last event. Calling this
// twice on one app would add a second "Canvas".
void BuildSamplePage(Application& app, SamplePageLog& log) {
    Node& canvas = app.scene.root.AddChild("Canvas");
    canvas.rect.Fill();
    Node& panel = Ui::Panel(canvas, "Panel", Ui::DefaultStyle().panel);
    panel.rect.Fill();
    panel.AddGroup();

    Button& play = Ui::MakeButton(panel, "PlayButton", "<b>Play</b>");
    // Anchored to the top left, where y points up, so the column runs downwards with ever more
    // negative offsets.
    play.node->rect.At({0, 1}).Pos({40, -40});
    play.onClick += [&log] { ++log.clicks; };

    TextInput& name = Ui::MakeInput(panel, "Name", "Your name");
    name.node->rect.At({0, 1}).Pos({40, -120});
    name.onSubmit += [&log](const std::string& s) { log.submitted.push_back(s); };

    TextInput& password = Ui::MakeInput(panel, "Password", "Password");
    password.node->rect.At({0, 1}).Pos({40, -190});
    password.password = true;

    Toggle& sound = Ui::MakeToggle(panel, "Sound", "Sound", true);
    sound.node->rect.At({0, 1}).Pos({40, -260});
    sound.onValueChanged += [&log](bool on) { log.soundToggles.push_back(on); };

    Node& tabs = panel.AddChild("Tabs");
    tabs.rect.At({0, 1}).Pos({40, -320}).Size({500, 50});
    ToggleGroup& group = tabs.AddWidget<ToggleGroup>();
    Toggle& easy = Ui::MakeToggle(tabs, "Easy", "Easy", true);
    easy.node->rect.At({0, 0.5f});
    // Easy starts on and Hard off, so the group begins with one choice made. Neither reports to
    // the log.
    easy.SetGroup(&group);
    Toggle& hard = Ui::MakeToggle(tabs, "Hard", "Hard");
    hard.node->rect.At({0, 0.5f}).Pos({250, 0});
    hard.SetGroup(&group);

    Slider& volume = Ui::MakeSlider(panel, "Volume", 0, 10, 5);
    volume.wholeNumbers = true;
    volume.node->rect.At({0, 1}).Pos({40, -400});
    volume.onValueChanged += [&log](float v) { log.volumes.push_back(v); };

    Dropdown& language = Ui::MakeDropdown(panel, "Language", {"English", "Deutsch", "日本語", "<b>raw</b>"});
    language.node->rect.At({0, 1}).Pos({40, -470});
    language.onValueChanged += [&log](int v) { log.languages.push_back(v); };

    ScrollView& list = Ui::MakeScrollView(panel, "List");
    list.node->rect.At({1, 1}).Pos({-40, -40}).Size({400, 300});
    // 20 rows x 50 units = 1000 units of content in a 300 high view, which leaves 700 to scroll.
    list.content->rect.sizeDelta = {0, 20 * 50};
    for (int i = 0; i < 20; ++i) {
        Button& row = Ui::MakeButton(*list.content, "Row " + std::to_string(i), "Row " + std::to_string(i));
        row.node->rect.anchorMin = {0, 1};
        row.node->rect.anchorMax = {1, 1};
        row.node->rect.pivot = {0.5f, 1};
        // Row 19 starts at -950 and ends at -998, just inside the content; heights of 48 leave
        // gaps of 2.
        row.node->rect.anchoredPosition = {0, -50.0f * i};
        row.node->rect.sizeDelta = {0, 48};
        row.onClick += [&log] { ++log.clicks; };
    }
    list.onValueChanged += [&log](Vec2) { ++log.scrollEvents; };
}

}  // namespace Lumavell::Engine::Testing
