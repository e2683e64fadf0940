// The menu: pages and items, the standard pages, key handling while the
// menu is open, key capture, the modes page and the page layout.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/display_modes.h"
#include "framework/key_codes.h"
#include "framework/overlay.h"
#include "gui_fixture.h"

namespace {


std::vector<std::string> texts(const Menu *page) {
    std::vector<std::string> result;
    for (unsigned int i = 0; i < page->getItemCount(); i++) result.push_back(page->getItem(i)->text);
    return result;
}

}  // namespace

// The selection starts at 0, so the very first previous() already crosses the lower end of the
// list.
TEST(MenuPage, NextAndPreviousWrapAround) {
    Menu page;
    page.addItem("a");
    page.addItem("b");
    page.addItem("c");
    page.previous();
    EXPECT_EQ(page.getSelected(), 2) << "Up on the first item selects the last";
    page.next();
    EXPECT_EQ(page.getSelected(), 0) << "Down on the last item selects the first";
    page.next();
    EXPECT_EQ(page.getSelected(), 1);
}

// The selection stays at 0 even though there is no item 0, so getSelected() alone does not prove
// that an item exists. getSelectedItem() returns null for such a page.
TEST(MenuPage, PageWithoutItemsIgnoresEveryOperation) {
    Menu page;
    page.next();
    page.previous();
    page.toggle();
    page.startKeyCapture();
    page.setKey('W');
    page.mark(0);
    EXPECT_EQ(page.getSelected(), 0);
    EXPECT_EQ(page.getSelectedItem(), nullptr);
}

TEST(MenuPage, ValueTextReplacesEverythingBehindTheLabel) {
    // The items hold the addresses of these variables and make their value text from them: key
    // code 38 reads "Up Arrow" and false reads "False".
    int key = 38;
    bool flag = false;
    Menu page;
    page.addItem("Forward: ", &key, MENU_KEY);
    page.addItem("Flag: ", &flag, MENU_BOOL);
    int unnamed = 33;  // Page Up has no name: the label stays alone
    page.addItem("Other: ", &unnamed, MENU_KEY);
    EXPECT_EQ(texts(&page), (std::vector<std::string>{"Forward: Up Arrow", "Flag: False", "Other: "}));

    MenuItem *item = page.getItem(0);
    // A shorter text and then a longer one: each call cuts back to the label first, so nothing of
    // "Up Arrow" or "-?-" is left behind.
    item->setValueText("-?-");
    EXPECT_STREQ(item->text, "Forward: -?-");
    item->setValueText("Numpad 0");
    EXPECT_STREQ(item->text, "Forward: Numpad 0");

    // Only the last colon counts; a text ending in the colon keeps it.
    MenuItem odd("A: b:");
    odd.setValueText("x");
    EXPECT_STREQ(odd.text, "A: b:x");
}

// mark() sets the flag of one index and clears it on the others, which is why marking 1 after 2
// needs no explicit unmarking. An index of -1 matches no item and so clears the whole page.
TEST(MenuPage, MarkLeavesExactlyOneItemMarked) {
    Menu page;
    for (int i = 0; i < 4; i++) page.addItem("m");
    page.mark(2);
    page.mark(1);
    for (unsigned int i = 0; i < 4; i++) EXPECT_EQ(page.getItem(i)->marked, i == 1) << i;
    page.mark(-1);
    for (unsigned int i = 0; i < 4; i++) EXPECT_FALSE(page.getItem(i)->marked);
}

class MenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The modes are given from large to small, while the page lists 800X600 before 1024X768.
        // The 640x480 entry, the one with 16 in its third field, does not appear on the page.
        sp.displayModes = {{1024, 768, 32, 85, 0}, {800, 600, 32, 72, 0}, {640, 480, 16, 60, 0}};
        a->initDisplayModes();
        bool *option = new bool(true);
        // The menu item works through this pointer, so the bool has to outlive the menu's use of
        // it. The fixture owns it, and tests read it to see what a key press wrote.
        ownedOption.reset(option);
        // Like an application that adds its own item before the standard ones.
        a->menu->getRoot()->addItem("Draw coronas: ", option, MENU_BOOL);
        // The standard items are appended behind whatever the root already holds, which puts
        // Configure at index 2. The modes page is filled from the display modes, so
        // initDisplayModes() has to come first.
        a->initMenu();
    }
    Menu *current() const { return a->menu->getCurrent(); }
    std::string selectedText() const { return current()->getSelectedItem()->text; }
    // Walks to the controls page by key presses alone. It counts on untouched selections: two
    // Downs go from root item 0 to 2, one Down from configure item 0 to 1. Pages remember their
    // selection, so a second call in the same test would start at root item 2 and wrap round to 0.
    void openControls() {
        press(KEY_F1);
        press(KEY_DOWN);
        press(KEY_DOWN);
        press(KEY_ENTER);  // Configure
        press(KEY_DOWN);
        press(KEY_ENTER);  // Controls
        ASSERT_EQ(current(), a->controlsPage);
    }
    std::unique_ptr<bool> ownedOption;
};

// The other tests navigate by counting Down presses, so a changed order here also shifts where
// their key sequences land.
TEST_F(MenuTest, StandardPagesInOrder) {
    EXPECT_EQ(texts(a->menu->getRoot()),
              (std::vector<std::string>{"Draw coronas: True", "Toggle Fullscreen", "Configure", "Exit"}));
    EXPECT_EQ(texts(a->configurePage), (std::vector<std::string>{"Set Fullscreen mode", "Controls"}));
    EXPECT_EQ(texts(a->modesPage), (std::vector<std::string>{"800X600", "1024X768"}));
    EXPECT_FALSE(a->modesPage->getItem(0)->marked);
    EXPECT_TRUE(a->modesPage->getItem(1)->marked) << "the wanted fullscreen mode is marked";
    EXPECT_EQ(texts(a->controlsPage),
              (std::vector<std::string>{"Invert Mouse: True", "Forward: Up Arrow", "Backward: Down Arrow",
                                        "Left: Left Arrow", "Right: Right Arrow", "Up: Ctrl", "Down: Shift",
                                        "Reset camera: Enter", "Toggle Fps: Space", "Menu: F1", "Console: Tab",
                                        "Screenshot: F9"}));
    EXPECT_EQ(a->menu->getRoot()->getItem(2)->submenu, a->configurePage);
    EXPECT_EQ(a->configurePage->getItem(0)->submenu, a->modesPage);
    EXPECT_EQ(a->configurePage->getItem(1)->submenu, a->controlsPage);
    // The parent links are what Escape follows upwards, while the submenu links are what Enter
    // follows downwards. Both directions have to agree.
    EXPECT_EQ(a->controlsPage->getParent(), a->configurePage);
    EXPECT_EQ(a->configurePage->getParent(), a->menu->getRoot());
}

TEST_F(MenuTest, EscapeLeadsUpTheTreeAndClosesOnTheRoot) {
    openControls();
    // Moves off item 0, so that the last check can tell a remembered selection from that of a page
    // entered for the first time.
    press(KEY_DOWN);
    press(KEY_ESCAPE);
    EXPECT_EQ(current(), a->configurePage);
    press(KEY_ESCAPE);
    EXPECT_EQ(current(), a->menu->getRoot());
    EXPECT_TRUE(menuOpen);
    press(KEY_ESCAPE);
    EXPECT_FALSE(menuOpen);
    // Closing clears menuOpen but leaves the root as the current page, so the menu key opens it
    // there again.
    EXPECT_EQ(current(), a->menu->getRoot());

    press(KEY_F1);
    EXPECT_TRUE(menuOpen);
    EXPECT_EQ(selectedText(), "Configure") << "the root keeps its old selection";
    press(KEY_ENTER);
    EXPECT_EQ(selectedText(), "Controls") << "each page keeps its own selection";
    press(KEY_ENTER);
    EXPECT_EQ(current(), a->controlsPage);
    EXPECT_EQ(selectedText(), "Forward: Up Arrow");
}

