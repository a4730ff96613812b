#pragma once
// UserMessages for the windows: message boxes with the application's title
// (OK, or Yes/No).
#include "gis/UserMessages.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace trakvis {

// The application's title that every box of ours carries: the main window
// sets it to its caption at start-up; "Trakvis" until then. Kept on the
// application object, so it lives exactly as long as the program.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

class MessageBoxes final : public gis::UserMessages {
public:
    // `parent` may be null; an empty `title` means the application's title
    // (read when a box is shown).
    explicit MessageBoxes(QWidget* parent = nullptr, QString title = {});
    void setTitle(const QString& t) { mTitle = t; }
    QString title() const { return mTitle.isEmpty() ? ApplicationTitle() : mTitle; }
    // The icon of showMessage's box (none unless set).
    void setMessageIcon(QMessageBox::Icon icon) { mMessageIcon = icon; }

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    // `caption` is the box's title; empty: the application's title.
    bool askYesNo(const QString& caption, const QString& text) override;
    // An information box (information icon, OK).
    void showInformation(const QString& text);

private:
    QPointer<QWidget> mParent;
    QString mTitle;
    QMessageBox::Icon mMessageIcon = QMessageBox::NoIcon;
};

} // namespace trakvis
