// Open dialog filters: the image library gives them as description and pattern pairs
// separated by vertical bars ("JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|..."); Qt's file dialogs
// take "JPEG (*.jpg *.jpeg);;...".
#pragma once

#include <QString>

namespace FileFilter {
QString toQtFilter(const QString &barSeparated);
}
