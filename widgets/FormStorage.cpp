#include "FormStorage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <climits>
#include <cmath>

namespace {

constexpr int kNormal = 0;
constexpr int kMinimized = 1;
constexpr int kMaximized = 2;
// A restored window keeps at least this much of itself on some screen.
constexpr int kMinVisible = 48;

bool readInt(QSettings &s, const QString &key, int &out)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return false;
    bool ok = false;
    const int i = v.toString().toInt(&ok);
    if (ok)
        out = i;
    return ok;
}

bool onSomeScreen(const QRect &r)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(r);
        if (visible.width() >= kMinVisible && visible.height() >= kMinVisible)
            return true;
    }
    return false;
}

// A stored value converted to the type of the property's current value, or invalid.
QVariant converted(const QVariant &stored, const QVariant &current)
{
    if (!stored.isValid())
        return {};
    const QMetaType type = current.metaType();
    if (type.id() == QMetaType::Int || type.id() == QMetaType::LongLong) {
        bool ok = false;
        const qlonglong v = stored.toString().toLongLong(&ok);
        // A number beyond an int is no value of an int property.
        if (type.id() == QMetaType::Int && (v < INT_MIN || v > INT_MAX))
            return {};
        return ok ? QVariant(v) : QVariant();
    }
    if (type.id() == QMetaType::Double) {
        bool ok = false;
        const double v = stored.toString().toDouble(&ok);
        // "nan" and "inf" read as numbers, but no stored setting holds them.
        return ok && std::isfinite(v) ? QVariant(v) : QVariant();
    }
    if (type.id() == QMetaType::Bool) {
        const QString t = stored.toString();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
        return {};
    }
    if (type.id() == QMetaType::QString)
        return stored.toString();
    return {};
}

} // namespace

FormStorage::FormStorage(QWidget *window, const QString &section)
    : QObject(window), m_window(window), m_section(section)
{
}

void FormStorage::addStoredProperty(const QString &name, std::function<QVariant()> get,
                                    std::function<void(const QVariant &)> set)
{
    m_properties.append(Property{name, std::move(get), std::move(set)});
}

std::unique_ptr<QSettings> FormStorage::openSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Zelvano"), QStringLiteral("Motivo"));
}

void FormStorage::restore()
{
    const auto settings = openSettings();
    if (settings->status() != QSettings::NoError)
        return; // a damaged file: the defaults stand
    settings->beginGroup(m_section);
    restorePlacement(*settings);
    for (const Property &p : m_properties) {
        const QVariant v = converted(settings->value(p.name), p.get());
        if (v.isValid())
            p.set(v);
    }
    settings->endGroup();
}

void FormStorage::restorePlacement(QSettings &s)
{
    int left = 0, top = 0, width = 0, height = 0, state = kNormal;
    if (readInt(s, QStringLiteral("Left"), left) && readInt(s, QStringLiteral("Top"), top) &&
        readInt(s, QStringLiteral("Width"), width) &&
        readInt(s, QStringLiteral("Height"), height)) {
        // A size below the window's minimum, stored before the window needed that much,
        // grows to it in place; one too small to be any window's is damage.
        const QRect r(QPoint(left, top), QSize(width, height).expandedTo(m_window->minimumSize()));
        if (width >= kMinVisible && height >= kMinVisible && r.width() <= 32767 &&
            r.height() <= 32767 && onSomeScreen(r))
            m_window->setGeometry(r);
    }
    if (readInt(s, QStringLiteral("WindowState"), state)) {
        // A window that was closed minimised comes back normal: a program that starts
        // where nobody sees it looks as if it had not started.
        if (state == kMaximized)
            m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
        else if (state == kNormal || state == kMinimized)
            m_window->setWindowState(m_window->windowState() &
                                     ~(Qt::WindowMaximized | Qt::WindowMinimized));
    }
}

void FormStorage::save()
{
    const auto settings = openSettings();
    if (settings->status() != QSettings::NoError)
        settings->clear(); // replace a damaged file rather than keep failing on it
    settings->beginGroup(m_section);
    const Qt::WindowStates st = m_window->windowState();
    const int state = st & Qt::WindowMinimized   ? kMinimized
                      : st & Qt::WindowMaximized ? kMaximized
                                                 : kNormal;
    const QRect r = state == kNormal ? m_window->geometry() : m_window->normalGeometry();
    settings->setValue(QStringLiteral("WindowState"), state);
    if (r.isValid()) {
        settings->setValue(QStringLiteral("Left"), r.left());
        settings->setValue(QStringLiteral("Top"), r.top());
        settings->setValue(QStringLiteral("Width"), r.width());
        settings->setValue(QStringLiteral("Height"), r.height());
    }
    for (const Property &p : m_properties)
        settings->setValue(p.name, p.get());
    settings->endGroup();
    settings->sync();
}
