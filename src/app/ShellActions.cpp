/*
 * Builds the window's actions from the catalogue and routes each trigger through run() to a
 * replaceable handler. Actions and handlers sit in arrays indexed by ActionId. Handlers are looked
 * up at trigger time, so they can be set or replaced after construction.
 */
#include "app/ShellActions.h"

#include "app/AppArt.h"
#include "gis/UserMessages.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace trakvis::app {

ShellActions::ShellActions(QWidget* owner, const ImageListGis& icons, gis::UserMessages& messages)
    : QObject(owner), mMessages(messages) {
    for (const ActionDef& d : actionCatalogue()) {
        auto* a = new QAction(icons.icon(d.icon), d.caption, owner);
        a->setObjectName(d.name);
        a->setToolTip(d.hint);
        a->setStatusTip(QString());
        a->setIconVisibleInMenu(true);
        a->setCheckable(d.checkable);
        if (!d.shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(d.shortcut));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        // Check marks follow the tool state, not the click.
        const ActionId id = d.id;
        connect(a, &QAction::triggered, this, [this, id, a] {
            // Qt has already toggled the mark when triggered arrives, so this flips it back;
            // setChecked() then shows the real state.
            if (a->isCheckable()) a->setChecked(!a->isChecked());
            run(id);
        });
        // Adding the action to the window itself lets its shortcut work without a menu or toolbar
        // holding it.
        owner->addAction(a);
        mActions[index(d.id)] = a;
    }
}

void ShellActions::setHandler(ActionId id, std::function<void()> handler) {
    mHandlers[index(id)] = std::move(handler);
}

void ShellActions::run(ActionId id) {
    const std::function<void()>& handler = mHandlers[index(id)];
    if (!handler) {
        mMessages.showMessage(notReadyText());
        return;
    }
    handler();
}

void ShellActions::updateEnabling(bool mapEmpty) {
    // Only NeedsMap entries are touched; other actions keep their enabled state.
    for (const ActionDef& d : actionCatalogue())
        if (d.enabling == Enabling::NeedsMap) mActions[index(d.id)]->setEnabled(!mapEmpty);
}

void ShellActions::setChecked(ActionId id, bool on) {
    action(id)->setChecked(on);
}

} // namespace trakvis::app
