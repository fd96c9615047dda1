#include "ui/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

namespace brivel::ui {

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;
bool filterInstalled = false;

// The text events (and the value, which follows the text) of a line edit that
// hides what is typed.
bool IsPasswordTextEvent(QAccessible::Event type, const QObject* source)
{
    switch (type) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::ValueChanged:
        break;
    default:
        return false;
    }
    const auto* edit = qobject_cast<const QLineEdit*>(source);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

void PasswordFilter(QAccessibleEvent* event)
{
    if (IsPasswordTextEvent(event->type(), event->object()))
        return;
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // No handler before this one: the event goes to the platform as it would
    // have without a handler. A table's model change has already been applied
    // to its accessible (updateAccessibility does it before the handler), and
    // no platform does more with it: sent again, it would be applied twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    QAccessible::installUpdateHandler(nullptr);
    struct Reinstall {
        ~Reinstall() { QAccessible::installUpdateHandler(PasswordFilter); }
    } reinstall;
    QAccessible::updateAccessibility(event);
}

} // namespace

void KeepPasswordsOutOfAccessibility()
{
    if (filterInstalled)
        return;
    filterInstalled = true;
    previousHandler = QAccessible::installUpdateHandler(PasswordFilter);
}

void EnterPressesButton::watch(QAbstractButton* button) { button->installEventFilter(this); }

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

void DescribeUntilFocusLeaves(QWidget* widget, const QString& text)
{
    widget->setAccessibleDescription(text);
    // Cleared afterwards, so that the next visit does not repeat an old outcome.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qApp, &QApplication::focusChanged, widget,
                                   [widget, connection](QWidget* old, QWidget*) {
                                       if (old != widget)
                                           return;
                                       widget->setAccessibleDescription(QString());
                                       QObject::disconnect(*connection);
                                   });
}

} // namespace brivel::ui
