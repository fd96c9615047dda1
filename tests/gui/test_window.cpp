// The wizard window: start state, layout, navigation, kinds, script page, log and failure display.
#include "core/AppPaths.h"
#include "core/SchemaScript.h"
#include "support/ModalBoxes.h"
#include "support/Wizard.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "ui/PngIcon.h"
#include "ui/WaitCursor.h"

#include <QClipboard>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

// Each slot builds its own Wizard, so no page, field or connection state carries from one case to
// the next. The `_data` slots feed one row per case into the slot of the same name without the
// suffix.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // A wizard nobody has touched yet: page 0, five pages in order, six kinds with MySQL first and
    // its port 3306, empty fields, and no successful connection test.
    void startState()
    {
        Wizard wz;
        TFrmSetupBrivelDB& w = wz.window();
        QCOMPARE(w.objectName(), QStringLiteral("FrmSetupBrivelDB"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Assistente de Configuração do Banco - Brivel"));
        QCOMPARE(wz.page(), 0);
        QStringList tabs;
        // Both the visible captions and the page widgets' object names are checked, because later
        // cases find pages by object name, such as TabExecucao.
        for (int i = 0; i < wz.pages()->count(); ++i)
            tabs << wz.pages()->tabText(i);
        QCOMPARE(tabs, (QStringList{"Boas-vindas", "Informações", "Conexão", "Instalação", "Finalização"}));
        QStringList pageNames;
        for (int i = 0; i < wz.pages()->count(); ++i)
            pageNames << wz.pages()->widget(i)->objectName();
        QCOMPARE(pageNames,
                 (QStringList{"TabBoasVindas", "TabExplicacao", "TabConexao", "TabExecucao", "TabFinal"}));

        QStringList kinds;
        for (int i = 0; i < wz.kinds()->count(); ++i)
            kinds << wz.kinds()->itemText(i);
        // The order is load-bearing: other cases select kinds by index (4 for SQLite, 5 for
        // PostgreSQL, 0 for MySQL), so moving an entry would break them.
        QCOMPARE(kinds, (QStringList{"MySQL", "Firebird", "Oracle", "SQL Server", "SQLite", "PostgreSQL"}));
        QCOMPARE(wz.kinds()->currentIndex(), 0);
        // The combo must stay editable, because typedKindThatMatchesNothing types kind names
        // straight into its line edit.
        QVERIFY(wz.kinds()->isEditable());
        QCOMPARE(wz.edit("edtServidor")->text(), QStringLiteral("localhost"));
        QCOMPARE(wz.edit("edtPorta")->text(), QStringLiteral("3306"));
        QVERIFY(wz.edit("edtDatabase")->text().isEmpty());
        QVERIFY(wz.edit("edtUsuario")->text().isEmpty());
        QVERIFY(wz.edit("edtSenha")->text().isEmpty());
        QCOMPARE(wz.edit("edtSenha")->echoMode(), QLineEdit::Password);
        QVERIFY(wz.label("lblStatusConexao")->text().isEmpty());
        QCOMPARE(wz.label("lblBanco")->text(), QStringLiteral("Tipo de Banco de Dados"));
        QCOMPARE(wz.label("lblServidor")->text(), QStringLiteral("Servidor"));
        QCOMPARE(wz.label("lblDatabase")->text(), QStringLiteral("Banco / Base / Service Name"));
        QCOMPARE(wz.label("lblPorta")->text(), QStringLiteral("Porta"));
        QCOMPARE(wz.label("lblUsuario")->text(), QStringLiteral("Usuário"));
        QCOMPARE(wz.label("lblSenha")->text(), QStringLiteral("Senha"));
        QCOMPARE(wz.button("btnTestarConexao")->text(), QStringLiteral("Testar Conexão"));
        QVERIFY(!w.conexaoOk());

        // The expected caption, visibility and enabled state of each bottom button at start. The
        // three script buttons exist but stay hidden on page 0.
        struct B {
            const char* name;
            const char* caption;
            bool visible;
            bool enabled;
        };
        for (const B& b : {B{"btnAvancar", "Avançar", true, true}, B{"btnVoltar", "Voltar", true, false},
                           B{"btnCancelar", "Cancelar", true, true}, B{"btnSalvarScript", "Salvar Script", false, true},
                           B{"btnCopiarScript", " Copiar Script", false, true},
                           B{"btnCriarEstrutura", "Criar Estrutura", false, true}}) {
            QPushButton* p = wz.button(b.name);
            QCOMPARE(p->text(), QString::fromUtf8(b.caption));
            QCOMPARE(p->isVisible(), b.visible);
            QCOMPARE(p->isEnabled(), b.enabled);
            // No push button may be default or autoDefault, so Enter in a field never triggers one
            // of them.
            QVERIFY(!p->isDefault() && !p->autoDefault());
        }
        // The file button next to the database field shows only for some kinds, and MySQL, the
        // starting kind, is not one of them.
        QVERIFY(!wz.get<QToolButton>("btnArquivo")->isVisible());
        QVERIFY(wz.memo("memScript")->toPlainText().isEmpty());
        QVERIFY(wz.memo("memLog")->toPlainText().isEmpty());
    }

    // The fixed welcome and explanation texts are checked by their line counts and by sample
    // lines.
    void fixedTexts()
    {
        Wizard wz;
        // `split` on '\n' counts every line break, so a trailing newline would add an empty last
        // element. The count would then be 14 instead of 13, and the last-line comparison would
        // fail.
        const QStringList welcome = wz.memo("memBoasVindas")->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(welcome.size(), 13);
        QCOMPARE(welcome.first(), QStringLiteral("Bem-vindo ao Assistente de Configuração do Brivel"));
        QCOMPARE(welcome[5], QStringLiteral("- MySQL"));
        QCOMPARE(welcome.last(), QStringLiteral("Clique em Avançar para continuar."));
        const QStringList info = wz.memo("memExplicacao")->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(info.size(), 26);
        QCOMPARE(info.first(), QStringLiteral("Criação das Estruturas Necessárias"));
        QCOMPARE(info[16], QStringLiteral("- Apenas novas tabelas com o prefixo API_ serão criadas"));
        QCOMPARE(info.last(), QStringLiteral("Clique em \"Avançar\" para prosseguir."));

        // The three read-only memos wrap at the widget width and always show a vertical bar.
        for (const char* name : {"memBoasVindas", "memExplicacao", "memLog"}) {
            QPlainTextEdit* m = wz.memo(name);
            QVERIFY2(m->isReadOnly(), name);
            QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        // The script memo is editable and does not wrap, so long SQL lines scroll sideways under
        // the always-shown horizontal bar.
        QPlainTextEdit* script = wz.memo("memScript");
        QVERIFY(!script->isReadOnly());
        QCOMPARE(script->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(script->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(script->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // Checks the window frame, the font, the exact control geometries, the tab order and how the
    // layout follows a resize.
    void layoutAndWindowFrame()
    {
        Wizard wz;
        TFrmSetupBrivelDB& w = wz.window();
        const Qt::WindowFlags f = w.windowFlags();
        // The title bar has a system menu and a close button, but no minimize or maximize button.
        QVERIFY(f & Qt::WindowSystemMenuHint);
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
        // frameGeometry includes the window decoration, so the whole framed window is 800 by 450.
        QCOMPARE(w.frameGeometry().size(), QSize(800, 450));
        QCOMPARE(w.font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(w.font().pointSize(), 9);

        // Geometries are relative to each control's parent. btnArquivo starts at 303, six pixels
        // right of edtDatabase, which ends at 3 + 294 = 297. The bottom buttons step by 112 (98
        // wide plus a 14 gap): 8, 120, 232.
        struct G {
            const char* name;
            QRect rect;
        };
        for (const G& g : {G{"cbBanco", {3, 28, 294, 23}}, G{"edtServidor", {3, 78, 294, 23}},
                           G{"edtDatabase", {3, 128, 294, 23}}, G{"btnArquivo", {303, 129, 23, 22}},
                           G{"edtPorta", {3, 178, 294, 23}}, G{"edtUsuario", {412, 32, 194, 23}},
                           G{"edtSenha", {412, 82, 194, 23}}, G{"btnTestarConexao", {412, 177, 194, 25}},
                           G{"btnAvancar", {8, 27, 98, 25}}, G{"btnVoltar", {120, 27, 98, 25}},
                           G{"btnCancelar", {232, 27, 98, 25}}, G{"btnSalvarScript", {402, 27, 98, 25}},
                           G{"btnCopiarScript", {512, 27, 98, 25}}, G{"btnCriarEstrutura", {622, 26, 98, 25}}})
            QCOMPARE(wz.get<QWidget>(g.name)->geometry(), g.rect);
        // Labels are checked by position only, since their size follows their text.
        for (const auto& [name, pos] : {std::pair{"lblBanco", QPoint(3, 7)}, std::pair{"lblServidor", QPoint(3, 57)},
                                        std::pair{"lblDatabase", QPoint(3, 107)}, std::pair{"lblPorta", QPoint(3, 157)},
                                        std::pair{"lblStatusConexao", QPoint(3, 207)},
                                        std::pair{"lblUsuario", QPoint(412, 7)}, std::pair{"lblSenha", QPoint(412, 61)}})
            QCOMPARE(wz.label(name)->pos(), pos);
        // Reached with Tab, as by a screen reader's user, who has no mouse.
        QCOMPARE(wz.get<QToolButton>("btnArquivo")->focusPolicy(), Qt::StrongFocus);
        // The icons are read by Qt's PNG reader alone: they must still come out whole.
        QCOMPARE(wz.get<QToolButton>("btnArquivo")->icon().pixmap(16, 16).toImage().size(), QSize(16, 16));
        // A null image here would mean Qt's PNG reader could not decode the resource.
        QVERIFY(!ui::PngIcon(QStringLiteral(":/res/SetupBrivelDB.png")).pixmap(32, 32).toImage().isNull());

        // Tab order: down the left column, then the right one.
        QStringList order;
        // Walks the focus chain from the kind combo, one named control per step, for the eight
        // controls of the connection page.
        QWidget* cur = wz.kinds();
        for (int i = 0; i < 8; ++i) {
            order << cur->objectName();
            cur = cur->nextInFocusChain();
            // Skips widgets that take no focus, unnamed widgets and Qt's internal `qt_` children,
            // so only named controls are recorded.
            while (cur->focusPolicy() == Qt::NoFocus || cur->objectName().isEmpty() ||
                   cur->objectName().startsWith(QLatin1String("qt_")))
                cur = cur->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{"cbBanco", "edtServidor", "edtDatabase", "btnArquivo", "edtPorta", "edtUsuario",
                                     "edtSenha", "btnTestarConexao"}));

        // Resizing: the pages follow, the bottom panel keeps 68 at the bottom, controls keep their place.
        QWidget* panel = wz.get<QWidget>("PanelBottom");
        // Three sizes: the starting one, a larger one and one smaller than the start, so the
        // layout is checked both growing and shrinking.
        for (const QSize size : {QSize(800, 450), QSize(1000, 600), QSize(700, 400)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            QCOMPARE(panel->height(), 68);
            // QRect::bottom is inclusive, so at a height of 600 the panel's bottom row is 599.
            QCOMPARE(panel->geometry().bottom(), w.height() - 1);
            QCOMPARE(panel->width(), w.width());
            // The page area takes everything above the panel, for example 1000 by 532 at the 1000
            // by 600 size.
            QCOMPARE(wz.pages()->geometry(), QRect(0, 0, w.width(), w.height() - 68));
            QCOMPARE(wz.button("btnAvancar")->pos(), QPoint(8, 27));
            // Events are processed after the switch so the layout of page 3 is applied before
            // memScript is measured against the page's rect.
            wz.pages()->setCurrentIndex(3);
            QCoreApplication::processEvents();
            QCOMPARE(wz.memo("memScript")->geometry(), wz.pages()->currentWidget()->rect());
        }
    }

    // Moves between pages with the buttons and the tab strip, checking after each step which
    // buttons are enabled and the caption of the cancel button.
    void navigation()
    {
        Wizard wz;
        // The expected state after a step: the current page, whether Voltar and Avançar are
        // enabled, and the caption of the cancel button.
        struct State {
            int page;
            bool back, forward;
            const char* cancel;
        };
        auto check = [&](const State& s) {
            QCOMPARE(wz.page(), s.page);
            QCOMPARE(wz.button("btnVoltar")->isEnabled(), s.back);
            QCOMPARE(wz.button("btnAvancar")->isEnabled(), s.forward);
            QCOMPARE(wz.button("btnCancelar")->text(), QString::fromUtf8(s.cancel));
        };
        check({0, false, true, "Cancelar"});
        wz.click("btnAvancar");
        check({1, true, true, "Cancelar"});
        wz.click("btnAvancar");
        check({2, true, false, "Cancelar"});  // no successful test yet
        wz.click("btnAvancar");               // disabled: nothing happens
        check({2, true, false, "Cancelar"});
        wz.click("btnVoltar");
        check({1, true, true, "Cancelar"});
        wz.click("btnVoltar");
        check({0, false, true, "Cancelar"});

        // The tab strip changes the page without refreshing anything.
        wz.pages()->setCurrentIndex(4);
        // The tab jump did not refresh the buttons, so they keep their page-0 states: Voltar
        // disabled and Avançar enabled.
        check({4, false, true, "Cancelar"});
        wz.click("btnAvancar");  // last page: no move, then the refresh
        // On the last page the refresh disables both moves and turns Cancelar into Fechar.
        check({4, false, false, "Fechar"});

        wz.pages()->setCurrentIndex(3);  // Instalação by its tab: the script is not generated
        QVERIFY(wz.memo("memScript")->toPlainText().isEmpty());
        // Since the refresh on page 4, both moves have stayed disabled, and tab changes do not
        // refresh. So the Voltar and Avançar clicks below do nothing and the page stays 2.
        wz.pages()->setCurrentIndex(2);
        wz.click("btnVoltar");
        wz.click("btnAvancar");
        QCOMPARE(wz.page(), 2);
    }

    // One row per kind, from 0 to kKindCount - 1, each named by its display name.
    void installationPageShowsTheSelectedKindsScript_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        for (int k = 0; k < kKindCount; ++k)
            QTest::newRow(DisplayName(static_cast<TTipoBanco>(k))) << static_cast<TTipoBanco>(k);
    }

    // Only reaching Instalação through a button runs the refresh that generates the script for the
    // selected kind.
    void installationPageShowsTheSelectedKindsScript()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.selectKind(kind);
        wz.click("btnAvancar");           // page 1: "Voltar" enabled
        wz.pages()->setCurrentIndex(4);   // by the tab strip
        wz.click("btnVoltar");            // reaches Instalação through a button: the refresh regenerates
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        QCOMPARE(wz.window().textoScript().toStdString(), ScriptFor(kind));
        // The installation page is a dead end for Avançar, while Voltar stays available.
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
        QVERIFY(wz.button("btnVoltar")->isEnabled());

        // Edits are lost at the next refresh on this page.
        QTest::keyClicks(wz.memo("memScript"), "edit");
        // The typed text makes the memo differ from the generated script, which proves the memo is
        // editable.
        QVERIFY(wz.window().textoScript().toStdString() != ScriptFor(kind));
        wz.click("btnVoltar");
        wz.pages()->setCurrentIndex(3);
        // Returning by the tab strip does not refresh, so the refresh is called directly. It
        // regenerates the script and drops the typed edit.
        wz.window().AtualizarBotoes();
        QCOMPARE(wz.window().textoScript().toStdString(), ScriptFor(kind));
    }

    // For each kind, the expected default port, the caption of the database label, whether the
    // server fields are enabled and whether the file button shows. SQLite has no port, a file
    // caption and no server fields.
    void kindsAdaptThePage_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("dbCaption");
        QTest::addColumn<bool>("serverFieldsEnabled");
        QTest::addColumn<bool>("fileButton");
        QTest::newRow("Firebird") << tbFirebird << "3050" << "Banco / Base / Service Name" << true << true;
        QTest::newRow("Oracle") << tbOracle << "1521" << "Banco / Base / Service Name" << true << false;
        QTest::newRow("SQL Server") << tbSQLServer << "1433" << "Banco / Base / Service Name" << true << false;
        QTest::newRow("SQLite") << tbSQLite << "" << "Arquivo SQLite" << false << true;
        QTest::newRow("PostgreSQL") << tbPostgreSQL << "5432" << "Banco / Base / Service Name" << true << false;
        QTest::newRow("MySQL") << tbMySQL << "3306" << "Banco / Base / Service Name" << true << false;
    }

    // Starts from typed connection values, including port 3307, then switches kind and checks what
    // each kind replaces or keeps.
    void kindsAdaptThePage()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, port);
        QFETCH(QString, dbCaption);
        QFETCH(bool, serverFieldsEnabled);
        QFETCH(bool, fileButton);
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        wz.fillConnection("db.example", "3307", "", "usr", "pw");
        // MySQL is already index 0 at start, and selecting it again would change nothing, so
        // Firebird is selected first.
        if (kind == 0)
            wz.selectKind(1);  // so that MySQL is a change too
        wz.selectKind(kind);
        // The typed 3307 is always replaced by the default port of the new kind, or cleared for
        // SQLite.
        QCOMPARE(wz.edit("edtPorta")->text(), port);
        QCOMPARE(wz.label("lblDatabase")->text(), dbCaption);
        QCOMPARE(wz.label("lblServidor")->text(), QStringLiteral("Servidor"));
        QCOMPARE(wz.label("lblPorta")->text(), QStringLiteral("Porta"));
        QCOMPARE(wz.get<QToolButton>("btnArquivo")->isVisible(), fileButton);
        QVERIFY(wz.edit("edtDatabase")->isEnabled());
        for (const char* name : {"edtServidor", "edtPorta", "edtUsuario", "edtSenha"})
            QCOMPARE(wz.edit(name)->isEnabled(), serverFieldsEnabled);
        // Server kinds keep the typed server, user and password. SQLite clears them and fills in
        // brivel.db from the executable folder, with native separators.
        if (serverFieldsEnabled) {
            QCOMPARE(wz.edit("edtServidor")->text(), QStringLiteral("db.example"));
            QCOMPARE(wz.edit("edtUsuario")->text(), QStringLiteral("usr"));
            QCOMPARE(wz.edit("edtSenha")->text(), QStringLiteral("pw"));
            QVERIFY(wz.edit("edtDatabase")->text().isEmpty());
        } else {
            for (const char* name : {"edtServidor", "edtPorta", "edtUsuario", "edtSenha"})
                QVERIFY(wz.edit(name)->text().isEmpty());
            QCOMPARE(wz.edit("edtDatabase")->text(),
                     QDir::toNativeSeparators(QString::fromStdString(ExecutableFolder()) + "brivel.db"));
            QVERIFY(wz.edit("edtDatabase")->text().startsWith(QDir::toNativeSeparators(wz.exeFolder().path())));
        }
        // No connection test has succeeded, so Avançar stays disabled on the Conexão page.
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
    }

    // A typed database name survives kind changes. An empty one gets the default file under
    // SQLite. A blank server gets localhost again. Every change resets the port to the kind's
    // default.
    void kindChangesKeepOrRestoreTexts()
    {
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        wz.edit("edtDatabase")->setText("vendas");
        wz.selectKind(4);  // a typed name survives the move to SQLite
        QCOMPARE(wz.edit("edtDatabase")->text(), QStringLiteral("vendas"));
        wz.edit("edtDatabase")->clear();
        // The field is empty when SQLite is entered this time, so the default file name is filled
        // in.
        wz.selectKind(5);
        wz.selectKind(4);
        const QString file = wz.edit("edtDatabase")->text();
        QVERIFY(file.endsWith(QStringLiteral("brivel.db")));
        wz.selectKind(5);  // back to a server kind: the blank server gets the loopback name
        QCOMPARE(wz.edit("edtServidor")->text(), QStringLiteral("localhost"));
        QCOMPARE(wz.edit("edtPorta")->text(), QStringLiteral("5432"));
        QVERIFY(wz.edit("edtUsuario")->text().isEmpty());
        // Back on a server kind, the file path left in the database field stays as it was.
        QCOMPARE(wz.edit("edtDatabase")->text(), file);
        wz.edit("edtPorta")->setText("3307");
        wz.selectKind(1);
        wz.selectKind(0);
        // Moving to Firebird and back to MySQL replaces the typed 3307 with MySQL's 3306.
        QCOMPARE(wz.edit("edtPorta")->text(), QStringLiteral("3306"));
    }

    // Text matching no entry gives index -1. The page then shows MySQL's settings, and
    // TipoBancoSelecionado reports tbMySQL, even though SQLite was selected before the typing.
    void typedKindThatMatchesNothing()
    {
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        wz.selectKind(4);
        QLineEdit* text = wz.kinds()->lineEdit();
        text->selectAll();
        QTest::keyClicks(text, "Access");
        QCOMPARE(wz.kinds()->currentIndex(), -1);
        QCOMPARE(text->text(), QStringLiteral("Access"));
        QCOMPARE(wz.edit("edtPorta")->text(), QStringLiteral("3306"));
        QVERIFY(!wz.get<QToolButton>("btnArquivo")->isVisible());
        QVERIFY(wz.edit("edtServidor")->isEnabled());
        QCOMPARE(wz.window().TipoBancoSelecionado(), tbMySQL);
        QCOMPARE(wz.window().TipoBancoConfig(), QStringLiteral("MYSQL"));
        {
            ModalBoxes boxes;
            // With no kind matched, the connection test refuses to run and shows one critical box
            // titled "Error" with CRLF line breaks.
            wz.click("btnTestarConexao");
            QCOMPARE(boxes.seen.size(), 1);
            QCOMPARE(boxes.seen[0].message,
                     QStringLiteral("Erro ao conectar ao banco:\r\n\r\nInforme o tipo do banco."));
            QCOMPARE(boxes.seen[0].title, QStringLiteral("Error"));
            QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        }
        // A failed test marks the status label in pure red.
        QCOMPARE(wz.label("lblStatusConexao")->text(), QStringLiteral("Erro na conexão."));
        QCOMPARE(wz.label("lblStatusConexao")->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        // Typing an entry's name (any letter case) selects it.
        text->selectAll();
        // "postgresql" in lower case still selects index 5 and brings PostgreSQL's port 5432.
        QTest::keyClicks(text, "postgresql");
        QCOMPARE(wz.kinds()->currentIndex(), 5);
        QCOMPARE(wz.edit("edtPorta")->text(), QStringLiteral("5432"));
    }

    // A cancelled dialog leaves the database field untouched, and a picked file fills it in.
    // Neither counts as a connection test.
    void fileButtonFillsTheDatabaseField()
    {
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        // Firebird is one of the kinds that show the file button.
        wz.selectKind(1);
        wz.exeFolder().write("dados.fdb", "x");
        const QString before = wz.edit("edtDatabase")->text();
        {
            // Each answer object covers one click of the file button, so the cancel answer cannot
            // reach the pick that follows.
            FileDialogAnswer cancel{QString()};
            QTest::mouseClick(wz.get<QToolButton>("btnArquivo"), Qt::LeftButton);
            QVERIFY(cancel.shown());
        }
        QCOMPARE(wz.edit("edtDatabase")->text(), before);
        {
            FileDialogAnswer pick(wz.exeFolder().file("dados.fdb"));
            QTest::mouseClick(wz.get<QToolButton>("btnArquivo"), Qt::LeftButton);
            QVERIFY(pick.shown());
        }
        // The platform's own separators, as the user types paths there.
        QCOMPARE(wz.edit("edtDatabase")->text(), QDir::toNativeSeparators(wz.exeFolder().file("dados.fdb")));
        QVERIFY(!wz.window().conexaoOk());
    }

    // Line breaks are stripped whether text is inserted or pasted: "ad\r\nmin\n" becomes "admin".
    void pastedLineBreaksAreDropped()
    {
        Wizard wz;
        QLineEdit* e = wz.edit("edtUsuario");
        e->insert(QStringLiteral("ad\r\nmin\n"));
        QCOMPARE(e->text(), QStringLiteral("admin"));
        QGuiApplication::clipboard()->setText(QStringLiteral("sen\r\nha"));
        wz.edit("edtSenha")->setFocus();
        wz.edit("edtSenha")->paste();
        QCOMPARE(wz.edit("edtSenha")->text(), QStringLiteral("senha"));
    }

    // Rows for the full-stop rule: one is appended after a letter or digit, none after '.' or ')',
    // and an empty message stays empty.
    void topLevelErrorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a full stop") << "Falhou" << "Falhou.";
        QTest::newRow("full stop kept") << "Falhou." << "Falhou.";
        QTest::newRow("digit gets one") << "erro 5" << "erro 5.";
        QTest::newRow("closing parenthesis is below the full stop") << "x (y)" << "x (y)";
        QTest::newRow("accented letter") << "não" << "não.";
        QTest::newRow("empty") << "" << "";
    }

    void topLevelErrorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ui::TopLevelErrorText(message), shown);
    }

    // A failure escaping a handler is shown in a critical box titled with the executable's base
    // name, and the window stays up.
    void failureLeavingAHandlerIsShownAndTheProgramGoesOn()
    {
        Wizard wz;
        // The tested SQLite file's folder is gone when the installer opens the
        // connection again: the open fails outside the installer's own guard.
        QVERIFY(QDir().mkdir(wz.exeFolder().file("dados")));
        // The third field carries the SQLite file path, and an empty result from testConnection
        // means the test succeeded.
        QVERIFY(wz.testConnection(tbSQLite, {{}, {}, wz.exeFolder().file("dados/brivel.db"), {}, {}}).isEmpty());
        wz.window().FDConnection().close();
        // Deleting the folder makes the installer's reopen of the tested file fail.
        QVERIFY(QDir(wz.exeFolder().file("dados")).removeRecursively());
        ModalBoxes boxes;
        wz.button("btnCriarEstrutura")->click();
        QCOMPARE(boxes.seen.size(), 1);
        // The box title comes from ApplicationTitle, and the next line pins it to the executable's
        // base name.
        QCOMPARE(boxes.seen[0].title, ui::ApplicationTitle());
        QCOMPARE(boxes.seen[0].title, QFileInfo(QCoreApplication::applicationFilePath()).baseName());
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        QVERIFY(boxes.seen[0].message.endsWith(QLatin1Char('.')));
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        QVERIFY(InstallLog(wz).isEmpty());  // the open failed: nothing logged, nothing closed

        // An exception escaping any event handler reaches the application's last guard.
        struct Thrower : QObject {
            // Throws on a user event to prove that any handler's exception, not only the
            // installer's, reaches the last guard.
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::User)
                    throw std::runtime_error("falha inesperada");
                return QObject::event(e);
            }
        } thrower;
        QEvent ev(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &ev);
        QCOMPARE(boxes.seen.size(), 2);
        // The escaped message goes through the full-stop rule of TopLevelErrorText: "falha
        // inesperada" gains its "." there.
        QCOMPARE(boxes.seen[1].message, QStringLiteral("falha inesperada."));
        // After two failures the window is still shown, so the program carries on.
        QVERIFY(wz.window().isVisible());
    }

    // Clicks, keys and a close request that arrive while a connection test processes events are
    // dropped or deferred, not run nested.
    void inputDuringAnOperationIsDropped()
    {
        Wizard wz;
        wz.pages()->setCurrentIndex(2);
        wz.edit("edtDatabase")->clear();  // the test fails validation after its first step
        int nestedBoxes = 0;
        ModalBoxes boxes;
        // Fired from inside the running connection test (its first processing of events).
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(wz.button("btnVoltar"), Qt::LeftButton);
            QTest::mouseClick(wz.button("btnTestarConexao"), Qt::LeftButton);
            QTest::keyClick(wz.button("btnCancelar"), Qt::Key_Space);
            wz.window().close();  // deferred until the operation ends
            nestedBoxes = boxes.seen.size();
        });
        wz.click("btnTestarConexao");
        QCOMPARE(nestedBoxes, 0);                  // no second test started inside the first
        QCOMPARE(boxes.seen.size(), 1);            // only the first test's error
        QCOMPARE(wz.pageName(), QStringLiteral("TabConexao"));  // "Voltar" was not run
        QVERIFY(wz.window().isVisible());
        QTRY_VERIFY(!wz.window().isVisible());     // the close request ran afterwards
        // Input goes through again once the operation has ended.
        wz.window().show();
        // Once the test has ended, Voltar works again and moves from page 2 to page 1.
        wz.click("btnVoltar");
        QCOMPARE(wz.page(), 1);
    }

    // Nested busy calls keep one wait cursor until the last end, and the cursor stays briefly
    // after that.
    void busyPointerWhileTheLayerWorks()
    {
        ui::WaitCursor cursor;
        QVERIFY(!QGuiApplication::overrideCursor());
        cursor.busyBegin();
        cursor.busyBegin();  // nested calls of the layer
        // After two begins, one end is not enough: the second end brings the count to zero.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        cursor.busyEnd();
        cursor.busyEnd();
        QVERIFY(QGuiApplication::overrideCursor());  // kept a moment after the last call
        // QTRY waits out the short delay until the override cursor is gone.
        QTRY_VERIFY(!QGuiApplication::overrideCursor());

        // The window's connection reports its work to the pointer.
        Wizard wz;
        // Counts the busy reports of the window's connection. Open, the SQL statement and close
        // each report one begin and one end, which makes 3 and 3 below.
        struct Count : db::BusyObserver {
            int begins = 0, ends = 0;
            void busyBegin() override { ++begins; }
            void busyEnd() override { ++ends; }
        } count;
        wz.window().FDConnection().setBusyObserver(&count);
        wz.window().FDConnection().setDriverID("SQLite");
        wz.window().FDConnection().setParam("Database", wz.exeFolder().file("x.db").toStdString());
        wz.window().FDConnection().open();
        wz.window().FDConnection().execSQL("CREATE TABLE t (a INTEGER)");
        wz.window().FDConnection().close();
        // Balanced counts matter: an unmatched begin would keep the wait cursor up, since the
        // cursor nests.
        QCOMPARE(count.begins, 3);
        QCOMPARE(count.ends, 3);
    }

    // One row per page index, from 0 to 4, named by its number.
    void cancelClosesOnAnyPage_data()
    {
        QTest::addColumn<int>("page");
        for (int p = 0; p < 5; ++p)
            QTest::newRow(qPrintable(QString::number(p))) << p;
    }

    void cancelClosesOnAnyPage()
    {
        QFETCH(int, page);
        Wizard wz;
        wz.pages()->setCurrentIndex(page);
        // The refresh is called so the buttons match the page jumped to. Closing must work on
        // every page, whether the button reads Cancelar or, on the last page, Fechar.
        wz.window().AtualizarBotoes();
        wz.click("btnCancelar");
        QVERIFY(!wz.window().isVisible());
    }
};

BRIVEL_GUI_TEST_MAIN(WindowTest)
#include "test_window.moc"
