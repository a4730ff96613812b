#pragma once
// The main window's action list: one QAction per catalogue entry, with its
// caption, hint, icon and shortcut. Each action runs one handler; an action
// without one says "Funkcja w przygotowaniu." (a test keeps every action wired).
//
// To wire a dialog:  actions.setHandler(ActionId::acScalaj, [&] { ... });
#include "app/ActionCatalogue.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>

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

    QAction* action(ActionId id) const { return mActions[index(id)]; }
    QAction* operator[](ActionId id) const { return action(id); }
    // Replaces the handler of an action.
    void setHandler(ActionId id, std::function<void()> handler);
    bool hasHandler(ActionId id) const { return static_cast<bool>(mHandlers[index(id)]); }

    // Enables the map-dependent actions when the map is not empty.
    void updateEnabling(bool mapEmpty);
    void setChecked(ActionId id, bool on);

    static QString notReadyText() { return QStringLiteral("Funkcja w przygotowaniu."); }

private:
    static std::size_t index(ActionId id) { return static_cast<std::size_t>(id); }
    void run(ActionId id);

    gis::UserMessages& mMessages;
    std::array<QAction*, kActionCount> mActions{};
    std::array<std::function<void()>, kActionCount> mHandlers;
};

} // namespace trakvis::app
