// Menu bars, menus and their items in the model.
#include "toolkit/model.h"

#include <algorithm>

using namespace tk;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Ids start at 2 so that an id maps to index id - 2, as MenuBar::entry expects. Menus, items and
// separators of one bar share this id space, and entries are never erased, so ids stay unique: the
// first entry gets 2, the third gets 4.
int AddEntry(MenuBar& bar, MenuEntry entry) {
    entry.id = static_cast<int>(bar.entries.size()) + 2;
    bar.entries.push_back(std::move(entry));
    return bar.entries.back().id;
}

// Inserts id before `before` in order (appends when before is not found or -1/0).
void InsertOrdered(std::vector<int>& order, int id, int before) {
    auto it = std::find(order.begin(), order.end(), before);
    // A positive `before` that is not in the list also appends, because find then yields end().
    // For example, order {2, 5} with before 5 becomes {2, id, 5}.
    order.insert(before > 0 ? it : order.end(), id);
}

// Takes no lock itself; callers hold the model lock first. Only a live Menu entry passes, so items
// and separators are refused as parents. TK_OK is 0, which lets callers write `if (int e =
// FindMenu(...))`.
int FindMenu(int menuBarHandle, int menu, MenuBar** bar) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    *bar = model().menuBar(menuBarHandle);
    if (!*bar) return TK_ERR_BAD_MENU;
    MenuEntry* entry = (*bar)->entry(menu);
    if (!entry || entry->discarded || entry->kind != MenuEntryKind::Menu) return TK_ERR_BAD_MENU;
    return TK_OK;
}

}  // namespace

int NewMenuBar(int panelHandle) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    if (panelHandle != 0 && !model().panel(panelHandle)) return TK_ERR_BAD_PANEL;
    auto bar = std::make_unique<MenuBar>();
    // Handles are the slot index + 1. DiscardMenuBar nulls the slot instead of erasing it, so a
    // handle is never reused.
    bar->handle = static_cast<int>(model().menuBars.size()) + 1;
    MenuBar& ref = *bar;
    model().menuBars.push_back(std::move(bar));
    // The recursive mutex lets this nested call lock again. Its result is ignored because the
    // panel was already checked.
    if (panelHandle != 0) SetPanelMenuBar(panelHandle, ref.handle);
    Touch(ref);
    return ref.handle;
}

int SetPanelMenuBar(int panelHandle, int menuBarHandle) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    Panel* panel = model().panel(panelHandle);
    if (!panel) return TK_ERR_BAD_PANEL;
    MenuBar* bar = nullptr;
    if (menuBarHandle != 0) {
        bar = model().menuBar(menuBarHandle);
        if (!bar) return TK_ERR_BAD_MENU;
    }
    // Unlinks the previously attached bar, so that discarding that bar later does not clear this
    // panel's menuBar.
    if (panel->menuBar) {
        if (MenuBar* old = model().menuBar(panel->menuBar)) old->panel = 0;
    }
    panel->menuBar = menuBarHandle;
    if (bar) {
        bar->panel = panelHandle;
        Touch(*bar);
    }
    Touch(*panel);
    return TK_OK;
}

int NewMenu(int menuBarHandle, const std::string& label, int beforeMenu) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    MenuBar* bar = model().menuBar(menuBarHandle);
    if (!bar) return TK_ERR_BAD_MENU;
    MenuEntry entry;
    entry.kind = MenuEntryKind::Menu;
    entry.label = label;
    int id = AddEntry(*bar, std::move(entry));
    InsertOrdered(bar->menus, id, beforeMenu);
    // Creates an empty item list, so a menu without items still has an entry in menuItems.
    bar->menuItems[id];
    Touch(*bar);
    return id;
}

