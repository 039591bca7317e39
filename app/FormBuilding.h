#pragma once

// Small helpers the main window's form is built with: widgets and layouts made with the
// object names the tests and the style sheet find them by.

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace form {
template <class Layout> Layout *layoutOf(QWidget *owner, const char *name, int spacing = 0, int margins = 0)
{
    Layout *layout = new Layout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins, margins, margins, margins);
    return layout;
}

template <class Widget> Widget *named(QWidget *parent, const char *name)
{
    Widget *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A box with a third state: a click turns it on or off (off and on again is where it
// was on, not the third state), Shift+click gives the third state.
class CThreeStateBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            setCheckState(Qt::PartiallyChecked);
        else
            setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    }
};

inline QCheckBox *checkBox(QWidget *parent, const char *name, const char *text, bool enabled = true,
                           bool tristate = false)
{
    QCheckBox *box = tristate ? new CThreeStateBox(parent) : new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setText(QString::fromLatin1(text));
    box->setEnabled(enabled);
    box->setTristate(tristate);
    return box;
}

inline QRadioButton *radioButton(QWidget *parent, const char *name, const char *text, bool enabled = true)
{
    QRadioButton *button = named<QRadioButton>(parent, name);
    button->setText(QString::fromLatin1(text));
    button->setEnabled(enabled);
    return button;
}

inline QLabel *label(QWidget *parent, const char *name, const char *text)
{
    QLabel *l = named<QLabel>(parent, name);
    l->setText(QString::fromLatin1(text));
    return l;
}

inline QGroupBox *groupBox(QWidget *parent, const char *name, const char *title)
{
    QGroupBox *box = named<QGroupBox>(parent, name);
    box->setTitle(QString::fromLatin1(title));
    return box;
}

} // namespace form
