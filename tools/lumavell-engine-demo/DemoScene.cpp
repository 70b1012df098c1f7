/*
 * Paints three small textures in code, builds a tree of named nodes under one canvas, and then
 * hands over to a behaviour that reacts to the widgets and animates the scene. The behaviour is
 * given no node pointers: when it starts it looks up the nodes it needs by the names used while
 * building, so a renamed node must be renamed in both places. It is added last, when the whole
 * tree exists. From then on the widget callbacks write to the status line, and each update turns
 * and pulses the spinner.
 */
#include "DemoScene.h"

#include <cmath>
#include <memory>

#include "engine/Markup.h"
#include "engine/Particles.h"
#include "engine/Texture.h"
#include "engine/Ui.h"
#include "toolkit/Format.h"

namespace Lumavell::EngineDemo {

using namespace Engine;

namespace {

// The parity of x + y picks the colour: (0, 0) gives 0 and is blue, (1, 0) gives 1 and is near
// white. Point filtering keeps the squares sharp when the 8 x 8 texture is stretched to 130 x 90.
std::shared_ptr<Texture> Checker() {
    auto t = std::make_shared<Texture>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            t->SetPixel(x, y, (x + y) % 2 ? Color32{240, 240, 240, 255} : Color32{40, 160, 220, 255});
    t->filterMode = FilterMode::Point;
    return t;
}

// A 24 x 24 frame with 8-pixel corners, for nine-slicing.
std::shared_ptr<Texture> Frame() {
    auto t = std::make_shared<Texture>(24, 24, Color32{60, 70, 110, 255});
    // The gold edge is 3 pixels wide: columns and rows 0 to 2 and 21 to 23. That lies inside the
    // 8-pixel corners, so the slicing cuts never run along the edge itself.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (x < 3 || y < 3 || x > 20 || y > 20) t->SetPixel(x, y, {250, 200, 60, 255});
    t->filterMode = FilterMode::Point;
    return t;
}

std::shared_ptr<Texture> Stripe() {
    auto t = std::make_shared<Texture>(16, 16, Color32{30, 30, 40, 255});
    // Diagonal bands, 5 pixels out of every 16. The period equals the texture size, so tiles join
    // without a seam: x = 15 in row 0 gives 15, and x = 0 of the next tile gives 0, just as 16 %
    // 16 would.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x + y) % 16 < 5) t->SetPixel(x, y, {120, 220, 120, 255});
    return t;
}

// The node pointers are null until Start() has filled them, and neither Update() nor the callbacks
// check them, so Start() must come first. The callbacks capture this, so the behaviour has to live
// as long as the widgets can raise events.
class DemoBehaviour : public Behaviour {
public:
    DemoBehaviour(Application& app) : app_(app) {}
    void Start() override {
        Node& canvas = app_.scene.Get("Canvas");
        status_ = canvas.Find("Status");
        spinner_ = canvas.Find("Spinner");
        sparks_ = canvas.Find("Sparks");
        Node& controls = canvas.Get("Controls");
        controls.Get("Play").Get<Button>()->onClick += [this] {
            Say("Play clicked");
            sparks_->particles->Play(sparks_->WorldCenter());
        };
        controls.Get("Sound").Get<Toggle>()->onValueChanged += [this](bool on) { Say(on ? "Sound on" : "Sound off"); };
        controls.Get("Volume").Get<Slider>()->onValueChanged += [this](float v) {
            Say(Systemf::Format("Volume {0:N0}", v));
        };
        // controls is a reference to a scene node, not a local object, so capturing it by
        // reference stays valid after Start() returns, for as long as that node exists.
        controls.Get("Language").Get<Dropdown>()->onValueChanged += [this, &controls](int i) {
            Say("Language: " + EscapeMarkup(controls.Get("Language").Get<Dropdown>()->options[i]));
        };
        // The typed text is escaped and the bold tags around it are not: a name containing a tag
        // is shown as typed instead of changing the status line's markup.
        controls.Get("Name").Get<TextInput>()->onSubmit += [this](const std::string& s) {
            Say("Hello, <b>" + EscapeMarkup(s) + "</b>");
        };
        app_.onBack += [this] { Say("Back pressed"); };
        sparks_->particles->Play(sparks_->WorldCenter());
    }
    void Update(float dt) override {
        // Turns by 90 degrees per second. fmod keeps the sign, so the angle stays above -360 and
        // at most 0: -361 becomes -1. Without it the value would grow without end and lose float
        // precision.
        spinner_->rect.rotation.z = std::fmod(spinner_->rect.rotation.z - 90 * dt, 360.0f);
        // Swings the scale between 0.95 and 1.05, one cycle for every 2 pi / 4, about 1.57, units
        // of Time().
        float pulse = 1 + 0.05f * std::sin(static_cast<float>(app_.Time()) * 4);
        spinner_->rect.scale = {pulse, pulse, 1};
    }

private:
    // The text is shown as markup, so callers must escape whatever comes from outside, as the
    // Language and Name callbacks do.
    void Say(std::string text) { status_->text->text = std::move(text); }
    Application& app_;
    Node* status_ = nullptr;
    Node* spinner_ = nullptr;
    Node* sparks_ = nullptr;
};

}  // namespace

void BuildDemo(Application& app) {
    app.scene.clearColor = BACKGROUND;
    Node& canvas = app.scene.root.AddChild("Canvas");
    canvas.rect.Fill();

    Node& title = Ui::Label(canvas, "Title",
                            "<b>Lumavell</b> engine  <size=20><color=#ffcc33>markup</color> and icons</size>  "
                            "\xEF\x80\x81 \xEF\x81\x8B \xEF\x80\x85",  // U+F001 music, U+F04B play, U+F005 star
                            40, TextAlign::MiddleLeft);
    title.rect.At({0, 1}).Pos({40, -30}).Size({900, 60});

    Node& controls = canvas.AddChild("Controls");
    controls.rect.anchorMin = {0, 0};
    controls.rect.anchorMax = {0, 1};
    controls.rect.pivot = {0, 1};
    controls.rect.sizeDelta = {420, -120};
    controls.rect.anchoredPosition = {40, -110};
    controls.AddGroup();
    // Offsets run down from the top left corner of the controls. They are absolute, so a taller
    // control needs the ones below it moved by hand.
    auto place = [](Node& n, float y) { n.rect.At({0, 1}).Pos({0, y}); };

    Button& play = Ui::MakeButton(controls, "Play", "\xEF\x81\x8B  Play");
    place(*play.node, 0);
    Toggle& sound = Ui::MakeToggle(controls, "Sound", "Sound", true);
    place(*sound.node, -80);
    Node& tabs = controls.AddChild("Tabs");
    place(tabs, -140);
    tabs.rect.sizeDelta = {450, 44};
    ToggleGroup& group = tabs.AddWidget<ToggleGroup>();
    const char* names[] = {"Easy", "Normal", "Hard"};
    // Only "Normal", at i = 1, starts switched on. The tabs sit at 0, 150 and 300, each 150 wide,
    // which fills the 450 given to their parent.
    for (int i = 0; i < 3; ++i) {
        Toggle& t = Ui::MakeToggle(tabs, names[i], names[i], i == 1);
        t.node->rect.At({0, 0.5f}).Pos({150.0f * i, 0}).Size({150, 44});
        t.SetGroup(&group);
    }
    Slider& volume = Ui::MakeSlider(controls, "Volume", 0, 10, 7);
    volume.wholeNumbers = true;
    place(*volume.node, -210);
    Dropdown& language = Ui::MakeDropdown(controls, "Language", {"English", "Deutsch", "Français", "日本語"});
    place(*language.node, -270);
    TextInput& name = Ui::MakeInput(controls, "Name", "Name + Return");
    place(*name.node, -340);
    TextInput& password = Ui::MakeInput(controls, "Password", "Password");
    password.password = true;
    password.SetTextWithoutNotify("secret");
    place(*password.node, -410);

    Node& images = canvas.AddChild("Images");
    images.rect.At({0.5f, 1}).Pos({0, -110}).Size({300, 420});
    images.rect.pivot = {0.5f, 1};
    Node& swatch = Ui::Panel(images, "Swatch", SWATCH);
    swatch.rect.At({0, 1}).Size({130, 90});
    Node& checker = Ui::Picture(images, "Checker", Checker());
    checker.rect.At({1, 1}).Size({130, 90});
    Node& sliced = Ui::Picture(images, "Sliced", Frame());
    sliced.image->type = ImageType::Sliced;
    // Must match the 8-pixel corners that Frame() is drawn for; its 24 pixels then split into 8, 8
    // and 8.
    sliced.image->border = {8, 8, 8, 8};
    sliced.image->pixelsPerUnit = 0.5f;
    sliced.rect.At({0, 0.5f}).Size({300, 110});
    Node& inside = Ui::Label(sliced, "Text", "<size=18>nine-sliced frame</size>", 24);
    inside.rect.Fill();
    Node& tiled = Ui::Picture(images, "Tiled", Stripe());
    tiled.image->type = ImageType::Tiled;
    tiled.image->pixelsPerUnit = 0.5f;
    tiled.rect.At({0, 0}).Size({300, 110});

    ScrollView& list = Ui::MakeScrollView(canvas, "List");
    list.node->rect.At({1, 1}).Pos({-40, -110}).Size({360, 420});
    // One 56-unit slot per row, 1680 in all, of which the 420-high view shows seven and a half.
    // The row count and the slot height are repeated in the loop below and must change together.
    list.content->rect.sizeDelta = {0, 30 * 56};
    for (int i = 0; i < 30; ++i) {
        Button& row = Ui::MakeButton(*list.content, Systemf::Format("Row {0}", i),
                                     Systemf::Format("Row <b>{0}</b>  <color=#88ddff>\xEF\x80\x85</color>", i));
        row.node->rect.anchorMin = {0, 1};
        row.node->rect.anchorMax = {1, 1};
        row.node->rect.pivot = {0.5f, 1};
        row.node->rect.anchoredPosition = {0, -56.0f * i};
        // A 52-high row in a 56-high slot leaves a gap of 4. The last row starts at -1624 and ends
        // at -1676, inside the content.
        row.node->rect.sizeDelta = {-16, 52};
    }

    Node& spinner = Ui::Label(canvas, "Spinner", "\xEF\x80\x85", 64);  // a star, turning
    spinner.rect.At({0.5f, 0}).Pos({-60, 90}).Size({90, 90});
    spinner.text->color = Color::Hex(0xFFCC33);

    Node& sparks = canvas.AddChild("Sparks");
    sparks.rect.At({0.5f, 0}).Pos({80, 90}).Size({10, 10});
    ParticleSystem& ps = sparks.AddParticles();
    ps.bursts = {Burst{40, 60}};
    ps.startColor = Color::Hex(0x5CC8FF);
    ps.endColor = {1, 1, 1, 0};
    ps.minLifetime = 1.5f;
    ps.maxLifetime = 2.5f;
    ps.minSpeed = 40;
    ps.maxSpeed = 140;

    Node& status = Ui::Label(canvas, "Status", "Click, type, drag: events show here", 26, TextAlign::MiddleLeft);
    status.rect.At({0, 0}).Pos({40, 30}).Size({900, 40});
    status.text->color = Ui::DefaultStyle().dimText;

    // Ownership passes to the application, which the behaviour in turn refers back to.
    app.Add(std::make_unique<DemoBehaviour>(app));
}

}  // namespace Lumavell::EngineDemo
