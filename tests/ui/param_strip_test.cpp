/*
 * Checks the strip of parameter controls at three levels: which modules get a row, how one control
 * shows and writes its value, and when the strip is rebuilt. Controls write straight into the
 * engine's configuration without a notification, while other changes reach the strip through one.
 * The rebuild tests therefore compare element addresses and the fake document's count of created
 * elements, since a rebuilt strip can look the same as an untouched one.
 */
#include "ui/param_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "ui/chrome_fixture.h"

namespace korvel {
namespace {

using testing::ChromeTest;
using testing::fake;
using testing::FakeElement;

class ParamStripTest : public ChromeTest {
  protected:
    // Takes the first child of each row, which holds the module's name, in document order.
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (FakeElement* row : root().all("krv-param-row")) out.push_back(row->child(0).text);
        return out;
    }
};

TEST_F(ParamStripTest, RowsFollowTheRegistryNotTheOrderAffectsWereSwitchedOn) {
    build();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Shapes"}));
    // Repeat is switched on before Mirror on purpose; the rows below must still put Mirror first.
    engine->toggleAffect(affectById("repeat"));
    engine->toggleAffect(affectById("mirror"));
    // Smooth and Blind declare no parameters and get no row.
    engine->toggleAffect(affectById("smooth"));
    engine->toggleAffect(affectById("blindness"));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Shapes", "Mirror", "Repeat"}));
    FakeElement& mirrorRow = *root().all("krv-param-row")[1];
    EXPECT_TRUE(mirrorRow.child(0).hasClass("krv-param-name"));
    // A control's last child is the input itself, after its label text. The select starts on
    // "vertical" although the option looked at here is the third.
    FakeElement& select = fake(mirrorRow.all("krv-param").front()->children.back());
    EXPECT_EQ(fake(select.children.at(2)).attr("value"), "both");
    EXPECT_EQ(fake(select.children.at(2)).text, "Both (4-way)");
    EXPECT_EQ(select.val, "vertical");

    // Trace without a trace callback has nothing but its slider; with one it always has a row.
    std::vector<AffectModule*> none;
    engine->setCreate(createById("trace"));
    auto rows = paramRowModules(*engine, none, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->id, "trace");
    // Emptying the module's own parameter list leaves it nothing to show. The row then depends
    // only on the last argument, which says whether there is a trace callback.
    createById("trace").manifest.params.clear();
    EXPECT_TRUE(paramRowModules(*engine, none, false).empty());
    EXPECT_EQ(paramRowModules(*engine, none, true).size(), 1u);
}

// One module declaring every kind of parameter.
class ControlTest : public ChromeTest {
  protected:
    // The order of this list matters: the tests pick a control by its index, from 0 for the slider
    // to 5 for the button. `ensureConfig` then puts the defaults into the engine, where the
    // controls and `stored()` look for them.
    ControlTest() {
        manifest.id = "kinds";
        manifest.params = {
            ParamSpec::slider("size", "Size", 0.5, 24, 0.5, 2),
            ParamSpec::color("tint", "Tint", "#ff0000"),
            ParamSpec::select("mode", "Mode", {{"a", "Alpha"}, {"b", "Beta"}}, "a"),
            ParamSpec::toggle("on", "On", true),
            ParamSpec::text("words", "Words", "hi", "type…"),
            ParamSpec::button("go", "Go"),
        };
        engine->ensureConfig(manifest);
    }
    // Keeps the new control in `controls` so that the returned reference stays valid for the rest
    // of the test. A growing vector moves only the pointers, not the elements.
    FakeElement& render(size_t i) {
        controls.push_back(renderParam(dom, *engine, "kinds", manifest.params[i]));
        return fake(controls.back());
    }
    JSONValue stored(const std::string& key) { return engine->getConfig("kinds").at(key); }

