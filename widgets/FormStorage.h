// Keeps a window's placement (state, position and size) and a list of stored properties
// in the user's settings file (INI, in the user's config folder), one section a window
// class. `restore` runs at every showing of the window, before its own show handler;
// `save` when the window closes. Whatever in the file is damaged, foreign or of the
// wrong type is ignored value by value; a placement on no existing screen is dropped. A
// stored size below the window's minimum size comes back grown to that minimum.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;
class QWidget;

class FormStorage : public QObject {
    Q_OBJECT
public:
    FormStorage(QWidget *window, const QString &section);

    // A stored property, restored through its setter (so change handlers run), in the
    // order added. The getter's value type is the type that is read back.
    void addStoredProperty(const QString &name, std::function<QVariant()> get,
                           std::function<void(const QVariant &)> set);

    void restore();
    void save();

    // The settings file of the program.
    static std::unique_ptr<QSettings> openSettings();

private:
    void restorePlacement(QSettings &settings);

    struct Property {
        QString name;
        std::function<QVariant()> get;
        std::function<void(const QVariant &)> set;
    };
    QWidget *m_window;
    QString m_section;
    QList<Property> m_properties;
};