TEST_F(MenuTest, KeysOtherThanNavigationDoNothing) {
    press(KEY_F1);
    press('W');
    // Left flips the value through the item's pointer and renews the text in the same step, so
    // both are checked.
    press(KEY_LEFT);  // the application's bool item
    EXPECT_EQ(selectedText(), "Draw coronas: False");
    EXPECT_FALSE(*ownedOption);
    press(KEY_DOWN);  // an item without a value: Left and Right do nothing
    press(KEY_RIGHT);
    EXPECT_EQ(selectedText(), "Toggle Fullscreen");
    EXPECT_FALSE(a->keys['W']) << "no key press reaches onKey while the menu is open";
}

// Enter on a key item shows "-?-" and sets waitingForKey; the next key press is then taken as the
// new binding instead of as navigation. A key without a name ends the capture and leaves the old
// binding in place.
TEST_F(MenuTest, KeyCaptureWithANamedAndAnUnnamedKey) {
    openControls();
    press(KEY_DOWN);  // "Forward: "
    press(KEY_ENTER);
    EXPECT_TRUE(waitingForKey);
    EXPECT_EQ(selectedText(), "Forward: -?-");
    press('W');
    EXPECT_FALSE(waitingForKey);
    EXPECT_EQ(selectedText(), "Forward: W");
    EXPECT_EQ(forwardKey, 'W');

    press(KEY_ENTER);
    press(33);  // Page Up has no name
    // The text has to be rebuilt from the unchanged variable here, since "-?-" was showing during
    // the capture.
    EXPECT_EQ(selectedText(), "Forward: W");
    EXPECT_EQ(forwardKey, 'W');

    // Capture takes every key, the menu key and Escape included.
    press(KEY_ENTER);
    press(KEY_ESCAPE);
    EXPECT_TRUE(menuOpen);
    // Had Escape been handled as navigation, the current page would now be configurePage.
    EXPECT_EQ(current(), a->controlsPage);
    EXPECT_EQ(selectedText(), "Forward: W");
    press(KEY_ENTER);
    // F1 has a name, so it is bound like any other key. The menu stays open because the capture
    // uses up the press before it can act as the menu key.
    press(KEY_F1);
    EXPECT_TRUE(menuOpen);
    EXPECT_EQ(selectedText(), "Forward: F1");
    EXPECT_EQ(forwardKey, static_cast<int>(KEY_F1));
    EXPECT_EQ(menuKey, static_cast<int>(KEY_F1)) << "one key may be bound to several actions";
}

TEST_F(MenuTest, ReboundForwardKeyMovesTheCamera) {
    openControls();
    press(KEY_DOWN);
    press(KEY_ENTER);
    press('W');
    // Three levels, three Escapes: controls, configure, root. The menu has to be closed, since key
    // presses do not reach onKey() while it is open.
    press(KEY_ESCAPE);
    press(KEY_ESCAPE);
    press(KEY_ESCAPE);
    ASSERT_FALSE(menuOpen);

    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so this is the identity. The view
    // is unrotated and moving forward changes z alone.
    for (int i = 0; i < 16; i++) a->modelView.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    a->speed = 100;
    BaseApp::frameTime = 0.5f;
    press('W');
    a->controls();
    // The step is speed times frame time: 100 * 0.5 = 50.
    EXPECT_FLOAT_EQ(a->position.z, 50);
    // Without this release W would still count as held, and the next controls() would move the
    // camera again.
    a->onKey('W', false);
    press(KEY_UP);  // the old binding no longer moves
    a->controls();
    EXPECT_FLOAT_EQ(a->position.z, 50);
}

