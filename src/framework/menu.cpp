/*
 * Implements a tree of menu pages whose items show and change variables living elsewhere. Each
 * item stores its label and value as one string, so every change of a value rebuilds that string
 * through setValueText. MenuSystem moves its current page down through submenus and up through
 * parent pointers, and each page remembers its own selection.
 */
#include "framework/menu.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/key_bindings.h"

namespace {

// Null is copied as an empty string, so an item's text is never null.
char *copyText(const char *text) {
    if (text == nullptr) text = "";
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text, n + 1);
    return copy;
}

const char *boolText(bool value) { return value ? "True" : "False"; }

}  // namespace

// MenuItem -------------------------------------------------------------------

MenuItem::MenuItem(const char *itemText)
    : text(copyText(itemText)), submenu(nullptr), value(nullptr), type(MENU_KEY), marked(false) {}

MenuItem::~MenuItem() {
    std::free(text);
    delete submenu;
}

void MenuItem::setValueText(const char *valueText) {
    if (valueText == nullptr) valueText = "";
    size_t keep = std::strlen(text);
    const char *colon = std::strrchr(text, ':');
    if (colon != nullptr) {
        keep = static_cast<size_t>(colon - text) + 1;
        // For "Forward: Up Arrow" the colon is at 7, so keep becomes 8 and then 9 with the blank;
        // adding "W" gives "Forward: W". Values must contain no colon themselves, or the next
        // change would take part of the old value for the label.
        if (text[keep] != '\0') keep++;  // the blank behind the colon
    }
    size_t n = std::strlen(valueText);
    char *newText = static_cast<char *>(std::malloc(keep + n + 1));
    if (newText == nullptr) throw std::bad_alloc();
    std::memcpy(newText, text, keep);
    std::memcpy(newText + keep, valueText, n + 1);
    // Freed only now, because the label was copied out of it; a failed allocation throws earlier
    // and leaves the item intact.
    std::free(text);
    text = newText;
}

// Menu -----------------------------------------------------------------------

Menu::Menu() : parent(nullptr), selected(0) {}

Menu::~Menu() {
    for (unsigned int i = 0; i < items.getCount(); i++) delete items[i];
}

int Menu::addItem(const char *text, void *value, int type) {
    MenuItem *item = new MenuItem(text);
    item->value = value;
    item->type = type;
    // The value is read through the pointer at once, so the variable must be set before the item
    // is added and must outlive the item's use. Any type but MENU_BOOL is read as an int.
    if (value != nullptr) {
        if (type == MENU_BOOL) {
            item->setValueText(boolText(*static_cast<bool *>(value)));
        } else {
            const char *name = getKeyName(*static_cast<int *>(value));
            if (name != nullptr) item->setValueText(name);
        }
    }
    return static_cast<int>(items.add(item));
}

void Menu::setSubmenu(int index, Menu *page) {
    MenuItem *item = getItem(static_cast<unsigned int>(index));
    // On this early return the page is not taken over and still belongs to the caller.
    if (item == nullptr || page == nullptr) return;
    // A replaced page is deleted with its whole subtree; setting the same page again must not
    // delete it, or the item would keep a dangling pointer.
    if (item->submenu != page) delete item->submenu;
    item->submenu = page;
    page->parent = this;
}

void Menu::next() {
    int n = static_cast<int>(items.getCount());
    if (n == 0) return;
    selected = (selected + 1 >= n) ? 0 : selected + 1;
}

void Menu::previous() {
    int n = static_cast<int>(items.getCount());
    if (n == 0) return;
    // With three items, going up from 0 selects 2.
    selected = (selected <= 0) ? n - 1 : selected - 1;
}

void Menu::toggle() {
    MenuItem *item = getSelectedItem();
    if (item == nullptr || item->value == nullptr || item->type != MENU_BOOL) return;
    bool *flag = static_cast<bool *>(item->value);
    *flag = !*flag;
    item->setValueText(boolText(*flag));
}

void Menu::startKeyCapture() {
    MenuItem *item = getSelectedItem();
    if (item == nullptr) return;
    // Changes the text alone; the binding stays as it was until setKey stores a key and writes a
    // name over this.
    item->setValueText("-?-");
}

void Menu::setKey(int key) {
    MenuItem *item = getSelectedItem();
    if (item == nullptr || item->value == nullptr || item->type != MENU_KEY) return;
    int *binding = static_cast<int *>(item->value);
    if (getKeyName(key) != nullptr) *binding = key;
    // Read back from the binding, not from key, so a refused key such as Escape brings the old
    // name back in place of "-?-".
    const char *name = getKeyName(*binding);
    item->setValueText(name != nullptr ? name : "");
}

void Menu::mark(int index) {
    // An index that matches no item, such as -1, clears all marks.
    for (unsigned int i = 0; i < items.getCount(); i++) items[i]->marked = (static_cast<int>(i) == index);
}

// MenuSystem -----------------------------------------------------------------

MenuSystem::MenuSystem() : root(new Menu()), current(root) {}

// Deleting the root is enough: current only points into the tree and owns nothing.
MenuSystem::~MenuSystem() { delete root; }

bool MenuSystem::enterSubmenu() {
    MenuItem *item = current->getSelectedItem();
    if (item == nullptr || item->submenu == nullptr) return false;
    current = item->submenu;
    return true;
}

bool MenuSystem::back() {
    if (current->parent == nullptr) return false;
    current = current->parent;
    return true;
}
