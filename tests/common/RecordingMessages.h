#pragma once
// Records what would be shown to the user and answers every question alike;
// shared by the tests of every window and run.
#include "gis/UserMessages.h"

#include <QStringList>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(", ").toStdString() << '}';
}

class RecordingMessages : public gis::UserMessages {
public:
    void showMessage(const QString& text) override { messages << text; }
    // Errors apart, or among the messages when errorsApart is off (as a plain
    // message box shows them).
    void showError(const QString& text) override { (errorsApart ? errors : messages) << text; }
    bool askYesNo(const QString&, const QString& text) override {
        questions << text;
        return answer;
    }
    QStringList messages, errors, questions;
    bool answer = true;
    bool errorsApart = true;
};