TEST_F(MenuTest, BoolItemsToggle) {
    openControls();
    ASSERT_EQ(selectedText(), "Invert Mouse: True");
    press(KEY_RIGHT);
    EXPECT_EQ(selectedText(), "Invert Mouse: False");
    EXPECT_FALSE(invertMouse);
    press(KEY_LEFT);
    EXPECT_TRUE(invertMouse);
    // Enter flips a bool item just as Left and Right do, and must not start a key capture.
    press(KEY_ENTER);
    EXPECT_FALSE(invertMouse);
    EXPECT_EQ(selectedText(), "Invert Mouse: False");
    EXPECT_FALSE(waitingForKey);

    press(KEY_DOWN);  // a key item: Left and Right do nothing
    press(KEY_RIGHT);
    EXPECT_EQ(selectedText(), "Forward: Up Arrow");
    EXPECT_FALSE(waitingForKey);
}

TEST_F(MenuTest, ChoosingAModeMarksItWithoutSwitchingTheDisplay) {
    press(KEY_F1);
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    // The configure page opens with item 0 selected, which leads to the modes page, so no Down is
    // needed in between.
    press(KEY_ENTER);
    ASSERT_EQ(current(), a->modesPage);
    press(KEY_ENTER);  // 800X600
    EXPECT_EQ(fullscreenWidth, 800);
    EXPECT_EQ(fullscreenHeight, 600);
    EXPECT_EQ(refreshRate, 72);
    EXPECT_TRUE(a->modesPage->getItem(0)->marked);
    EXPECT_FALSE(a->modesPage->getItem(1)->marked);
    // Choosing a mode only stores the wanted size and rate and moves the mark; the platform is not
    // asked to change modes.
    EXPECT_TRUE(sp.displayModesSet.empty());
    EXPECT_FALSE(fullscreen);

    // Elsewhere the hook declines.
    a->menu->current = a->configurePage;
    EXPECT_FALSE(a->onMenuItem());
}

TEST_F(MenuTest, RootItemsExitAndToggleFullscreenCloseTheWindow) {
    ASSERT_TRUE(sp.registerWindowClass([](const Message &) {}));
    ASSERT_TRUE(sp.createWindow("Title", 0, 0, 800, 600, true));
    // Creating the window may queue messages of its own, so the test compares with this count
    // instead of with zero.
    size_t before = sp.pendingCount();
    press(KEY_F1);
    press(KEY_DOWN);
    press(KEY_ENTER);  // Toggle Fullscreen
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(restartWindow);
    EXPECT_EQ(sp.pendingCount(), before + 1) << "a close request";

    // Both flags are cleared so that the checks after Exit show that it sets neither. That is what
    // separates the two items, as each of them queues one message.
    restartWindow = false;
    fullscreen = false;
    // The menu is still open with item 1 selected, so two Downs reach item 3.
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);  // Exit
    EXPECT_FALSE(fullscreen);
    EXPECT_FALSE(restartWindow);
    EXPECT_EQ(sp.pendingCount(), before + 2);
}

TEST_F(MenuTest, EmptyModesPageDoesNothingButLeadsBack) {
    // A page without items: Enter, Up, Down, Left, Right do nothing; Escape leads back.
    Menu *empty = new Menu();
    // Puts the empty page in the place of the modes page, behind the same item, so the usual key
    // path leads to it.
    a->configurePage->setSubmenu(0, empty);
    press(KEY_F1);
    press(KEY_DOWN);
    press(KEY_DOWN);
    press(KEY_ENTER);
    press(KEY_ENTER);
    ASSERT_EQ(current(), empty);
    for (unsigned int key : {KEY_ENTER, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}) press(key);
    EXPECT_EQ(current(), empty);
    a->drawGUI();
    EXPECT_TRUE(a->texts.empty());
    press(KEY_ESCAPE);
    EXPECT_EQ(current(), a->configurePage);
}

