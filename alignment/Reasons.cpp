/*
 * Builds the German sentences that say why two pictures cannot be aligned or measured. The
 * functions keep no state, and most only fill values into a fixed text. The exception is unusable,
 * which tests the pictures itself and answers with the text of noPictures or tooSmall.
 */
#include "Reasons.h"

namespace Reasons {

QString modelName(ControlPoints::Model model)
{
    switch (model) {
    case ControlPoints::Model::Rotation:
        return QStringLiteral("Mit Rotation");
    case ControlPoints::Model::Compression:
        return QStringLiteral("Ohne Rotation, mit Stauchung Y");
    case ControlPoints::Model::RotationCompression:
        return QStringLiteral("Rotation und Stauchung Y");
    }
    // Reached only by a value without a case above; wrongModel would then show empty quotation
    // marks.
    return {};
}

QString noPictures()
{
    return QStringLiteral("Dafür müssen beide Bilder geladen sein.");
}

QString tooSmall(int picture, int width, int height)
{
    return QStringLiteral("Bild %1 ist mit %2 × %3 Pixeln zu klein zum Ausrichten; es braucht "
                          "mindestens %4 Pixel auf jeder Seite.")
        .arg(picture)
        .arg(width)
        .arg(height)
        .arg(kSmallestSide);
}

std::optional<QString> unusable(const Picture &picture1, const Picture &picture2)
{
    // Tested before the sizes, so a missing picture is reported as missing, not as too small.
    if (picture1.isNull() || picture2.isNull())
        return noPictures();
    // Picture 1 goes first: if both are too small, only picture 1 is named.
    for (int i = 0; i < 2; ++i) {
        const Picture &p = i == 0 ? picture1 : picture2;
        // One short side is enough to refuse; a side of exactly kSmallestSide passes, matching
        // "mindestens" in the text.
        if (p.width() < kSmallestSide || p.height() < kSmallestSide)
            return tooSmall(i + 1, p.width(), p.height());
    }
    return std::nullopt;
}

QString tooLittleOverlap()
{
    return QStringLiteral("Die Bilder überlappen sich zu wenig.");
}

QString tooLittleStructure()
{
    return QStringLiteral("Die Bilder haben zu wenig Struktur: Wo sie sich überlappen, sind "
                          "sie zu gleichmäßig.");
}

QString tooFarApart(const QString &howFar)
{
    // No space stands before %1 because the inserted part brings its own: "300 px" gives "messen
    // (300 px).", an empty howFar gives "messen.".
    return QStringLiteral("Bild 2 liegt zu weit neben Bild 1, um den Versatz zu messen%1. Bitte "
                          "erst grob ausrichten, zum Beispiel mit „Passpunkte“ und „Automatisch "
                          "suchen“.")
        .arg(howFar.isEmpty() ? QString() : QStringLiteral(" (") + howFar + QLatin1Char(')'));
}

QString differentViewpoints()
{
    return QStringLiteral("Die Bilder zeigen die Szene aus verschiedenen Blickwinkeln oder mit "
                          "bewegten Teilen: Keine Überlagerung passt überall.");
}

QString differentScenes()
{
    return QStringLiteral("Keine übereinstimmenden Punkte gefunden: Die Bilder zeigen wohl "
                          "nicht dieselbe Szene.");
}

QString wrongModel(ControlPoints::Model chosen, double chosenMean, ControlPoints::Model fitting,
                   double fittingMean)
{
    // The four texts go in through one arg call, so a percent sign inside one is not taken for a
    // placeholder.
    return QStringLiteral("Das Modell „%1“ passt nicht: Es lässt die Paare im Mittel %2 px "
                          "daneben, „%3“ nur %4 px.")
        .arg(modelName(chosen), ControlPoints::decimalText(chosenMean), modelName(fitting),
             ControlPoints::decimalText(fittingMean));
}

QString outOfMemory()
{
    return QStringLiteral("Dafür reicht der Speicher nicht.");
}

QString internalError()
{
    return QStringLiteral("Das Ausrichten ist an einem inneren Fehler gescheitert.");
}

} // namespace Reasons
