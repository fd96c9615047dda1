// The window while the database works, on the real servers: a second session
// holds up the installation's first CREATE TABLE (PostgreSQL and Firebird: the
// same table created in a transaction left open; MariaDB: a global read lock;
// SQLite: a write lock, within its busy wait). The window must stay alive, take
// "Cancelar" and the close button, and end a wait that outlives the bound.
#include "db/Connection.h"
#include "support/DatabaseTarget.h"
#include "support/ModalBoxes.h"
#include "support/SessionHolder.h"
#include "support/TestServers.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

using namespace brivel;
using namespace brivel::test;
using namespace std::chrono_literals;

namespace {

// Same error-box suffix as the installer test. It is concatenated into exact expected messages
// below.
const QString kAdvice = QStringLiteral("\r\n\r\nVocê pode copiar ou salvar o script e executar manualmente no banco.");
// Title of the confirmation boxes raised by "Cancelar" and by closing. The answer lambdas say
// "Sim" only to boxes with this title.
const QString kQuestionTitle = QStringLiteral("Confirmação");

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    // Incremented by eventFilter; compared before and after a requested update to show that a
    // repaint happened.
    int paints = 0;
    // Returning false lets every event, paint included, still reach the widget; only the count is
    // taken.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Calls `onHeld` once, from the window's event loop, when the installation's
// held statement has been announced and is running.
class WhenHeld {
public:
    // Every 5 ms, checks for an announced statement and the connection's operationRunning()
    // together, meaning that statement is now waiting on the other session. It must be built
    // before click() so the timer runs inside the click's event loop.
    WhenHeld(Wizard& wz, std::function<void()> onHeld) : wz_(wz), onHeld_(std::move(onHeld))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fired || !wz_.logMessages().contains(QStringLiteral("Executando comando...")) ||
                !wz_.window().FDConnection().operationRunning())
                return;
            fired = true;
            onHeld_();
        });
        timer_.start(5);
    }
    // Tests check this after click() to prove the callback ran while the statement was held.
    bool fired = false;

private:
    // Held by reference, so WhenHeld must not outlive the Wizard it watches.
    Wizard& wz_;
    std::function<void()> onHeld_;
    // Polling stops when the WhenHeld is destroyed with its timer.
    QTimer timer_;
};

// Ready on the installation page of a fresh database of `kind`.
#define READY(kind, wz, t)                                                                                       \
    Wizard wz;                                                                                                   \
    wz.linkLibpq();                                                                                              \
    DatabaseTarget t;                                                                                            \
    BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));                                                             \
    {                                                                                                            \
        const auto test_ = wz.testConnection(kind, t.login);                                                     \
        QVERIFY2(test_.isEmpty(), test_.isEmpty() ? "" : qPrintable(test_[0].message));                          \
    }

} // namespace

// Each slot holds up the installation through a SessionHolder and acts on the window while the
// statement waits: repaint, cancel, close, connect cancel, or a time bound. It then checks the
// boxes, the log and the tables left behind.
class OperationTest : public QObject {
    Q_OBJECT
private slots:
    void windowLivesWhileAStatementIsHeld_data() { AddDatabaseKinds(); }
    // While the first statement waits, the window must show the wait cursor, log the announcement
    // and repaint. Once released, the run must finish exactly as an unhindered install.
    void windowLivesWhileAStatementIsHeld()
    {
        QFETCH(TTipoBanco, kind);
        READY(kind, wz, t);
        SessionHolder holder;
        BRIVEL_REQUIRE(holder.take(t));

        PaintCounter counter;
        // QPlainTextEdit paints through its viewport, so the filter goes on the viewport and not
        // on the editor itself.
        QWidget* script = wz.memo("memScript")->viewport();
        script->installEventFilter(&counter);
        QStringList logWhileHeld;
        int paintsBefore = -1;
        bool repainted = false, busyPointer = false;
        QTimer repaintCheck;
        // The snapshot is taken once, at hold time. The holder is released only after a paint
        // newer than paintsBefore, so the installation cannot finish unless the event loop painted
        // while it waited.
        WhenHeld held(wz, [&] {
            logWhileHeld = InstallLog(wz);
            busyPointer = QGuiApplication::overrideCursor() &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            paintsBefore = counter.paints;
            script->update();
            // Released only once the window has painted while the statement waits.
            QObject::connect(&repaintCheck, &QTimer::timeout, [&] {
                // A paint count still equal to the snapshot means no new paint has come yet;
                // repainted keeps the release to a single call.
                if (counter.paints == paintsBefore || repainted)
                    return;
                repainted = true;
                holder.release();
            });
            repaintCheck.start(5);
        });
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");

        QVERIFY(held.fired);
        QVERIFY(repainted);
        QVERIFY(busyPointer);
        // During the hold, the log stops at the first statement's announcement.
        QCOMPARE(logWhileHeld, (QStringList{"Banco selecionado: " + wz.window().NomeBancoSelecionado(),
                                            "Verificando estrutura existente...", "Criando estrutura do Brivel...",
                                            "Executando comando..."}));
        // Once released, the installation goes on as ever: same lines, same order.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("Estrutura criada com sucesso."));
        // The three header lines are reused from the snapshot, followed by all 13 statements as in
        // a normal install.
        QStringList expected{logWhileHeld.mid(0, 3)};
        for (int i = 0; i < 13; ++i)
            expected << "Executando comando...";
        expected << "Estrutura criada com sucesso." << "Conexão encerrada.";
        QCOMPARE(InstallLog(wz), expected);
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        QCOMPARE(t.brivelTables(), AllBrivelTables());
    }

