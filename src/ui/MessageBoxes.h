#pragma once
// UserMessages for the windows: message boxes with the application's title
// (OK, or Yes/No).
#include "gis/UserMessages.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace trakvis {

class MessageBoxes final : public gis::UserMessages {
public:
    // `parent` may be null; `title` is the application's title.
    explicit MessageBoxes(QWidget* parent = nullptr, QString title = QStringLiteral("Trakvis"));
    void setTitle(const QString& t) { mTitle = t; }
    const QString& title() const { return mTitle; }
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