int NewMenuItem(int menuBarHandle, int menu, const std::string& label, int beforeItem, int shortcutKey,
                MenuCallbackPtr callback, void* callbackData) {
    Lock lock(model().mutex);
    MenuBar* bar;
    // Items can only be added under an existing menu. beforeItem 0 or -1 appends the item at the
    // end of that menu.
    if (int e = FindMenu(menuBarHandle, menu, &bar)) return e;
    MenuEntry entry;
    entry.kind = MenuEntryKind::Item;
    entry.menu = menu;
    entry.label = label;
    entry.shortcutKey = shortcutKey;
    entry.callback = callback;
    entry.callbackData = callbackData;
    int id = AddEntry(*bar, std::move(entry));
    InsertOrdered(bar->menuItems[menu], id, beforeItem);
    Touch(*bar);
    return id;
}

int InsertSeparator(int menuBarHandle, int menu, int beforeItem) {
    Lock lock(model().mutex);
    MenuBar* bar;
    if (int e = FindMenu(menuBarHandle, menu, &bar)) return e;
    MenuEntry entry;
    entry.kind = MenuEntryKind::Separator;
    entry.menu = menu;
    // A separator gets an id from the same sequence as items, but it has no label or callback.
    int id = AddEntry(*bar, std::move(entry));
    InsertOrdered(bar->menuItems[menu], id, beforeItem);
    Touch(*bar);
    return id;
}

int SetMenuBarAttribute(int menuBarHandle, int item, int attribute, int value) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    MenuBar* bar = model().menuBar(menuBarHandle);
    if (!bar) return TK_ERR_BAD_MENU;
    MenuEntry* entry = bar->entry(item);
    if (!entry || entry->discarded) return TK_ERR_BAD_MENU;
    // Applies to any live entry: menus, items and separators alike.
    switch (attribute) {
    case ATTR_CHECKED:
        entry->checked = value != 0;
        // Setting ATTR_CHECKED, even to 0, marks the entry as checkable from then on, so it keeps
        // its check-mark slot.
        entry->checkable = true;
        break;
    case ATTR_MENU_DIMMED: entry->dimmed = value != 0; break;
    case ATTR_MENU_VISIBLE: entry->visible = value != 0; break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    Touch(*bar);
    return TK_OK;
}

int GetMenuBarAttribute(int menuBarHandle, int item, int attribute, int* value) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    MenuBar* bar = model().menuBar(menuBarHandle);
    if (!bar) return TK_ERR_BAD_MENU;
    MenuEntry* entry = bar->entry(item);
    if (!entry || entry->discarded) return TK_ERR_BAD_MENU;
    // Handles are validated before the output pointer, so a bad menu bar or item is reported
    // first.
    if (!value) return TK_ERR_BAD_VALUE;
    switch (attribute) {
    // The bool fields are written out as 0 or 1.
    case ATTR_CHECKED: *value = entry->checked; break;
    case ATTR_MENU_DIMMED: *value = entry->dimmed; break;
    case ATTR_MENU_VISIBLE: *value = entry->visible; break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    return TK_OK;
}

int SetMenuBarAttribute(int menuBarHandle, int item, int attribute, const std::string& value) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    MenuBar* bar = model().menuBar(menuBarHandle);
    if (!bar) return TK_ERR_BAD_MENU;
    MenuEntry* entry = bar->entry(item);
    if (!entry || entry->discarded) return TK_ERR_BAD_MENU;
    if (attribute != ATTR_ITEM_NAME) return TK_ERR_BAD_ATTRIBUTE;
    // The label is stored as given, including any "__" mnemonic marks.
    entry->label = value;
    Touch(*bar);
    return TK_OK;
}

int DiscardMenuBar(int menuBarHandle) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    MenuBar* bar = model().menuBar(menuBarHandle);
    if (!bar) return TK_ERR_BAD_MENU;
    // A bar that is not attached has panel 0, for which model().panel returns null, so no panel is
    // touched.
    if (Panel* panel = model().panel(bar->panel)) {
        panel->menuBar = 0;
        Touch(*panel);
    }
    // The slot is reset rather than erased, so other bars keep handle = index + 1.
    model().menuBars[menuBarHandle - 1].reset();
    // The bar is gone and cannot be touched, so the front end is told about the change directly.
    if (frontEnd()) frontEnd()->modelChanged();
    return TK_OK;
}
