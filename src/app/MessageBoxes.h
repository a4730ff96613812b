#pragma once
// UserMessages and Progress for the windows: message boxes with the
// application's title (OK, or Yes/No), gauges for progress. Reusable by every
// dialog that runs logic.
#include "gis/UserMessages.h"

#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

namespace app {

class MessageBoxes final : public gis::UserMessages {
public:
    // `parent` may be null; `title` is the application's title.
    explicit MessageBoxes(QWidget* parent = nullptr, QString title = QStringLiteral("Trakvis"));
    void setTitle(const QString& t) { mTitle = t; }
    const QString& title() const { return mTitle; }

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    // `caption` is the box's title; empty: the application's title.
    bool askYesNo(const QString& caption, const QString& text) override;
    // An information box (information icon, OK).
    void showInformation(const QString& text);

private:
    QPointer<QWidget> mParent;
    QString mTitle;
};

// Two gauges of a dialog; either may be null.
class GaugeProgress final : public gis::Progress {
public:
    GaugeProgress(QProgressBar* gauge0, QProgressBar* gauge1);
    void setMaximum(int gauge, int maximum) override;
    void setValue(int gauge, int value) override;
    void advance(int gauge, int by = 1) override;
    void processEvents() override;
    bool cancelled() const override { return mCancelled; }
    void cancel() { mCancelled = true; }

private:
    QProgressBar* bar(int gauge) const;
    QPointer<QProgressBar> mGauges[2];
    bool mCancelled = false;
};

} // namespace app
