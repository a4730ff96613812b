/*
 * Runs the settings and the choice of program directories against real files in temporary trees,
 * comparing what the getters return with the text on disk. Given only a file path, AppSettings
 * takes that file's directory as the program's directory; a second argument replaces it. Each test
 * builds its own tree, and the last one also sets two XDG variables, which it unsets at its end.
 */
#include "ui/AppSettings.h"
#include "ui/ProgramFiles.h"

#include "common/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace trakvis;

TEST(AppSettings, MissingFileGivesTheTableDefaults) {
    QTemporaryDir dir;
    AppSettings s(dir.filePath("Config.ini"));
    const QString appDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    EXPECT_EQ(s.appDirectory(), appDir);
    EXPECT_EQ(s.dirOpen(), appDir);
    EXPECT_EQ(s.dirPath(), appDir);
    EXPECT_EQ(s.dirColCount(), 1);
    EXPECT_EQ(s.fileColCount(), 1);
    EXPECT_EQ(s.scalUser(), 0);
    EXPECT_EQ(s.scalData(), 0);
    EXPECT_EQ(s.ukladIndex(), 15);
    EXPECT_EQ(s.bufor(), 20);
    EXPECT_TRUE(s.buforExt());
    EXPECT_FALSE(QFile::exists(s.path())); // reading creates nothing
    EXPECT_EQ(settingsTable().size(), 9u);
    EXPECT_EQ(QString::fromLatin1(settingInfo(Setting::Bufor).section), QStringLiteral("AnalizySel"));
}

TEST(AppSettings, EachWriteChangesOneKeyOnDiskAndLeavesTheOthers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    // Three lines put preservation to the test: a comment, a value that is not a number and a key
    // the program does not know. The bad UkladIndex reads as 15 but stays on disk until it is
    // written.
    testutil::writeFile(path, "; ręcznie\n[App]\nDirPath=/dane/05_Z_GPSa/\nUkladIndex=abc\nObcy=zostaje\n");
    AppSettings s(path);
    EXPECT_EQ(s.dirPath(), QStringLiteral("/dane/05_Z_GPSa/"));
    EXPECT_EQ(s.ukladIndex(), 15); // not a number: the default

    ASSERT_TRUE(s.setDirOpen(QStringLiteral("/home/kontrola/działki")).ok());
    ASSERT_TRUE(s.setBuforExt(false).ok());
    ASSERT_TRUE(s.setBufor(35).ok());
    ASSERT_TRUE(s.setUkladIndex(2).ok());
    // UkladIndex is replaced where it stands. DirOpen is new, so it goes to the end of its
    // existing section, while AnalizySel is added after a blank line with its keys in the order
    // they were written. The comment and the foreign key come through unchanged.
    EXPECT_EQ(QString::fromUtf8(testutil::readFile(path)),
              QStringLiteral("; ręcznie\n[App]\nDirPath=/dane/05_Z_GPSa/\nUkladIndex=2\nObcy=zostaje\n"
                             "DirOpen=/home/kontrola/działki\n\n[AnalizySel]\nBuforExt=0\nBufor=35\n"));
    // a second helper on the same file sees every value at once (no copy in memory)
    AppSettings other(path);
    EXPECT_EQ(other.dirOpen(), QStringLiteral("/home/kontrola/działki"));
    EXPECT_FALSE(other.buforExt());
    EXPECT_EQ(other.bufor(), 35);
    // a value changed on disk behind its back is read fresh
    testutil::writeFile(path, "[AnalizySel]\nBuforExt=1\nBufor=$10\n");
    EXPECT_TRUE(s.buforExt());
    // A leading $ marks a hexadecimal number, so $10 is read as 1 * 16 + 0 = 16.
    EXPECT_EQ(s.bufor(), 16);

    // the interface the merge dialog's logic uses
    SettingsAccess& access = s;
    // The file was just rewritten without an App section, so this write has to add both section
    // and key. The typed getter then finds the value under the same names.
    access.writeInt(QStringLiteral("App"), QStringLiteral("DirColCount"), 4);
    EXPECT_EQ(s.dirColCount(), 4);
    EXPECT_EQ(access.readString("App", "Missing", "d"), QStringLiteral("d"));
}

TEST(AppSettings, AWriteTheSystemRefusesIsReported) {
    QTemporaryDir dir;
    // The parent directories do not exist and the write does not create them, which makes it fail
    // for any user, root included.
    AppSettings s(dir.filePath("no/such/dir/Config.ini"));
    const gis::Result<void> written = s.setBufor(5);
    EXPECT_FALSE(written.ok());
    EXPECT_TRUE(written.message().contains(dir.filePath("no/such/dir/Config.ini")))
        << written.message().toStdString();
    // The refused 5 is not kept in memory: the getter goes back to the file, finds none and gives
    // the default.
    EXPECT_EQ(s.bufor(), 20);
}

TEST(ProgramFiles, BesideTheProgramWhenWritableElseInTheUsersDirectories) {
    QTemporaryDir program, home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const QString own = QDir::toNativeSeparators(program.path()) + QDir::separator();

    const ProgramFileDirs beside = programFileDirs(program.path());
    EXPECT_EQ(beside.settings, own);
    EXPECT_EQ(beside.log, own);

    // an installed program: its directory belongs to the system
    QStringList asked;
    // The second argument replaces the real check for write permission. Answering false forces the
    // user's directories even though the temporary one is writable, and the recorded list shows
    // that the check was made once, for the program's directory.
    const ProgramFileDirs user = programFileDirs(program.path(), [&](const QString& d) {
        asked << d;
        return false;
    });
    EXPECT_EQ(asked, QStringList{own});
    const QString app = QCoreApplication::applicationName();
    EXPECT_EQ(user.settings, QDir::toNativeSeparators(home.filePath("config/" + app)) + QDir::separator());
    EXPECT_EQ(user.log, QDir::toNativeSeparators(home.filePath("data/" + app)) + QDir::separator());
    // The call itself creates the directories it returns. Without that, the setBufor below would
    // fail as it does for a missing parent directory.
    EXPECT_TRUE(QFileInfo(user.settings).isDir());
    EXPECT_TRUE(QFileInfo(user.log).isDir());
    // the settings work there, with AppDir still the program's directory
    AppSettings s(user.settings + "Config.ini", program.path());
    // No DirOpen is stored yet, so the default comes from the program path given as second
    // argument, not from the place of Config.ini.
    EXPECT_EQ(s.dirOpen(), own);
    ASSERT_TRUE(s.setBufor(35).ok());
    EXPECT_EQ(AppSettings(user.settings + "Config.ini").bufor(), 35);
    EXPECT_FALSE(QFileInfo::exists(program.filePath("Config.ini")));

    // the file system's own answer for a directory without write permission
    // (root may write anywhere: then there is nothing to see)
    const QString locked = program.filePath("ro");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther);
    if (!QFile(locked + "/probe").open(QIODevice::WriteOnly)) {
        EXPECT_FALSE(isWritableDirectory(locked));
        EXPECT_EQ(programFileDirs(locked).settings, user.settings);
    }
    EXPECT_TRUE(isWritableDirectory(program.path()));
    EXPECT_FALSE(isWritableDirectory(program.filePath("missing")));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}
