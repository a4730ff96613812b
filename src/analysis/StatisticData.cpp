/*
 * Tallies GPS objects by performer and date, giving counts, line lengths and working-day spans. An
 * object's performer and date texts pick a day record, created on first use, and its time stamp
 * then widens that day's span. Objects come either straight into the run or through separately
 * counted parts that are merged in later. Totals are not kept up to date on the way, so
 * ComputeTotals has to run after the last object or part.
 */
#include "analysis/StatisticData.h"

#include "analysis/AnalysisError.h"

#include <QTime>

namespace trakvis {

namespace {

int digit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : -1;
}

QString timeErrorText(const gis::Shape& shape, const QString& stamp) {
    return QStringLiteral("Warstwa „%1”, obiekt %2: wartość pola TIME „%3” nie zawiera poprawnego czasu.")
        .arg(shape.layer()->name())
        .arg(shape.uid())
        .arg(stamp);
}

} // namespace

// Leaves days untouched when it returns false. A stamp shorter than 12 characters yields an empty
// text and fails. For 2009-05-22T07:31:02Z the slice is 07:31:02, so 27062 / 86400 gives about
// 0.3132.
bool StatisticTimeOfDay(const QString& stamp, double& days) {
    const QString t = stamp.mid(11, 8);
    // The usual "hh:mm:ss" without the cost of a general parser.
    if (t.size() == 8 && t[2] == QLatin1Char(':') && t[5] == QLatin1Char(':')) {
        const int d[6] = {digit(t[0]), digit(t[1]), digit(t[3]), digit(t[4]), digit(t[6]), digit(t[7])};
        if (d[0] >= 0 && d[1] >= 0 && d[2] >= 0 && d[3] >= 0 && d[4] >= 0 && d[5] >= 0) {
            const int h = d[0] * 10 + d[1], m = d[2] * 10 + d[3], s = d[4] * 10 + d[5];
            if (h < 24 && m < 60 && s < 60) {
                days = (h * 3600 + m * 60 + s) / 86400.0;
                return true;
            }
            // All digits but out of range, such as 24:00:00: rejected here without trying the
            // parser below.
            return false;
        }
    }
    // The locale's time-of-day conversion also takes "h:mm:ss" and "h:mm".
    const QString trimmed = t.trimmed();
    // The whole text must match a format, so "7:31" fails the first and passes the second.
    for (const char* format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid()) {
            days = time.msecsSinceStartOfDay() / 86400000.0;
            return true;
        }
    }
    return false;
}

TStatisticFields TStatisticFields::Of(const gis::VectorLayer& layer) {
    TStatisticFields f;
    f.User = layer.findField(QStringLiteral("TLV_USER"));
    f.Data = layer.findField(QStringLiteral("TLV_DATA"));
    f.Time = layer.findField(QStringLiteral("TIME"));
    return f;
}

void TStatisticData::AddShape(const gis::Shape& shape) {
    AddShape(shape, TStatisticFields::Of(*shape.layer()));
}

void TStatisticData::AddShape(const gis::Shape& shape, const TStatisticFields& fields) {
    addShape(shape, fields, fields.Data >= 0 ? gis::toText(shape.value(fields.Data)) : QString());
}

// An unreadable stamp throws before any count or time changes, though the day's entry exists by
// then. An empty stamp is accepted: the object is counted but leaves the span alone.
TDane& TStatisticData::addShape(const gis::Shape& shape, const TStatisticFields& fields,
                                const QString& dateKey) {
    TDane& d = Dates.Add(dateKey);
    if (fields.Time >= 0) {
        const QString stamp = gis::toText(shape.value(fields.Time));
        if (!stamp.isEmpty()) {
            double t = 0;
            if (!StatisticTimeOfDay(stamp, t)) throw AnalysisError(timeErrorText(shape, stamp));
            if (t < d.FirstTime) d.FirstTime = t;
            if (t > d.LastTime) d.LastTime = t;
            ++d.TimedCount;
        }
    }
    switch (shape.type()) {
    case gis::ShapeType::Point:
        ++d.PointCount;
        break;
    case gis::ShapeType::Line:
        ++d.LineCount;
        d.LineLength += shape.length();
        break;
    // Other shape types still count towards the time span, but not as points or lines.
    default:
        break;
    }
    return d;
}

void TStatisticData::ComputeTotals() {
    Totals.ClearSums();
    for (const auto& e : Dates) {
        TDane& d = *e.Value;
        // A day without any time stamp has no span (not -23:59:59).
        d.WorkTime = d.HasTime() ? d.LastTime - d.FirstTime : 0.0;
        // Spans are summed day by day, so nights are left out: two days of 08:00 to 16:00 give 16
        // hours.
        Totals.AddSums(d);
    }
}

QString TStatisticUser::dateKey(const gis::Value& v) {
    if (v.isDate()) {
        // Dates repeat over millions of points; format each once.
        if (v.date() != mLastDate || mLastDateText.isNull()) {
            mLastDate = v.date();
            mLastDateText = gis::toText(v);
        }
        return mLastDateText;
    }
    return gis::toText(v);
}

TDane& TStatisticUser::AddShape(const gis::Shape& shape) {
    const gis::VectorLayer* layer = shape.layer();
    // Field positions are looked up again when the layer or its field count changes. Objects of a
    // layer without TLV_USER gather under an empty key.
    if (layer != mFieldsLayer || layer->fieldCount() != mFieldsLayerFieldCount) {
        mFields = TStatisticFields::Of(*layer);
        mFieldsLayer = layer;
        mFieldsLayerFieldCount = layer->fieldCount();
    }
    const QString user = mFields.User >= 0 ? gis::toText(shape.value(mFields.User)) : QString();
    TStatisticData& performer = Performers.Add(user);
    return performer.addShape(shape, mFields,
                              mFields.Data >= 0 ? dateKey(shape.value(mFields.Data)) : QString());
}

// Parts must be added in object order, since floating-point sums and the kept key spelling depend
// on it. A day without stamps still holds its starting extremes, which change nothing here.
void TStatisticUser::AddPart(const TStatisticPart& part) {
    for (const auto& pe : part.mStats.Performers) {
        TStatisticData& performer = Performers.Add(pe.Key);
        for (const auto& de : pe.Value->Dates) {
            const TDane& from = *de.Value;
            TDane& d = performer.Dates.Add(de.Key);
            // the same comparisons as object by object: the extremes do not
            // depend on the order
            if (from.FirstTime < d.FirstTime) d.FirstTime = from.FirstTime;
            if (from.LastTime > d.LastTime) d.LastTime = from.LastTime;
            d.TimedCount += from.TimedCount;
            d.PointCount += from.PointCount;
            d.LineCount += from.LineCount;
            // Lengths are found by the record's address, so the part's own LineLength sum is not
            // used.
            if (auto it = part.mLineLengths.find(&from); it != part.mLineLengths.end())
                for (double length : it->second)
                    d.LineLength += length;
        }
    }
}

void TStatisticPart::AddShape(const gis::Shape& shape) {
    TDane& d = mStats.AddShape(shape);
    // The address is a lasting key because the list owns each record through a pointer, and later
    // insertions move only the pointers.
    if (shape.type() == gis::ShapeType::Line) mLineLengths[&d].push_back(shape.length());
}

void TStatisticUser::ComputeTotals() {
    Totals.ClearSums();
    for (const auto& e : Performers) {
        TStatisticData& p = *e.Value;
        p.ComputeTotals();
        Totals.AddSums(p.Totals);
    }
}

} // namespace trakvis
