/*
 * Each listed variable is saved before it is overwritten and put back when the object dies, so the
 * object must outlive all code that reads the environment. Only paths are formed: no subdirectory
 * is created.
 */
#pragma once
// Points every XDG directory (and HOME) into a temporary tree for one test,
// restoring the environment afterwards.
#include <QByteArray>
#include <QTemporaryDir>
#include <map>
#include <optional>

class XdgSandbox {
public:
    XdgSandbox() {
        for (const char* v : kVars) {
            // qgetenv gives an empty array for both an unset and an empty variable. The optional
            // keeps them apart, so the destructor unsets the one and rewrites the other.
            mSaved[v] = qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt;
        }
        qputenv("HOME", mDir.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", mDir.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", mDir.filePath("etc-xdg").toUtf8());
        qputenv("XDG_DATA_HOME", mDir.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", mDir.filePath("usr-share").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    ~XdgSandbox() {
        for (const auto& [k, v] : mSaved) {
            if (v)
                qputenv(k, *v);
            else
                qunsetenv(k);
        }
    }
    QString path(const QString& rel) const { return mDir.filePath(rel); }

private:
    static constexpr const char* kVars[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                            "XDG_DATA_HOME", "XDG_DATA_DIRS",   "XDG_CURRENT_DESKTOP"};
    QTemporaryDir mDir;
    std::map<const char*, std::optional<QByteArray>> mSaved;
};
