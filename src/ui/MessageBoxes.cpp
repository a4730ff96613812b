/*
 * Shows messages and yes/no questions in modal boxes that hold the caller until they are answered.
 * The application-wide title is kept as a dynamic property on the application object.
 */
#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QVariant>

namespace trakvis {

namespace {
constexpr char kTitleProperty[] = "trakvisApplicationTitle";
}

// Without an application object, or with an empty title, the result is "Trakvis".
QString ApplicationTitle() {
    const QString t = qApp ? qApp->property(kTitleProperty).toString() : QString();
    return t.isEmpty() ? QStringLiteral("Trakvis") : t;
}

// Has no effect before the application object exists.
void SetApplicationTitle(const QString& title) {
    if (qApp) qApp->setProperty(kTitleProperty, title);
}

MessageBoxes::MessageBoxes(QWidget* parent, QString title) : mParent(parent), mTitle(std::move(title)) {}

void MessageBoxes::showMessage(const QString& text) {
    QMessageBox box(mMessageIcon, title(), text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, title(), text, QMessageBox::Ok, mParent);
    box.exec();
}

// Enter answers yes, the default button; Escape counts as No and gives false. An empty caption
// falls back to the box's usual title.
bool MessageBoxes::askYesNo(const QString& caption, const QString& text) {
    const QString boxTitle = caption.isEmpty() ? title() : caption;
    QMessageBox box(QMessageBox::Question, boxTitle, text, QMessageBox::Yes | QMessageBox::No, mParent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace trakvis
