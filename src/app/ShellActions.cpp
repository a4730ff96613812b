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
        const QString name = d.name;
        connect(a, &QAction::triggered, this, [this, name, a] {
            if (a->isCheckable()) a->setChecked(!a->isChecked());
            run(name);
        });
        owner->addAction(a);
        mActions[d.name] = a;
    }
}

QAction* ShellActions::action(const QString& name) const {
    auto it = mActions.find(name);
    return it == mActions.end() ? nullptr : it->second;
}

bool ShellActions::setHandler(const QString& name, std::function<void()> handler) {
    if (!action(name)) return false;
    mHandlers[name] = std::move(handler);
    return true;
}

bool ShellActions::hasHandler(const QString& name) const {
    return mHandlers.count(name) > 0;
}

void ShellActions::run(const QString& name) {
    auto it = mHandlers.find(name);
    if (it == mHandlers.end() || !it->second) {
        mMessages.showMessage(notReadyText());
        return;
    }
    it->second();
}

void ShellActions::updateEnabling(bool mapEmpty) {
    for (const ActionDef& d : actionCatalogue())
        if (d.enabling == Enabling::NeedsMap) mActions[d.name]->setEnabled(!mapEmpty);
}

void ShellActions::setChecked(const QString& name, bool on) {
    if (QAction* a = action(name)) a->setChecked(on);
}

} // namespace trakvis::app
