// A spin edit: a right-aligned text field with up and down buttons, holding its value as
// text. Every change of the text, typed or set, raises `changed` at once. A typed value
// is used as it stands while the field has the focus; leaving the field limits it and
// shows it in the control's format.
#pragma once

#include "SpinValue.h"

#include <QKeySequence>
#include <QList>
#include <QWidget>

class QLineEdit;
class QToolButton;

class SpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    void setValueType(SpinValue::Type type);
    // Decimal controls: the decimals held, and how many are shown at least (trailing zeros
    // beyond them left out).
    void setDecimals(int decimals, int leastDecimals = -1);
    // Both 0: no range.
    void setRange(Extended minValue, Extended maxValue);
    void setIncrement(Extended step);
    Extended increment() const { return m_increment; }
    const SpinValue &rules() const { return m_rules; }

    Extended value() const;
    // Limits the value to the range and shows it in the control's format.
    void setValue(Extended value);
    int asInteger() const;

    QString text() const;
    void setText(const QString &text);

    // One step up or down, as the buttons and the arrow keys do.
    void stepUp();
    void stepDown();

    // The tooltip, on the field and both buttons: `what` the control sets, in a phrase with
    // its unit and no full stop, then the range and the keys, kept true when the range or
    // the step changes; `note`, a sentence or more, goes between them.
    void setHelp(const QString &what, const QString &note = {});

    // Limits a typed value and shows it in the control's format, as leaving the field does.
    void finishEditing();

    // Key combinations that belong to the window: the field lets its shortcuts have them
    // instead of taking them as text editing keys (undo, redo, end of line).
    void setWindowKeys(const QList<QKeySequence> &keys) { m_windowKeys = keys; }

    QLineEdit *lineEdit() const { return m_edit; }
    // The number format for reading and showing; the system's by default.
    void setLocale(const QLocale &locale);

signals:
    void changed();
    // The field lost the focus; a typed value has been limited and rewritten.
    void editingFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLocale numberLocale() const;
    void updateHelp();

    SpinValue m_rules;
    Extended m_increment = 1;
    QString m_what;
    QString m_note;
    QLineEdit *m_edit;
    QToolButton *m_up;
    QToolButton *m_down;
    QList<QKeySequence> m_windowKeys;
};
