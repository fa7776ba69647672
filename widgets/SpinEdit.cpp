/*
 * The text of the line edit is the only store of the value: value() reads it through the rules and
 * setValue() writes it back through them. Buttons, arrow keys and loss of focus all take this
 * round trip, and the line edit's textChanged is passed on as changed. An event filter on the line
 * edit catches keys and focus loss before the field handles them. The tooltip is rebuilt whenever
 * the range, the step or the locale changes.
 */
#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <climits>
#include <cmath>

namespace {
constexpr int kButtonWidth = 15;
}

SpinEdit::SpinEdit(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_up(new QToolButton(this)),
      m_down(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    // The buttons stay out of the tab order, and a held button keeps stepping.
    for (QToolButton *b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setIconSize(QSize(7, 5));
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);

    connect(m_edit, &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(m_up, &QToolButton::clicked, this, &SpinEdit::stepUp);
    connect(m_down, &QToolButton::clicked, this, &SpinEdit::stepDown);
    m_edit->setText(QStringLiteral("0"));
}

void SpinEdit::setValueType(SpinValue::Type type)
{
    m_rules.type = type;
}

void SpinEdit::setDecimals(int decimals, int leastDecimals)
{
    m_rules.decimals = decimals;
    m_rules.leastDecimals = leastDecimals;
}

void SpinEdit::setRange(Extended minValue, Extended maxValue)
{
    // The text shown is not limited anew here; that happens at the next setValue() or
    // finishEditing().
    m_rules.minValue = minValue;
    m_rules.maxValue = maxValue;
    updateHelp();
}

void SpinEdit::setIncrement(Extended step)
{
    m_increment = step;
    updateHelp();
}

void SpinEdit::setHelp(const QString &what, const QString &note)
{
    m_what = what;
    m_note = note;
    updateHelp();
}

void SpinEdit::updateHelp()
{
    // Without a phrase from setHelp there is no text to build on, and a tooltip set otherwise
    // stays.
    if (m_what.isEmpty())
        return;
    QLocale l = numberLocale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto number = [&l](Extended v) { return l.toString(double(v), 'g', 15); };
    QString help = m_what;
    // With "Zoom in Prozent", a range of 1 to 100, a step of 1 and no note, the tooltip reads
    // "Zoom in Prozent (1 bis 100). Pfeiltasten: um 1 ändern."
    if (m_rules.hasRange())
        help +=
            QStringLiteral(" (%1 bis %2)").arg(number(m_rules.minValue), number(m_rules.maxValue));
    help += QLatin1Char('.');
    if (!m_note.isEmpty())
        help += QLatin1Char(' ') + m_note;
    help += QStringLiteral(" Pfeiltasten: um %1 ändern.").arg(number(m_increment));
    setToolTip(help);
}

QLocale SpinEdit::numberLocale() const
{
    return locale();
}

void SpinEdit::setLocale(const QLocale &l)
{
    QWidget::setLocale(l);
}

Extended SpinEdit::value() const
{
    return m_rules.read(m_edit->text(), numberLocale());
}

void SpinEdit::setValue(Extended v)
{
    setText(m_rules.show(v, numberLocale()));
}

int SpinEdit::asInteger() const
{
    // Rounds to the nearest integer, by default with ties to the even one: 2.5 gives 2, 3.5 gives
    // 4.
    const Extended v = std::nearbyint(value());
    // The negated comparison also catches a value that is not a number, which would be undefined
    // to convert to int.
    if (!(v > INT_MIN))
        return INT_MIN;
    if (!(v < INT_MAX))
        return INT_MAX;
    return int(v);
}

QString SpinEdit::text() const
{
    return m_edit->text();
}

void SpinEdit::setText(const QString &text)
{
    // QLineEdit reports only real changes, so setting the same text raises nothing.
    m_edit->setText(text);
}

void SpinEdit::stepUp()
{
    // Starts from the text as it stands, so a typed number counts without leaving the field first.
    // At the end of the range the text stays the same and changed is not raised.
    setValue(value() + m_increment);
}

void SpinEdit::stepDown()
{
    setValue(value() - m_increment);
}

bool SpinEdit::event(QEvent *event)
{
    // The field and the buttons cover the whole control: each carries its tooltip, so
    // that it shows wherever the pointer rests on the control.
    if (event->type() == QEvent::ToolTipChange) {
        for (QWidget *part : std::initializer_list<QWidget *>{m_edit, m_up, m_down})
            part->setToolTip(toolTip());
    } else if (event->type() == QEvent::LocaleChange) {
        // Only the numbers in the tooltip follow the new locale here; the field's text is not
        // rewritten.
        updateHelp();
    }
    return QWidget::event(event);
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Up) {
                stepUp();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                stepDown();
                return true;
            }
        } else if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Returning true keeps the event from the line edit, which would accept editing keys
            // such as undo; Qt would then deliver them as plain key presses and the window's
            // shortcut would not fire.
            if (m_windowKeys.contains(QKeySequence(key->keyCombination()))) {
                event->ignore(); // not ours: the window's shortcut takes it
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field: the typed value is limited and rewritten.
            finishEditing();
            // Sent after the rewrite, so that listeners read the limited value.
            emit editingFinished();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinEdit::finishEditing()
{
    setValue(value());
}

void SpinEdit::resizeEvent(QResizeEvent *)
{
    const int w = width(), h = height();
    m_edit->setGeometry(0, 0, w - kButtonWidth, h);
    m_up->setGeometry(w - kButtonWidth, 0, kButtonWidth, h / 2);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    m_down->setGeometry(w - kButtonWidth, h / 2, kButtonWidth, h - h / 2);
}
