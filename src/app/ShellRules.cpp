/*
 * Holds stateless helpers that turn the main window's input and coordinates into plain values.
 */
#include "app/ShellRules.h"

#include <QLocale>

namespace trakvis::app {

bool scaleBoxAcceptsKey(const QString& text) {
    if (text.size() != 1) return text.isEmpty(); // keys that type nothing (arrows, Delete) stay
    const QChar c = text.front();
    return (c >= u'0' && c <= u'9') || c == u'\b' || c == u'\r' || c == u'\n' || c == QChar(0x7f);
}

std::optional<qint64> parseScaleDenominator(const QString& text) {
    QString t = text;
    t.remove(u' ');
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // "25 000" gives 25000; empty text, letters, zero, negatives and numbers too large for 64 bits
    // give none.
    if (!ok || n <= 0) return std::nullopt;
    return n;
}

QString scaleBoxText(const QString& viewerScaleText) {
    return viewerScaleText.mid(2);
}

QString coordinateText(gis::Point p) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("X: %1  Y: %2").arg(loc.toString(p.x, 'f', 2), loc.toString(p.y, 'f', 2));
}

EdgeScroll edgeScroll(QPoint pos, QSize client, int wheelDelta, int margin) {
    EdgeScroll s;
    // The margin is exclusive: with height 600 and margin 40, y 39 and 561 scroll but 40 and 560
    // do not. In a corner both axes scroll.
    if (pos.y() < margin || pos.y() > client.height() - margin) s.dy = wheelDelta > 0 ? -1 : 1;
    if (pos.x() < margin || pos.x() > client.width() - margin) s.dx = wheelDelta > 0 ? -1 : 1;
    return s;
}

} // namespace trakvis::app
