#pragma once
// Records what would be shown to the user; answers questions from a queue.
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

class RecordingMessages final : public gis::UserMessages {
public:
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    bool askYesNo(const QString&, const QString& text) override {
        questions << text;
        return answer;
    }
    QStringList messages, errors, questions;
    bool answer = true;
};
