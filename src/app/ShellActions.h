#pragma once
// The main window's action list: one QAction per catalogue entry, with its
// caption, hint, icon and shortcut. Each action runs one handler; until a
// subsystem plugs its handler in, the action says "Funkcja w przygotowaniu.".
//
// To wire a dialog:  actions.setHandler("acScalaj", [&] { ... });
#include "app/ActionCatalogue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>

class QAction;
class QWidget;

namespace gis {
class UserMessages;
}

namespace trakvis::app {

class ImageListGis;

class ShellActions : public QObject {
    Q_OBJECT
public:
    // Actions are children of `owner` (the main window) and work in its whole window.
    ShellActions(QWidget* owner, const ImageListGis& icons, gis::UserMessages& messages);

    // nullptr for an unknown name.
    QAction* action(const QString& name) const;
    QAction* operator[](const QString& name) const { return action(name); }
    // Replaces the handler of an action; returns false for an unknown name.
    bool setHandler(const QString& name, std::function<void()> handler);
    bool hasHandler(const QString& name) const;

    // Enables the map-dependent actions when the map is not empty.
    void updateEnabling(bool mapEmpty);
    void setChecked(const QString& name, bool on);

    static QString notReadyText() { return QStringLiteral("Funkcja w przygotowaniu."); }

private:
    void run(const QString& name);

    gis::UserMessages& mMessages;
    std::map<QString, QAction*> mActions;
    std::map<QString, std::function<void()>> mHandlers;
};

} // namespace trakvis::app
