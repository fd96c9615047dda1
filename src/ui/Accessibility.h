#pragma once
#include <QObject>
#include <QString>

class QAbstractButton;
class QWidget;

namespace brivel::ui {

// Keeps what is typed in password fields (line edits not in normal echo mode) out
// of the accessibility events: their text events are dropped, every other event
// goes on as before. Once for the program; later calls do nothing.
void KeepPasswordsOutOfAccessibility();

// Enter and Return press the focused push or tool button among the watched
// ones, as Space does; the buttons keep their look (no default-button frame).
class EnterPressesButton : public QObject {
public:
    explicit EnterPressesButton(QObject* parent) : QObject(parent) {}
    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The text as the widget's accessible description until the focus leaves the
// widget: a screen reader says it with the widget when the widget gets the focus
// (Qt 6.4 has no announcement event). Set it before the focus comes.
void DescribeUntilFocusLeaves(QWidget* widget, const QString& text);

} // namespace brivel::ui
