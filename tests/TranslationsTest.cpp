// Qt's own dialogs speak German once the translations are installed.
#include "Translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(Translations, QtsOwnButtonsSpeakGerman)
{
    ASSERT_TRUE(installQtTranslations()) << "Debian's qt6-translations-l10n is missing";
    QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel |
                         QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "Abbrechen");
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().toStdString(), "Öffnen");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().toStdString(), "Speichern");
    // The other tests expect Qt's texts untranslated.
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>())
        QCoreApplication::removeTranslator(t);
}
