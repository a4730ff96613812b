#pragma once
// What a fallible call of ours hands back: a value, an Error, or both (done in
// part: the value is usable and the error says what was left out or broken).
// The error's text is the Polish message the user is shown, already naming the
// file (and line or object) where the call knows them; file, line and object
// are kept apart as well for callers that need them on their own.
#include <QString>

#include <optional>
#include <utility>

namespace gis {

struct Error {
    Error() = default;
    Error(QString text, QString file = {}, int line = -1, QString object = {})
        : text(std::move(text)), file(std::move(file)), line(line), object(std::move(object)) {}

    QString text;   // Polish, as shown
    QString file;   // native separators; empty: not about one file
    int line = -1;  // 1-based; -1: not known
    QString object; // a layer, record or entry name; empty: none

    // The message shown to the user (and written to stderr by trakvis-cli).
    QString message() const { return text; }
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : mValue(std::move(value)) {}
    Result(Error error) : mError(std::move(error)) {}
    // Done in part; an error with an empty text counts as none.
    Result(T value, Error error) : mValue(std::move(value)) {
        if (!error.text.isEmpty()) mError = std::move(error);
    }

    bool hasValue() const { return mValue.has_value(); }
    bool hasError() const { return mError.has_value(); }
    // A value and nothing to report.
    bool ok() const { return hasValue() && !hasError(); }

    T& value() { return *mValue; }
    const T& value() const { return *mValue; }
    // Moves the value out; T{} when there is none.
    T take() { return mValue ? std::move(*mValue) : T{}; }

    // Empty Error when there is none.
    const Error& error() const { return mError ? *mError : empty(); }
    QString message() const { return mError ? mError->message() : QString(); }

private:
    static const Error& empty() {
        static const Error none;
        return none;
    }
    std::optional<T> mValue;
    std::optional<Error> mError;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) {
        if (!error.text.isEmpty()) mError = std::move(error);
    }

    bool ok() const { return !mError.has_value(); }
    explicit operator bool() const { return ok(); }
    bool hasError() const { return mError.has_value(); }
    const Error& error() const { return mError ? *mError : empty(); }
    QString message() const { return mError ? mError->message() : QString(); }

private:
    static const Error& empty() {
        static const Error none;
        return none;
    }
    std::optional<Error> mError;
};

} // namespace gis
