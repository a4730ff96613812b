/*
 * Decodes lookup keys as Latin-1 and builds a font that tries its families in order, at a size
 * that may be fractional.
 */
#include "gisui/UiText.h"

#include "gis/GisTexts.h"

namespace gis {

QString uiText(const GisTexts* texts, const char* key) {
    const QString k = QString::fromLatin1(key);
    return texts ? texts->text(k) : GisTexts::builtins().text(k);
}

QFont sansFont(qreal pointSize) {
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    f.setPointSizeF(pointSize);
    return f;
}

} // namespace gis
