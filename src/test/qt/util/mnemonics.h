// Alt-letter clashes: two entries of one window that answer the same Alt
// key while both can be seen (a mnemonic "&x" in a text, or a button's own
// shortcut). Entries on two different pages of one stack (tab pages) never
// show together and do not clash; a menu is a scope of its own.
#ifndef KLQ_TEST_QT_UTIL_MNEMONICS_H
#define KLQ_TEST_QT_UTIL_MNEMONICS_H

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace mnemonics
{
struct Entry {
    QString text;
    QKeySequence key;
    QList<const QWidget*> pages; // the stack pages that hold it, outermost first
};

// The pages holding a widget, or nothing when the widget or one of its
// ancestors below window was hidden for good (not as a page of a stack).
inline bool PagesOf(const QWidget* widget, const QWidget* window, QList<const QWidget*>& pages)
{
    pages.clear();
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        const bool fPage = qobject_cast<const QStackedWidget*>(w->parentWidget()) != nullptr;
        if (fPage)
            pages.prepend(w);
        else if (w->isHidden())
            return false;
    }
    return true;
}

inline QStringList Clashes(const std::vector<Entry>& entries)
{
    QStringList clashes;
    for (size_t i = 0; i < entries.size(); i++)
        for (size_t j = i + 1; j < entries.size(); j++) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            if (a.key.isEmpty() || a.key != b.key) continue;
            const int n = std::min(a.pages.size(), b.pages.size());
            if (a.pages.mid(0, n) != b.pages.mid(0, n)) continue;
            clashes << a.key.toString() + ": \"" + a.text + "\" and \"" + b.text + "\"";
        }
    return clashes;
}

// The clashes among the buttons, buddy labels, group boxes and tab titles
// of a window.
inline QStringList WidgetClashes(const QWidget* window)
{
    std::vector<Entry> entries;
    auto add = [&](const QWidget* owner, const QString& text, const QKeySequence& key) {
        Entry entry{text, key, {}};
        if (PagesOf(owner, window, entry.pages)) entries.push_back(entry);
    };
    // A button's shortcut is its mnemonic unless one was set of its own.
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        add(button, button->shortcut() == QKeySequence::mnemonic(button->text()) ? button->text() : button->objectName(),
            button->shortcut());
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy()) add(label, label->text(), QKeySequence::mnemonic(label->text()));
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
        add(box, box->title(), QKeySequence::mnemonic(box->title()));
    for (const QTabBar* bar : window->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); i++)
            add(bar, bar->tabText(i), QKeySequence::mnemonic(bar->tabText(i)));
    return Clashes(entries);
}

// The clashes among the visible entries of one menu or menu bar, each named
// after it.
inline QStringList ActionClashes(const QWidget* menu, const QString& name)
{
    std::vector<Entry> entries;
    for (const QAction* action : menu->actions())
        if (action->isVisible() && !action->isSeparator())
            entries.push_back({action->text(), QKeySequence::mnemonic(action->text()), {}});
    QStringList clashes = Clashes(entries);
    for (QString& clash : clashes)
        clash.prepend(name + " ");
    return clashes;
}
} // namespace mnemonics

#endif // KLQ_TEST_QT_UTIL_MNEMONICS_H