    void cancelStopsTheInstallationAndLeavesNothing_data() { AddDatabaseKinds(); }
    // "Cancelar" pressed while the first statement waits asks for confirmation. "Sim" ends the run
    // as an error, "Instalação cancelada.", keeps the window open and leaves no table.
    void cancelStopsTheInstallationAndLeavesNothing()
    {
        QFETCH(TTipoBanco, kind);
        READY(kind, wz, t);
        SessionHolder holder;
        BRIVEL_REQUIRE(holder.take(t));

        WhenHeld held(wz, [&] { QTest::mouseClick(wz.button("btnCancelar"), Qt::LeftButton); });
        ModalBoxes boxes;
        // Confirmation boxes get "Sim"; the error box that follows gets "Ok".
        boxes.answer = [](QMessageBox* box) {
            return box->windowTitle() == kQuestionTitle ? QMessageBox::Yes : QMessageBox::Ok;
        };
        wz.click("btnCriarEstrutura");

        QVERIFY(held.fired);
        // Two boxes: the confirmation, then the error.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[0].title, kQuestionTitle);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        QVERIFY(boxes.seen[0].message.contains(QStringLiteral("Deseja interrompê-la?")));
        QCOMPARE(boxes.seen[1].icon, QMessageBox::Critical);
        QCOMPARE(boxes.seen[1].message, "Erro ao criar estrutura:\r\n\r\nInstalação cancelada." + kAdvice);
        const QStringList log = InstallLog(wz);
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{"Erro ao criar estrutura: Instalação cancelada.", "Conexão encerrada."}));
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        QVERIFY(wz.window().isVisible());  // "Cancelar" stopped the operation, not the program
        // Checked while the holder still holds: the cancelled run has already rolled back or
        // undone everything it created.
        QCOMPARE(t.brivelTables(), QStringList());

        // Nothing of the run is left: once the other session lets go, a new run installs everything.
        holder.release();
        // Only after the other session lets go can a new run go through to "Estrutura criada com
        // sucesso.".
        boxes.seen.clear();
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("Estrutura criada com sucesso."));
        QCOMPARE(t.brivelTables(), AllBrivelTables());
    }

    // Completing a partial structure runs like an installation: "Cancelar" stops the
    // held CREATE TABLE and leaves the structure as it was.
    void cancelStopsTheCompletionAndLeavesItAsBefore_data() { AddDatabaseKinds(); }
    // A full install comes first. Dropping API_CONFIG then makes the next run partial, and its
    // completion is held and cancelled. "Sim" answers both the completion question and the cancel
    // confirmation.
    void cancelStopsTheCompletionAndLeavesItAsBefore()
    {
        QFETCH(TTipoBanco, kind);
        READY(kind, wz, t);
        {
            // A scoped ModalBoxes answers the first install's success box and is destroyed before
            // the second one is installed.
            ModalBoxes boxes;
            wz.click("btnCriarEstrutura");
        }
        BRIVEL_REQUIRE(t.sql("DROP TABLE API_CONFIG;"));
        SessionHolder holder;
        BRIVEL_REQUIRE(holder.take(t));

        bool held = false;
        QTimer watch;
        // Completion logs "Completando a estrutura do Brivel..." rather than the install's
        // statement lines, so the watch waits for that line plus a running operation.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (held || !wz.logMessages().contains(QStringLiteral("Completando a estrutura do Brivel...")) ||
                !wz.window().FDConnection().operationRunning())
                return;
            held = true;
            QTest::mouseClick(wz.button("btnCancelar"), Qt::LeftButton);
        });
        watch.start(5);
        ModalBoxes boxes;
        boxes.answer = [](QMessageBox* box) {
            return box->windowTitle() == kQuestionTitle ? QMessageBox::Yes : QMessageBox::Ok;
        };
        wz.click("btnCriarEstrutura");
        watch.stop();

        QVERIFY(held);
        // Three boxes: the completion question, the cancel confirmation and the error.
        QCOMPARE(boxes.seen.size(), 3);
        QVERIFY(boxes.seen[0].message.contains(QStringLiteral("Deseja completar a instalação")));
        QVERIFY(boxes.seen[1].message.contains(QStringLiteral("Deseja interrompê-la?")));
        // A completion error ends by saying the database is as it was, not with kAdvice.
        QCOMPARE(boxes.seen[2].message, QStringLiteral("Erro ao completar estrutura:\r\n\r\nInstalação cancelada.\r\n\r\n"
                                                       "O que esta execução criou foi desfeito; o banco está como antes."));
        QCOMPARE(InstallLog(wz).last(), QStringLiteral("Conexão encerrada."));
        QVERIFY(wz.window().isVisible());
        holder.release();
        QStringList rest = AllBrivelTables();
        rest.removeAll(QStringLiteral("API_CONFIG"));
        // Every table except API_CONFIG is still there, which is the state from before the
        // cancelled run.
        QCOMPARE(t.brivelTables(), rest);

        boxes.seen.clear();
        wz.click("btnCriarEstrutura");
        // A new completion asks again, and after "Sim" reports success.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[1].message, QStringLiteral("Estrutura completada com sucesso."));
        QCOMPARE(t.brivelTables(), AllBrivelTables());
    }

    // Closing during the held install asks first. With "Não" the window stays and the install goes
    // on; a second close gets "Sim", which cancels the run. The window closes only after the error
    // box is answered.
    void closeDuringInstallationCancelsThenClosesAfterTheBox()
    {
        READY(tbPostgreSQL, wz, t);
        SessionHolder holder;
        BRIVEL_REQUIRE(holder.take(t));

        // "Não" first: the installation goes on; then "Sim".
        int questions = 0;
        WhenHeld held(wz, [&] {
            // The first close is refused by "Não", so the window is still visible before the
            // second close.
            wz.window().close();
            QVERIFY(wz.window().isVisible());
            wz.window().close();
        });
        ModalBoxes boxes;
        boxes.answer = [&](QMessageBox* box) {
            if (box->windowTitle() != kQuestionTitle)
                return QMessageBox::Ok;
            // Counts confirmation boxes, answering "Não" to the first and "Sim" to every later
            // one.
            return ++questions == 1 ? QMessageBox::No : QMessageBox::Yes;
        };
        wz.click("btnCriarEstrutura");

        QVERIFY(held.fired);
        QCOMPARE(questions, 2);
        QCOMPARE(boxes.seen.size(), 3);
        QVERIFY(boxes.seen[0].message.contains(QStringLiteral("e fechar o assistente?")));
        QCOMPARE(boxes.seen[2].message, "Erro ao criar estrutura:\r\n\r\nInstalação cancelada." + kAdvice);
        QCOMPARE(InstallLog(wz).last(), QStringLiteral("Conexão encerrada."));
        // The close happens from the event loop after the error box, so visibility is polled
        // rather than read once.
        QTRY_VERIFY(!wz.window().isVisible());  // closed once the box was answered
        QCOMPARE(t.brivelTables(), QStringList());
    }

    // The server takes the connection and never answers; the close's "Sim" ends
    // the connect at once. A cancel the user asked for is no error: no box, the
    // status and the log say it.
    void closeDuringAConnectionTestCancelsItThenCloses_data()
    {
        // Only MySQL and PostgreSQL rows are added for this test.
        QTest::addColumn<TTipoBanco>("kind");
        QTest::newRow("MySQL") << tbMySQL;
        QTest::newRow("PostgreSQL") << tbPostgreSQL;
    }
    void closeDuringAConnectionTestCancelsItThenCloses()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        // SilentServer accepts the connection and never answers, so the connection test waits
        // until it is cancelled.
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        bool asked = false;
        QTimer whenConnecting;
        // The override cursor appears once the connection attempt is under way, so that is when
        // close is triggered; its confirmation gets "Sim".
        QObject::connect(&whenConnecting, &QTimer::timeout, [&] {
            // The busy pointer is up once the worker connects.
            if (asked || !QGuiApplication::overrideCursor())
                return;
            asked = true;
            wz.window().close();
        });
        whenConnecting.start(5);
        QList<ModalBoxes::Box> seen;
        QElapsedTimer test;
        {
            ModalBoxes boxes;
            boxes.answer = [](QMessageBox* box) {
                return box->windowTitle() == kQuestionTitle ? QMessageBox::Yes : QMessageBox::Ok;
            };
            wz.pages()->setCurrentIndex(2);
            wz.selectKind(kind);
            wz.fillConnection("127.0.0.1", QString::number(silent.port()), "brivel", "root", "x");
            test.start();
            wz.click("btnTestarConexao");
            seen = boxes.seen;
        }
        QVERIFY(asked);
        // A cancel the user asked for raises only the confirmation, with no error box.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, kQuestionTitle);
        QCOMPARE(wz.label("lblStatusConexao")->text(), QStringLiteral("Teste de conexão cancelado."));
        QCOMPARE(wz.logMessages().last(), QStringLiteral("Teste de conexão cancelado."));
        // Not held until the 10 s connect bound.
        qInfo("the cancelled test took %lld ms", test.elapsed());
        // 8000 ms is well under the 10 s connect bound, so passing shows the close ended the
        // connect instead of waiting for the bound.
        QVERIFY2(test.elapsed() < 8000, "the connect waited for its bound");
        QTRY_VERIFY(!wz.window().isVisible());
    }

    void boundEndsAStatementTheServerDoesNotAnswer_data() { AddDatabaseKinds(); }
    void boundEndsAStatementTheServerDoesNotAnswer()
    {
        QFETCH(TTipoBanco, kind);
        READY(kind, wz, t);
        // A 1 s bound on the window's connection, set before the run. The held statement outlasts
        // it, and the message names that bound.
        wz.window().FDConnection().setAnswerBound(1s);
        SessionHolder holder;
        BRIVEL_REQUIRE(holder.take(t));

        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        const QString message = QStringLiteral("O servidor não respondeu em 1 segundo; o comando foi cancelado.");
        QCOMPARE(boxes.seen.size(), 1);
        // The bound's message takes the place of a server message between the error prefix and
        // kAdvice.
        QCOMPARE(boxes.seen[0].message, "Erro ao criar estrutura:\r\n\r\n" + message + kAdvice);
        const QStringList log = InstallLog(wz);
        QCOMPARE(log.mid(log.size() - 2), (QStringList{"Erro ao criar estrutura: " + message, "Conexão encerrada."}));
        QCOMPARE(t.brivelTables(), QStringList());
    }

    void logKeepsItsNewestLineInView()
    {
        READY(tbSQLite, wz, t);
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        QPlainTextEdit* log = wz.memo("memLog");
        // The log may scroll only after layout, so the scroll bar's position is polled until it
        // reaches its maximum.
        QTRY_COMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
        // The block at the bottom of the visible part is the last one: "Conexão encerrada.".
        const QTextBlock bottom = log->cursorForPosition(QPoint(4, log->viewport()->height() - 4)).block();
        QVERIFY(bottom.text().endsWith(QStringLiteral(" - Conexão encerrada.")));
        // The visible bottom block is the document's last block, so the newest line is in view.
        QCOMPARE(bottom.blockNumber(), log->document()->blockCount() - 1);
    }
};

// The moc include that follows is needed because OperationTest is declared with Q_OBJECT inside
// this .cpp.
BRIVEL_GUI_TEST_MAIN(OperationTest)
#include "test_operation.moc"
