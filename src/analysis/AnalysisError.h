#pragma once
// An error that ends an analysis run; carries the Polish text shown to the user.
#include <QString>
#include <exception>

namespace trakvis {

class AnalysisError : public std::exception {
public:
    explicit AnalysisError(QString message) : mMessage(std::move(message)), mUtf8(mMessage.toUtf8()) {}
    const QString& message() const { return mMessage; }
    const char* what() const noexcept override { return mUtf8.constData(); }

private:
    QString mMessage;
    QByteArray mUtf8;
};

} // namespace trakvis
