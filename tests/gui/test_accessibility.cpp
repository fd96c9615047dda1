// The window as a screen reader gets it, through Qt's own accessibility
// interfaces: names of the controls, the password kept out of every event and
// text, the connection test's outcome, the focus and Enter on the buttons.
// Built for Windows as well.
#include "support/ModalBoxes.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace brivel;
using namespace brivel::test;

namespace {

// What reached the accessibility layer after the window's own handler.
struct Seen {
    QAccessible::Event type;
    QObject* object;
    QString texts;        // the text the event carries, if any
    QString description;  // for focus events: the focused widget's description then
};
QList<Seen> seenEvents;
bool recording = false;

void Record(QAccessibleEvent* event)
{
    if (!recording)
        return;
    Seen s{event->type(), event->object(), QString(), QString()};
    switch (event->type()) {
    case QAccessible::TextInserted:
        s.texts = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        s.texts = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated: {
        auto* u = static_cast<QAccessibleTextUpdateEvent*>(event);
        s.texts = u->textRemoved() + QLatin1Char('|') + u->textInserted();
        break;
    }
    case QAccessible::Focus:
    case QAccessible::DescriptionChanged:
        if (QAccessibleInterface* iface = event->accessibleInterface())
            s.description = iface->text(QAccessible::Description);
        break;
    default:
        break;
    }
    seenEvents << s;
}

// Every text of an accessible and its children: names, values, descriptions, text.
void AllTexts(QAccessibleInterface* iface, QStringList& out, int depth = 0)
{
    if (!iface || depth > 20)
        return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
        out << iface->text(t);
    if (QAccessibleTextInterface* text = iface->textInterface())
        out << text->text(0, text->characterCount());
    for (int i = 0; i < iface->childCount(); ++i)
        AllTexts(iface->child(i), out, depth + 1);
}

QAccessibleInterface* Acc(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// Whether any two consecutive characters of the secret appear in the text.
bool CarriesPartOf(const QString& text, const QString& secret)
{
    for (int i = 0; i + 1 < secret.size(); ++i)
        if (text.contains(secret.mid(i, 2)))
            return true;
    return false;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Installed before the first window, so that the window's handler hands
        // on to this one what it lets through, as it would to the platform's.
        QAccessible::installUpdateHandler(Record);
        // As when a screen reader runs: Qt hands events on only then. No public
        // call does it offscreen (the platforms do it when a client asks).
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    void init()
    {
        seenEvents.clear();
        recording = false;
    }

    void passwordNeverInAnAccessibilityEventOrText()
    {
        Wizard wz;
        wz.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&wz.window()));
        wz.pages()->setCurrentIndex(2);
        wz.window().AtualizarBotoes();
        QLineEdit* senha = wz.edit("edtSenha");
        QLineEdit* usuario = wz.edit("edtUsuario");
        const QString secret = QStringLiteral("Zq7#Wx9!kP");

        recording = true;
        usuario->setFocus();
        QTest::keyClicks(usuario, QStringLiteral("brivel"));
        senha->setFocus();
        QTest::keyClicks(senha, secret);
        QCOMPARE(senha->text(), secret);
        QTest::keyClick(senha, Qt::Key_Backspace);
        QTest::keyClicks(senha, secret.right(1));

        // What the user's tools and the accessible texts give while it is typed in.
        QAccessibleInterface* field = Acc(senha);
        QVERIFY(field);
        QCOMPARE(field->role(), QAccessible::EditableText);
        QVERIFY(field->state().passwordEdit);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Senha"));
        QStringList texts;
        AllTexts(Acc(&wz.window()), texts);
        for (const QString& t : texts)
            QVERIFY2(!CarriesPartOf(t, secret), qPrintable(t));

        // Cleared by the user, then filled and cleared by the page (SQLite has no password).
        senha->selectAll();
        QTest::keyClick(senha, Qt::Key_Delete);
        senha->setText(secret);
        wz.selectKind(tbSQLite);
        QVERIFY(senha->text().isEmpty());
        recording = false;

        bool senhaEventos = false;
        bool usuarioTexto = false;
        for (const Seen& s : std::as_const(seenEvents)) {
            QVERIFY2(!CarriesPartOf(s.texts, secret), qPrintable(s.texts));
            if (s.object == senha) {
                senhaEventos = true;
                QVERIFY2(s.type != QAccessible::TextInserted && s.type != QAccessible::TextRemoved &&
                             s.type != QAccessible::TextUpdated,
                         qPrintable(QString::number(s.type)));
            }
            if (s.object == usuario && s.type == QAccessible::TextInserted)
                usuarioTexto = true;
        }
        // The other events go on: the password field's focus, the other fields' text.
        QVERIFY(senhaEventos);
        QVERIFY(usuarioTexto);
    }

