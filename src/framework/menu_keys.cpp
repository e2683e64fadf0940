// The application's side of the menu: the standard pages, key handling
// while the menu is open, key capture and the modes page.

#include <cstdio>
#include <cstring>

#include "framework/base_app.h"
#include "framework/display_modes.h"
#include "framework/key_bindings.h"
#include "framework/key_codes.h"
#include "framework/menu.h"

void BaseApp::createMenuSystem() { menu = new MenuSystem(); }

// Builds a tree of pages: the root leads to the configure page, which leads to the modes and
// controls pages. Each control row gets the address of its variable, so the menu works on the live
// setting rather than on a copy.
void BaseApp::initMenu() {
    Menu *root = menu->getRoot();
    root->addItem("Toggle Fullscreen");

    configurePage = new Menu();
    modesPage = new Menu();
    // Without a mode list the count is 0, and the modes page is still attached, only empty.
    unsigned int modeCount = modes != nullptr ? modes->getModeCount() : 0;
    for (unsigned int i = 0; i < modeCount; i++) {
        const DisplayMode &mode = modes->getMode(i);
        char text[32];
        std::snprintf(text, sizeof(text), "%dX%d", mode.width, mode.height);
        // One row is added per mode in list order; onMenuItem relies on this when it uses the row
        // number as the mode number.
        int index = modesPage->addItem(text);
        if (mode.width == fullscreenWidth && mode.height == fullscreenHeight) {
            modesPage->getItem(static_cast<unsigned int>(index))->marked = true;
        }
    }
    configurePage->setSubmenu(configurePage->addItem("Set Fullscreen mode"), modesPage);

    controlsPage = new Menu();
    controlsPage->addItem("Invert Mouse: ", &invertMouse, MENU_BOOL);
    controlsPage->addItem("Forward: ", &forwardKey, MENU_KEY);
    controlsPage->addItem("Backward: ", &backwardKey, MENU_KEY);
    controlsPage->addItem("Left: ", &leftKey, MENU_KEY);
    controlsPage->addItem("Right: ", &rightKey, MENU_KEY);
    controlsPage->addItem("Up: ", &upKey, MENU_KEY);
    controlsPage->addItem("Down: ", &downKey, MENU_KEY);
    controlsPage->addItem("Reset camera: ", &resetKey, MENU_KEY);
    controlsPage->addItem("Toggle Fps: ", &fpsKey, MENU_KEY);
    controlsPage->addItem("Menu: ", &menuKey, MENU_KEY);
    controlsPage->addItem("Console: ", &consoleKey, MENU_KEY);
    controlsPage->addItem("Screenshot: ", &screenshotKey, MENU_KEY);
    configurePage->setSubmenu(configurePage->addItem("Controls"), controlsPage);

    root->setSubmenu(root->addItem("Configure"), configurePage);
    root->addItem("Exit");
}

// Applies the chosen row of the modes page and returns true only then. It just stores the size and
// refresh rate, which saveSettings later writes out, and moves on to marking the row; the display
// is not switched here.
bool BaseApp::onMenuItem() {
    Menu *page = menu->getCurrent();
    if (page != modesPage || modes == nullptr) return false;
    int i = page->getSelected();
    if (i < 0 || static_cast<unsigned int>(i) >= modes->getModeCount()) return false;
    const DisplayMode &mode = modes->getMode(static_cast<unsigned int>(i));
    fullscreenWidth = mode.width;
    fullscreenHeight = mode.height;
    refreshRate = mode.refreshRate;
    page->mark(i);
    return true;
}

void BaseApp::setCapturedKey(unsigned int key) { menu->getCurrent()->setKey(static_cast<int>(key)); }

void BaseApp::menuKeyPress(unsigned int key) {
    Menu *page = menu->getCurrent();
    MenuItem *item = page->getSelectedItem();
    switch (key) {
    case KEY_DOWN:
        page->next();
        break;
    case KEY_UP:
        page->previous();
        break;
    case KEY_LEFT:
    case KEY_RIGHT:
        // A boolean has two states, so both arrows do the same. Key rows are left out, so an arrow
        // cannot start a key capture.
        if (item != nullptr && item->value != nullptr && item->type == MENU_BOOL) page->toggle();
        break;
    case KEY_ESCAPE:
        // When there is no page to go back to, Escape closes the menu itself.
        if (!menu->back()) menuOpen = false;
        break;
    case KEY_ENTER:
        if (item == nullptr) break;
        // The order of the tests decides what Enter does: a submenu wins, then a bound value, and
        // only plain rows are told apart by their text.
        if (item->submenu != nullptr) {
            menu->enterSubmenu();
        } else if (item->value != nullptr) {
            if (item->type == MENU_KEY) {
                waitingForKey = true;
                page->startKeyCapture();
            } else {
                page->toggle();
            }
        } else if (page == menu->getRoot() && std::strcmp(item->text, "Exit") == 0) {
            // The text must equal the label given in initMenu. A label changed only there would
            // fall through to onMenuItem, which ignores rows outside the modes page.
            closeWindow();
        } else if (page == menu->getRoot() && std::strcmp(item->text, "Toggle Fullscreen") == 0) {
            toggleFullscreen();
            closeWindow();
        } else {
            onMenuItem();
        }
        break;
    default:
        break;
    }
}