    ModuleManifest manifest;
    std::vector<ElementPtr> controls;
};

// Walks through the six kinds in one test so that a single counter covers every write. It must
// still be 0 at the end, even after the button is clicked.
TEST_F(ControlTest, EachKindRendersItsControlInALabelAndWritesWithoutNotifying) {
    int notifications = 0;
    engine->onChange = [&] { ++notifications; };

    FakeElement& slider = render(0);
    ASSERT_TRUE(slider.hasClass("krv-param"));
    EXPECT_EQ(slider.tag, "label");
    EXPECT_EQ(slider.child(0).text, "Size");
    FakeElement& range = slider.child(1);
    EXPECT_EQ(range.attr("type"), "range");
    EXPECT_EQ(range.attr("min"), "0.5");
    EXPECT_EQ(range.attr("max"), "24");
    EXPECT_EQ(range.attr("step"), "0.5");
    EXPECT_EQ(range.val, "2");
    // The value shows beside the slider where it sits, and follows it while it moves.
    ASSERT_EQ(slider.children.size(), 3u);
    FakeElement& readout = slider.child(2);
    EXPECT_TRUE(readout.hasClass("krv-param-value"));
    EXPECT_EQ(readout.text, "2.0");
    // Every movement writes, snapped to the step and held inside the range.
    for (auto [typed, expected, text] :
         std::vector<std::tuple<std::string, double, std::string>>{{"7.5", 7.5, "7.5"},
                                                                   {"7.3", 7.5, "7.5"},
                                                                   {"7.2", 7.0, "7.0"},
                                                                   {"99", 24, "24.0"},
                                                                   {"-3", 0.5, "0.5"}}) {
        // Steps are counted from the minimum of 0.5. For 7.3 that is 6.8 / 0.5 = 13.6 steps,
        // rounded to 14, which gives 7.5; for 7.2 it is 13.4, rounded to 13, which gives 7.0.
        // Values outside the range end at 24 or 0.5.
        dom.type(range, typed);
        EXPECT_EQ(stored("size"), JSONValue(expected)) << typed;
        EXPECT_EQ(readout.text, text) << typed;
    }
    // The last typed value, -3, left the readout at 0.5, so that is what must remain.
    dom.type(range, "");
    EXPECT_EQ(readout.text, "0.5") << "a value that is no number changes nothing";

    FakeElement& color = render(1);
    EXPECT_EQ(color.child(1).attr("type"), "color");
    dom.type(color.child(1), "#00ff00");
    EXPECT_EQ(stored("tint"), JSONValue("#00ff00"));

    FakeElement& select = render(2);
    FakeElement& dropDown = select.child(1);
    ASSERT_EQ(dropDown.children.size(), 2u);
    EXPECT_EQ(dropDown.child(1).attr("value"), "b");
    EXPECT_EQ(dropDown.child(1).text, "Beta");
    dom.type(dropDown, "b", "change");
    EXPECT_EQ(stored("mode"), JSONValue("b"));

    // The check box comes first, then its text.
    FakeElement& toggle = render(3);
    EXPECT_EQ(toggle.child(0).attr("type"), "checkbox");
    EXPECT_TRUE(toggle.child(0).isChecked);
    EXPECT_EQ(toggle.child(1).text, "On");
    // Sets the state before the event is sent, because the handler reads the box when `change`
    // arrives.
    toggle.child(0).setChecked(false);
    dom.dispatch(toggle.child(0), "change");
    EXPECT_EQ(stored("on"), JSONValue(false));

    FakeElement& text = render(4);
    FakeElement& field = text.child(1);
    EXPECT_TRUE(field.hasClass("krv-text-input"));
    EXPECT_EQ(field.attr("placeholder"), "type…");
    EXPECT_EQ(field.val, "hi");
    dom.type(field, "h");
    EXPECT_EQ(stored("words"), JSONValue("h"));
    // For text an empty string is a real value and is stored, unlike the empty slider input above.
    dom.type(field, "");
    EXPECT_EQ(stored("words"), JSONValue(""));

    FakeElement& button = render(5);
    EXPECT_TRUE(button.child(0).hasClass("krv-param-btn"));
    EXPECT_EQ(button.child(0).text, "Go");
    dom.click(button.child(0));

    EXPECT_EQ(notifications, 0);
}

// Steps of 0.5, 0.05 and 0.001 give one, two and three decimals. The count stops at four, as the
// step of 1e-9 shows, and a step of 0 gives none. A value that rounds to zero loses its minus
// sign, so -0.001 reads "0.00".
TEST(SliderValueText, ShowsAsManyDecimalsAsTheStepHas) {
    const struct {
        double step;
        double value;
        const char* text;
    } cases[] = {
        {1, 12, "12"},         {1, 0, "0"},           {5, 180, "180"},
        {0.5, 2, "2.0"},       {0.5, 23.5, "23.5"},   {0.1, 0.30000000000000004, "0.3"},
        {0.05, 0.3, "0.30"},   {0.01, 0.25, "0.25"},  {0.01, -0.001, "0.00"},
        {0.5, -0.0, "0.0"},    {1, -3, "-3"},         {0, 1.23456, "1"},
        {0.001, 0.5, "0.500"}, {1e-9, 0.5, "0.5000"},
    };
    for (const auto& c : cases) {
        // The range from -10 to 1000 holds every value in the table, so the limits play no part in
        // these results.
        ParamSpec spec = ParamSpec::slider("k", "K", -10, 1000, c.step, 0);
        EXPECT_EQ(sliderValueText(c.value, spec), c.text) << c.step << " " << c.value;
    }
    // The minimum of 4 and the default of 5 differ so that the result shows which one is used.
    EXPECT_EQ(sliderValueText(std::nan(""), ParamSpec::slider("k", "K", 4, 9, 1, 5)), "4")
        << "shows the minimum";
}

// `setParam` accepts values of any type, so a control can meet one it cannot show. It then falls
// back to the default in the module's manifest, and the stored value must survive the rendering.
TEST_F(ControlTest, AStoredValueOfTheWrongTypeShowsTheDefaultAndWritesNothing) {
    engine->setParam("kinds", "size", "big");
    engine->setParam("kinds", "mode", 3);
    engine->setParam("kinds", "on", "yes");
    engine->setParam("kinds", "words", false);
    EXPECT_EQ(render(0).child(1).val, "2");
    EXPECT_EQ(render(2).child(1).val, "a");
    EXPECT_TRUE(render(3).child(0).isChecked);
    EXPECT_EQ(render(4).child(1).val, "hi");
    EXPECT_EQ(stored("size"), JSONValue("big"));
}

TEST_F(ParamStripTest, AFocusedTextFieldSurvivesNotificationsUntilItLosesFocus) {
    build();
    dom.click(button("Type"));
    FakeElement* field = root().all("krv-text-input").front();
    auto held = field->shared_from_this();  // so that a rebuilt field cannot reuse its address
    dom.focus(*field);
    dom.type(*field, "hello");
    const int before = dom.created;
    // The ink change and the stroke both happen while the field has focus. The same field must
    // still be in the document afterwards, with the typed text already in the configuration.
    engine->setActiveInk(2);
    stroke();
    EXPECT_EQ(root().all("krv-text-input").front(), field) << "the field was rebuilt under the caret";
    EXPECT_EQ(engine->getConfig("type").at("text"), JSONValue("hello"));
    EXPECT_GT(dom.created, before) << "the ink strip still refreshed";

    // Focus on something that is not a text field (the size slider) does not hold the strip.
    dom.focus(fake(root().all("krv-param-row").front()->all("krv-param")[1]->children.at(1)));
    engine->setActiveInk(1);
    FakeElement* rebuilt = root().all("krv-text-input").front();
    EXPECT_NE(rebuilt, field);
    // The new field takes its text from the configuration, so rebuilding loses nothing that was
    // typed.
    EXPECT_EQ(rebuilt->val, "hello");
}

TEST_F(ParamStripTest, NotificationsThatChangeNothingShownRebuildNothing) {
    build();
    // Every element made through the fake document raises this count, so an unchanged count means
    // that nothing was rebuilt.
    const int before = dom.created;
    stroke();
    engine->undo();
    EXPECT_EQ(dom.created, before) << "a commit and an undo rebuilt a strip";

    // A parameter written elsewhere shows at the next notification; the swatches stay as they are.
    FakeElement* swatch = root().all("krv-swatch").front();
    auto held = swatch->shared_from_this();
    // Changes the configuration behind the strip's back; the stroke that follows supplies the
    // notification. The slider must then show 7 while the swatch is still the same element, so
    // only the strip whose content changed was rebuilt.
    engine->setParam("shapes", "lineWidth", JSONValue(7));
    stroke();
    EXPECT_EQ(fake(root().all("krv-param-row").front()->all("krv-param")[0]->children.at(1)).val, "7");
    EXPECT_EQ(root().all("krv-swatch").front(), swatch);
}

}  // namespace
}  // namespace korvel
