#pragma once
// Statistics of one analysis run: per performer and date the counts of GPS
// points and lines, the line length and the span of the working day.
//
// Times of day and durations are doubles in days (0.5 = 12:00:00); lengths
// are map units (metres in the projected systems the analysis accepts).
#include "gis/VectorLayer.h"

#include <QCollator>
#include <QHash>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace trakvis {

// One performer on one date; also the shape of every totals record.
struct TDane {
    double FirstTime = 86399.0 / 86400.0; // 23:59:59
    double LastTime = 0;
    double WorkTime = 0; // LastTime - FirstTime; in totals the sum of the entries
    int LineCount = 0;
    int PointCount = 0;
    double LineLength = 0;
    // Objects that carried a time stamp; without one the day has no span and
    // its work time is 0 (FirstTime/LastTime then mean nothing).
    int TimedCount = 0;
    bool HasTime() const { return TimedCount > 0; }
    // Totals rows: the sums of their entries (times are not spans there).
    void ClearSums() {
        WorkTime = 0;
        LineCount = 0;
        PointCount = 0;
        LineLength = 0;
        TimedCount = 0;
    }
    void AddSums(const TDane& o) {
        WorkTime += o.WorkTime;
        LineCount += o.LineCount;
        PointCount += o.PointCount;
        LineLength += o.LineLength;
        TimedCount += o.TimedCount;
    }
};

// One performer's share in one covered object.
struct TDaneW3 {
    double Length = 0; // metres
    double Time = 0;   // days
};

// Text keys compared by the locale's case-insensitive collation, kept sorted,
// each once; the first spelling added is kept. Owns its values.
template <class T> class TKeyedList {
public:
    struct Entry {
        QString Key;
        std::unique_ptr<T> Value;
    };

    TKeyedList() {
        mCollator.setCaseSensitivity(Qt::CaseInsensitive);
        mCollator.setNumericMode(false);
    }
    TKeyedList(const TKeyedList&) = delete;
    TKeyedList& operator=(const TKeyedList&) = delete;

    int Count() const { return int(mEntries.size()); }
    const QString& Key(int i) const { return mEntries[std::size_t(i)].Key; }
    T& At(int i) { return *mEntries[std::size_t(i)].Value; }
    const T& At(int i) const { return *mEntries[std::size_t(i)].Value; }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

    // Position of the key, or -1.
    int IndexOf(const QString& key) const {
        bool found = false;
        const int i = lowerBound(key, found);
        return found ? i : -1;
    }
    T* Find(const QString& key) {
        if (auto it = mExact.constFind(key); it != mExact.constEnd()) return it.value();
        const int i = IndexOf(key);
        if (i < 0) return nullptr;
        T* v = mEntries[std::size_t(i)].Value.get();
        mExact.insert(key, v);
        return v;
    }
    // The entry of the key, added (with a new T) when absent.
    T& Add(const QString& key) {
        if (auto it = mExact.constFind(key); it != mExact.constEnd()) return *it.value();
        bool found = false;
        const int i = lowerBound(key, found);
        if (!found) {
            mEntries.insert(mEntries.begin() + i, Entry{key, std::make_unique<T>()});
        }
        T* v = mEntries[std::size_t(i)].Value.get();
        mExact.insert(key, v);
        return *v;
    }

private:
    int compare(const QString& a, const QString& b) const {
        // Folding first keeps the comparison case-blind on collator back ends
        // that ignore the case-sensitivity setting.
        return mCollator.compare(a.toCaseFolded(), b.toCaseFolded());
    }
    int lowerBound(const QString& key, bool& found) const {
        int lo = 0, hi = Count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (compare(mEntries[std::size_t(mid)].Key, key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        found = lo < Count() && compare(mEntries[std::size_t(lo)].Key, key) == 0;
        return lo;
    }

    std::vector<Entry> mEntries;
    QCollator mCollator;
    // Exact spellings already resolved: keys repeat for millions of points.
    QHash<QString, T*> mExact;
};

// Field positions of TLV_USER, TLV_DATA and TIME in one layer (-1: absent).
struct TStatisticFields {
    int User = -1;
    int Data = -1;
    int Time = -1;
    static TStatisticFields Of(const gis::VectorLayer& layer);
};

// One performer.
class TStatisticData {
public:
    TKeyedList<TDane> Dates;
    TDane Totals;
    int DetailRow = 4;       // next free row of the performer's detail sheet
    double DetailTime = 0;   // days inside covered objects
    double DetailLength = 0; // metres inside covered objects

    // Counts one object under its TLV_DATA date. Throws AnalysisError when its
    // TIME text holds no valid time of day at characters 12..19.
    void AddShape(const gis::Shape& shape);
    void AddShape(const gis::Shape& shape, const TStatisticFields& fields);
    void ComputeTotals();

private:
    friend class TStatisticUser;
    TDane& addShape(const gis::Shape& shape, const TStatisticFields& fields, const QString& dateKey);
};

class TStatisticPart;

// One run.
class TStatisticUser {
public:
    TKeyedList<TStatisticData> Performers;
    TDane Totals;

    // Counts one object of a GPS layer under its TLV_USER performer; see
    // TStatisticData::AddShape for errors. Returns the day it was counted in.
    TDane& AddShape(const gis::Shape& shape);
    // Adds what a part counted, as if its objects were added here one by one
    // after those already counted.
    void AddPart(const TStatisticPart& part);
    void ComputeTotals();

private:
    QString dateKey(const gis::Value& v);
    const gis::VectorLayer* mFieldsLayer = nullptr;
    int mFieldsLayerFieldCount = -1;
    TStatisticFields mFields;
    QDate mLastDate;
    QString mLastDateText;
};

// Time of day (days) of characters 12..19 of an ISO 8601 stamp such as
// 2009-05-22T07:31:02Z; false when they are not a time of day.
bool StatisticTimeOfDay(const QString& stamp, double& days);

// The statistics of some objects (a layer's) counted on their own, on any
// thread, to be added to the run's in order. Counts and time spans do not
// depend on the order; line lengths are kept one by one, so that their sums
// come out as when the objects are added one by one.
class TStatisticPart {
public:
    void AddShape(const gis::Shape& shape);

private:
    friend class TStatisticUser;
    TStatisticUser mStats;
    std::unordered_map<const TDane*, std::vector<double>> mLineLengths;
};

} // namespace trakvis
