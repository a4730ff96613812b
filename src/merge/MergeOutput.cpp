#include "merge/MergeOutput.h"

#include "merge/DumpListing.h"

#include "gis/WriteBehind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace trakvis {

namespace {

const QString kWorkSuffix = QStringLiteral(".tmp");
const QString kLockSuffix = QStringLiteral(".lock");

QString stripSeparator(QString d) {
    while (d.size() > 1 && (d.endsWith(QLatin1Char('/')) || d.endsWith(QDir::separator())))
        d.chop(1);
    return d;
}

// 0, or the errno of the first call that failed
int syncPath(const QString& path, bool wholeFileSystem) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int rc = 0;
#ifdef __linux__
    if (wholeFileSystem)
        rc = ::syncfs(fd); // every file of the directory at once, instead of one fdatasync each
    else
        rc = ::fsync(fd);
#else
    if (wholeFileSystem) ::sync();
    rc = ::fsync(fd);
#endif
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

int syncWorkDirectory(const QString& dir) {
    return syncPath(dir, true);
}

int (*workDirectorySync)(const QString&) = syncWorkDirectory;

// Renames a directory onto a name that must not exist yet.
bool renameNoReplace(const QString& from, const QString& to, bool* taken) {
    *taken = false;
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        *taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false; // a file system without the flag falls through
#endif
    if (QFileInfo::exists(to)) {
        *taken = true;
        return false;
    }
    return std::rename(f.constData(), t.constData()) == 0;
}

} // namespace

void MergeOutput::removeLeftovers(const QString& sourceDir) {
    const QDir dir(WithTrailingSeparator(sourceDir));
    const QStringList names =
        dir.entryList({QLatin1Char('.') + kTransPrefix + QLatin1Char('*') + kWorkSuffix},
                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        const QString work = dir.filePath(n);
        // a run killed midway leaves its lock file behind, stale; a lock held
        // by a live run stays, and a directory without one is not ours to remove
        if (!QFileInfo::exists(work + kLockSuffix)) continue;
        QLockFile lock(work + kLockSuffix);
        if (!lock.tryLock(0)) continue;
        QDir(work).removeRecursively();
        lock.unlock();
    }
}

gis::Result<void> MergeOutput::begin(const QString& sourceDir, const QDateTime& time) {
    mSource = WithTrailingSeparator(sourceDir);
    const QString stamp = kTransPrefix + time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    mPrefix = mSource + stamp;
    auto fail = [&]() -> gis::Result<void> {
        mLock.reset();
        const QString dir = QDir::toNativeSeparators(mPrefix);
        return gis::Error{QStringLiteral("Nie można utworzyć katalogu wynikowego %1").arg(dir), dir};
    };
    if (!QFileInfo(mSource).isDir()) return fail();
    removeLeftovers(mSource);
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? stamp : stamp + QStringLiteral("_%1").arg(n);
        if (QFileInfo::exists(mSource + name)) continue;
        const QString work = mSource + QLatin1Char('.') + name + kWorkSuffix;
        auto lock = std::make_unique<QLockFile>(work + kLockSuffix);
        if (!lock->tryLock(0)) {
            if (lock->error() != QLockFile::LockFailedError) return fail(); // the source is not writable
            continue;                                                       // another run is writing there
        }
        if (QFileInfo::exists(work) && !QDir(work).removeRecursively()) continue;
        if (!QDir().mkdir(work)) return fail();
        mLock = std::move(lock);
        mWriteBehind = std::make_unique<gis::WriteBehind>(); // before any worker writes
        mWork = work + QDir::separator();
        mPlanned = mSource + name + QDir::separator();
        return {};
    }
    return fail();
}

MergeOutput::MergeOutput() = default;

bool MergeOutput::claim(const QString& shpPath) {
    const std::lock_guard lock(mClaimsLock);
    if (mClaims.contains(shpPath)) return false;
    mClaims.insert(shpPath);
    return true;
}

void MergeOutput::setSyncForTesting(int (*sync)(const QString& dir)) {
    workDirectorySync = sync ? sync : syncWorkDirectory;
}

void MergeOutput::stopWriteOut() {
    mWriteBehind.reset(); // joins the thread
}

gis::Result<QString> MergeOutput::commit() {
    stopWriteOut();
    const QString work = stripSeparator(mWork);
    auto keepUnderWorkingName = [&] {
        // the layers stay where they were written, under the working name
        mCommitted = true;
        if (mLock) {
            mLock->unlock();
            mLock.reset();
        }
    };
    // what the disk could not take must not be put in place as a whole set
    if (const int err = workDirectorySync(work); err != 0) {
        keepUnderWorkingName();
        return gis::Error{QStringLiteral("Nie można zapisać na dysku katalogu wynikowego %1 (%2); warstwy "
                                         "pozostały w %3")
                              .arg(QDir::toNativeSeparators(stripSeparator(mPlanned)),
                                   QString::fromLocal8Bit(std::strerror(err)),
                                   QDir::toNativeSeparators(work)),
                          QDir::toNativeSeparators(work)};
    }
    QString target = stripSeparator(mPlanned);
    for (int n = 1; n < 10000; ++n) {
        bool taken = false;
        if (renameNoReplace(work, target, &taken)) {
            syncPath(stripSeparator(mSource), false); // the new name itself is durable
            mCommitted = true;
            mLock.reset(); // unlocks and removes the lock file
            return QString(target + QDir::separator());
        }
        if (!taken) break;
        target = mPrefix + QStringLiteral("_%1").arg(n + 1);
    }
    keepUnderWorkingName();
    return gis::Error{
        QStringLiteral("Nie można nadać katalogowi wynikowemu nazwy %1; warstwy pozostały w %2")
            .arg(QDir::toNativeSeparators(stripSeparator(mPlanned)), QDir::toNativeSeparators(work)),
        QDir::toNativeSeparators(work)};
}

MergeOutput::~MergeOutput() {
    stopWriteOut();
    if (!mCommitted && !mWork.isEmpty()) QDir(stripSeparator(mWork)).removeRecursively();
}

} // namespace trakvis