// Page layout: line height, vertical centring, character width,
// horizontal centring and the colours of marked and selected items.
TEST_F(MenuTest, PageLayout) {
    struct Case {
        int items;
        float lineHeight, top;
    };
    // The numbers fit a line height of 0.98 / items, at most 0.12, and a top of (1 - items *
    // height) / 2. With 20 items that gives 0.049 and 0.01, with 3 items 0.12 and 0.32. Eight is
    // the largest count that still gets the full height, as 0.98 / 8 = 0.1225.
    const Case cases[] = {{20, 0.049f, 0.01f}, {3, 0.12f, 0.32f}, {1, 0.12f, 0.44f}, {8, 0.12f, 0.02f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        Menu *page = new Menu();
        for (int i = 0; i < c.items; i++) page->addItem("abcd");
        a->configurePage->setSubmenu(1, page);
        a->menu->current = page;
        menuOpen = true;
        // Drawing appends to the recorded calls, so those of the previous case have to go first.
        a->texts.clear();
        a->drawGUI();
        ASSERT_EQ(a->texts.size(), size_t(c.items));
        for (int i = 0; i < c.items; i++) {
            const TextCall &t = a->texts[size_t(i)];
            EXPECT_NEAR(t.charHeight, c.lineHeight, 1e-6);
            EXPECT_NEAR(t.y, c.top + c.lineHeight * float(i), 1e-5);
            EXPECT_NEAR(t.charWidth, 0.08f, 1e-6);  // 4 glyphs of 0.5: w = 2
            // The line is 0.08 * 2 = 0.16 wide, which leaves 0.42 on each side.
            EXPECT_NEAR(t.x, (1 - 0.08f * 2) / 2, 1e-6);
        }
    }
}

TEST_F(MenuTest, LongLinesNarrowAndColoursShowMarkAndSelection) {
    Menu *page = new Menu();
    // At the usual 0.08 this line would be 3.2 wide. Its characters shrink to 0.98 / 40 = 0.0245
    // so that it fills 0.98, with a margin of 0.01 on both sides.
    page->addItem(std::string(80, 'x').c_str());  // w = 40: narrower characters
    page->addItem("b");
    page->addItem("c");
    page->addItem("d");
    page->mark(1);
    a->configurePage->setSubmenu(1, page);
    a->menu->current = page;
    menuOpen = true;
    // Sets the flag directly because mark() would clear item 1. The page then shows a marked item
    // and a marked, selected one together.
    page->getItem(3)->marked = true;
    page->selected = 3;
    a->drawGUI();
    ASSERT_EQ(a->texts.size(), 4u);
    EXPECT_NEAR(a->texts[0].charWidth, 0.98f / 40, 1e-6);
    EXPECT_NEAR(a->texts[0].x, 0.01f, 1e-6);
    struct Colour {
        float r, g, b;
    };
    // A mark takes away green and the selection takes away blue: plain is white, marked is
    // magenta, and both together leave red.
    const Colour expected[] = {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 0}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a->texts[size_t(i)].r, expected[i].r);
        EXPECT_EQ(a->texts[size_t(i)].g, expected[i].g);
        EXPECT_EQ(a->texts[size_t(i)].b, expected[i].b);
    }
    page->selected = 2;
    a->texts.clear();
    a->drawGUI();
    EXPECT_EQ(a->texts[2].b, 0) << "selected: yellow";
    EXPECT_EQ(a->texts[2].g, 1);
}

TEST(MenuLayout, NumbersOfThePage) {
    EXPECT_NEAR(menuLineHeight(20), 0.049f, 1e-7);
    EXPECT_NEAR(menuLineHeight(3), 0.12f, 1e-7);
    EXPECT_NEAR(menuTop(3), 0.32f, 1e-6);
    // A width of 0 gives the upper limit of 0.08, the same as any line short enough not to need
    // narrowing.
    EXPECT_NEAR(menuCharWidth(0), 0.08f, 1e-7) << "a line of zero-width glyphs";
}
