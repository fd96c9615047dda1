/*
 * Drives the real setup window for tests: the executable folder points at a throwaway folder for
 * the window's whole life. Input goes through Qt's test events as a user's would, and the log
 * readers parse what the window wrote to memLog.
 */
#include "support/Wizard.h"

#include "core/AppPaths.h"

#include <QTest>

namespace brivel::test {

Wizard::Wizard(Start start)
{
    OverrideExecutableFolder(folder_.path().toStdString());
    window_ = std::make_unique<TFrmSetupBrivelDB>();
    FrmSetupBrivelDB = window_.get();
    window_->show();
    if (start == Start::Exposed && !QTest::qWaitForWindowExposed(window_.get()))
        qWarning("the wizard window was not exposed");
}

Wizard::~Wizard()
{
    // The window is destroyed first, while the override still holds; folder_ itself is removed
    // only after this body ends.
    window_.reset();
    OverrideExecutableFolder("");
}

void Wizard::click(const char* name)
{
    QPushButton* b = button(name);
    QTest::mouseClick(b, Qt::LeftButton);
}

void Wizard::selectKind(int index)
{
    QComboBox* cb = kinds();
    // What picking from the drop-down does: the index changes and the change event runs.
    cb->setCurrentIndex(index);
    if (cb->currentIndex() == index)
        QCoreApplication::processEvents();
}

void Wizard::type(const char* editName, const QString& text)
{
    QLineEdit* e = edit(editName);
    e->selectAll();
    e->del();
    QTest::keyClicks(e, text);
}

void Wizard::fillConnection(const QString& server, const QString& port, const QString& database, const QString& user,
                            const QString& password)
{
    edit("edtServidor")->setText(server);
    edit("edtPorta")->setText(port);
    edit("edtDatabase")->setText(database);
    edit("edtUsuario")->setText(user);
    edit("edtSenha")->setText(password);
}

QList<ModalBoxes::Box> Wizard::testConnection(TTipoBanco kind, const Login& login)
{
    pages()->setCurrentIndex(0);
    window_->AtualizarBotoes();
    click("btnAvancar");
    click("btnAvancar");
    if (kinds()->currentIndex() != kind)
        selectKind(kind);
    // For kind 4 only edtDatabase is set; the other connection edits keep whatever they held
    // before.
    if (kind == 4) {
        edit("edtDatabase")->setText(login.database);
    } else {
        fillConnection(login.server, login.port, login.database, login.user, login.password);
    }
    // Created before the click so that it records the boxes the click opens.
    ModalBoxes boxes;
    click("btnTestarConexao");
    return boxes.seen;
}

void Wizard::linkLibpq() const
{
    const QString system = QFileInfo(QStringLiteral(BRIVEL_BINARY_DIR "/src/libpq.so.5")).symLinkTarget();
    const QString target = system.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/libpq.so.5") : system;
    QFile::remove(folder_.file(QStringLiteral("libpq.so.5")));
    if (!QFile::link(target, folder_.file(QStringLiteral("libpq.so.5"))))
        qWarning("could not link libpq into the test folder");
}

QStringList Wizard::logLines() const
{
    const QString text = memo("memLog")->toPlainText();
    // Splitting an empty text would give one empty line; returning an empty list keeps a cleared
    // log at zero lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList Wizard::logMessages() const
{
    QStringList out;
    for (const QString& line : logLines()) {
        const int sep = line.indexOf(QStringLiteral(" - "));
        // Only a separator at index 19 counts as the end of a timestamp: such a line loses 22
        // characters (the 19 before it plus the 3 of " - "), and any other line is kept whole.
        out << (sep == 19 ? line.mid(22) : line);
    }
    return out;
}

QStringList InstallLog(const Wizard& wz)
{
    const QStringList log = wz.logMessages();
    // Searching backwards returns the last run's part when the installer ran more than once; with
    // no such line the result is empty.
    for (int i = log.size() - 1; i >= 0; --i)
        if (log[i].startsWith(QStringLiteral("Banco selecionado: ")))
            return log.mid(i);
    return {};
}

} // namespace brivel::test
