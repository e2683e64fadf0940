// The on-screen menu: a tree of pages, each a list of items, one page shown.
//
// Rule: the tree owns itself downwards. Deleting a page deletes its items,
// deleting an item deletes its text and its submenu, so deleting the root
// of a MenuSystem releases everything. Items only point at their values;
// the variables (key bindings, bools) belong to someone else.
#pragma once

#include "utilities/array.h"

class Menu;

// What an item's `value` points at.
enum MenuValueType {
    MENU_KEY = 0,   // an int holding a virtual-key code (a key binding)
    MENU_BOOL = 1,  // a bool
};

class MenuItem {
public:
    explicit MenuItem(const char *text);
    ~MenuItem();
    MenuItem(const MenuItem &) = delete;
    MenuItem &operator=(const MenuItem &) = delete;

    // Keeps the text up to and including its last colon and the character
    // after it (the label "Name: "), then appends valueText. A text without
    // a colon keeps all of itself.
    void setValueText(const char *valueText);

    const char *getText() const { return text; }

    char *text;        // owned; for a value item: label followed by the value
    Menu *submenu;     // owned page this item opens, or null
    void *value;       // the variable shown and changed, or null
    int type;          // MenuValueType of `value`
    bool marked;       // drawn in the marked colour (the current fullscreen mode)
};

class Menu {
public:
    Menu();
    ~Menu();
    Menu(const Menu &) = delete;
    Menu &operator=(const Menu &) = delete;

    // Adds an item and returns its index. With a value, the value's text is
    // appended: the bound key's name (none when the key has no name) or
    // "True"/"False".
    int addItem(const char *text, void *value = nullptr, int type = MENU_KEY);
    // The item at index opens page; page's parent becomes this page.
    void setSubmenu(int index, Menu *page);

    void next();      // selection down, wrapping from the last item to the first
    void previous();  // selection up, wrapping from the first item to the last
    // Inverts the selected bool item and shows its new value.
    void toggle();
    // Shows "-?-" on the selected item while a key is awaited.
    void startKeyCapture();
    // Binds key to the selected item when the key has a name; otherwise the
    // old binding stays and its name is shown again.
    void setKey(int key);
    // Marks the item at index and unmarks every other one.
    void mark(int index);

    unsigned int getItemCount() const { return items.getCount(); }
    MenuItem *getItem(unsigned int index) const { return index < items.getCount() ? items[index] : nullptr; }
    // The highlighted item, or null on a page without items.
    MenuItem *getSelectedItem() const { return getItem(static_cast<unsigned int>(selected)); }
    Menu *getParent() const { return parent; }
    int getSelected() const { return selected; }

    Array<MenuItem *> items;
    Menu *parent;
    int selected;
};

class MenuSystem {
public:
    MenuSystem();
    ~MenuSystem();
    MenuSystem(const MenuSystem &) = delete;
    MenuSystem &operator=(const MenuSystem &) = delete;

    // Opens the selected item's submenu; false when it has none.
    bool enterSubmenu();
    // Shows the parent page; false on the root.
    bool back();

    Menu *getRoot() const { return root; }
    Menu *getCurrent() const { return current; }

    Menu *root;
    Menu *current;
};