    void everyControlNamedByItsLabel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("MySQL") << int(tbMySQL);
        QTest::addRow("SQLite") << int(tbSQLite);
    }
    void everyControlNamedByItsLabel()
    {
        QFETCH(int, kind);
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        wz.selectKind(kind);
        struct Pair {
            const char* field;
            const char* label;
        };
        for (const Pair& p : {Pair{"edtServidor", "lblServidor"}, Pair{"edtDatabase", "lblDatabase"},
                              Pair{"edtPorta", "lblPorta"}, Pair{"edtUsuario", "lblUsuario"},
                              Pair{"edtSenha", "lblSenha"}}) {
            QAccessibleInterface* field = Acc(wz.edit(p.field));
            QVERIFY(field);
            QCOMPARE(field->text(QAccessible::Name), wz.label(p.label)->text());
        }
        QCOMPARE(wz.label("lblDatabase")->text(),
                 kind == tbSQLite ? QStringLiteral("Arquivo SQLite") : QStringLiteral("Banco / Base / Service Name"));

        // The combo: labelled by its label (its name is its value on Linux), and
        // the text field inside it named after the label.
        QAccessibleInterface* combo = Acc(wz.kinds());
        bool labelled = false;
        for (const auto& [other, relation] : combo->relations(QAccessible::Label))
            labelled = labelled || other->object() == wz.label("lblBanco");
        QVERIFY(labelled);
        QCOMPARE(Acc(wz.kinds()->lineEdit())->text(QAccessible::Name), QStringLiteral("Tipo de Banco de Dados"));
#ifdef Q_OS_WIN
        QCOMPARE(combo->text(QAccessible::Name), QStringLiteral("Tipo de Banco de Dados"));
#endif
        QCOMPARE(Acc(wz.button("btnTestarConexao"))->text(QAccessible::Name), QStringLiteral("Testar Conexão"));

        // The file button: named, and reached with Tab from the file field when it shows.
        auto* arquivo = wz.get<QToolButton>("btnArquivo");
        QVERIFY(!Acc(arquivo)->text(QAccessible::Name).isEmpty());
        QCOMPARE(arquivo->isVisible(), kind == tbSQLite);
        if (kind == tbSQLite) {
            wz.window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&wz.window()));
            wz.edit("edtDatabase")->setFocus();
            QTest::keyClick(wz.edit("edtDatabase"), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), arquivo);
        }

        // The text areas of the pages.
        for (const char* name : {"memBoasVindas", "memExplicacao", "memScript", "memLog"})
            QVERIFY2(!Acc(wz.memo(name))->text(QAccessible::Name).isEmpty(), name);
    }

    void enterPressesTheFocusedButtonAndFocusGoesToThePage()
    {
        Wizard wz;
        wz.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&wz.window()));
        // The first page opens with its text focused, read at once by a screen reader.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wz.memo("memBoasVindas")));
        // Enter on "Avançar" twice: the connection page, with the kind combo focused.
        for (int page : {1, 2}) {
            QPushButton* avancar = wz.button("btnAvancar");
            avancar->setFocus();
            QTest::keyClick(avancar, Qt::Key_Return);
            QCOMPARE(wz.page(), page);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wz.kinds()));
        QVERIFY(wz.kinds()->isEnabled());
        // The keypad's Enter on "Voltar" goes back, and the page's text takes the focus.
        QPushButton* voltar = wz.button("btnVoltar");
        voltar->setFocus();
        QTest::keyClick(voltar, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(wz.page(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wz.memo("memExplicacao")));
        // The buttons keep their look: none becomes a default button.
        for (QPushButton* b : wz.window().findChildren<QPushButton*>())
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
    }

    void connectionOutcomeReachesTheAccessibilityLayer()
    {
        Wizard wz;
        wz.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&wz.window()));
        wz.button("btnAvancar")->setFocus();
        QTest::keyClick(wz.button("btnAvancar"), Qt::Key_Return);
        QTest::keyClick(wz.button("btnAvancar"), Qt::Key_Return);
        wz.selectKind(tbSQLite);
        wz.edit("edtDatabase")->setText(wz.exeFolder().file(QStringLiteral("anuncio.db")));
        QPushButton* testar = wz.button("btnTestarConexao");
        testar->setFocus();
        recording = true;
        {
            ModalBoxes boxes;
            QTest::keyClick(testar, Qt::Key_Return);
            QVERIFY(boxes.seen.isEmpty());
        }
        recording = false;
        QVERIFY(wz.window().conexaoOk());
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        QPlainTextEdit* script = wz.memo("memScript");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(script));
        // The focus event of the script carries the outcome, as its description.
        bool spoken = false;
        for (const Seen& s : std::as_const(seenEvents))
            if (s.object == script && s.type == QAccessible::Focus)
                spoken = spoken || s.description.contains(QStringLiteral("Conexão realizada com sucesso."));
        QVERIFY(spoken);
        // Said once: it goes when the focus leaves.
        wz.button("btnCriarEstrutura")->setFocus();
        QVERIFY(Acc(script)->text(QAccessible::Description).isEmpty());

        // Enter on "Criar Estrutura": the final page, with the log focused.
        {
            ModalBoxes boxes;
            QTest::keyClick(wz.button("btnCriarEstrutura"), Qt::Key_Return);
            QCOMPARE(boxes.seen.size(), 1);
        }
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        // The window's focus, taken up when the box gives the activation back
        // (offscreen, nothing gives it back by itself).
        QCOMPARE(wz.window().focusWidget(), static_cast<QWidget*>(wz.memo("memLog")));
        wz.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&wz.window()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(wz.memo("memLog")));
    }
};

BRIVEL_GUI_TEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
