#pragma once
// The output directory of a merge run, committed as a whole.
//
// The layers are written into a hidden working directory beside the final
// one (".___Trans_<time>.tmp", which is never listed as a performer), with no
// sync per file. commit() syncs the file system once and renames the working
// directory to "___Trans_<time>" (or the first free "_2", "_3", …), so a run
// killed midway leaves only its working directory and never a partial set
// under a "___Trans_" name. Working directories of killed runs (their lock
// file is stale) are removed by the next run in the same source directory.
#include "gis/Result.h"

#include <QDateTime>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <memory>
#include <mutex>

namespace gis {
class WriteBehind;
}

namespace trakvis {

class MergeOutput {
public:
    MergeOutput();
    ~MergeOutput(); // an uncommitted working directory is removed
    MergeOutput(const MergeOutput&) = delete;
    MergeOutput& operator=(const MergeOutput&) = delete;

    // Removes leftovers of killed runs, then makes the working directory.
    // On failure an error (Polish) names the directory.
    gis::Result<void> begin(const QString& sourceDir, const QDateTime& time);
    // Where the layers are written, with a trailing separator.
    QString workDir() const { return mWork; }
    // The name the directory is meant to get, with a trailing separator.
    QString plannedDir() const { return mPlanned; }
    // Starts the write-out of what is written into the working directory, on
    // a thread of the run's own, so that the one sync at the end finds little
    // left to do (see gis::WriteBehind); valid from begin() to commit().
    gis::WriteBehind* writeBehind() const { return mWriteBehind.get(); }
    // Claims a layer's file name (the .shp path; its companions share the
    // name) in the working directory; false when it was claimed before. The
    // directory is made empty by begin() and only this run writes in it, so
    // an unclaimed name has no file there: no look at the disk is needed.
    // May be called from several threads.
    bool claim(const QString& shpPath);
    // Syncs once and renames into place; returns the final directory with a
    // trailing separator (plannedDir() unless that name was taken meanwhile),
    // or an error naming the working directory the layers stayed in.
    gis::Result<QString> commit();

    // Replaces the sync of the working directory (returns 0 or an errno);
    // nullptr restores the real one.
    static void setSyncForTesting(int (*sync)(const QString& dir));

    // Removes working directories of runs that were killed in `sourceDir`.
    static void removeLeftovers(const QString& sourceDir);

private:
    void stopWriteOut();
    std::unique_ptr<gis::WriteBehind> mWriteBehind;
    QString mSource, mPrefix, mWork, mPlanned;
    std::unique_ptr<QLockFile> mLock;
    std::mutex mClaimsLock;
    QSet<QString> mClaims;
    bool mCommitted = false;
};

} // namespace trakvis
