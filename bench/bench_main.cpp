// Runs the start-up, connection-test and installation measurements side by side
// and prints a table of medians. bench/run.sh builds it and starts the servers.
//
//   brivel_bench [--startup-runs N] [--install-runs N] [--kinds sqlite,postgresql,mysql,firebird]
#include "core/KindDescriptor.h"
#include "core/SchemaScript.h"
#include "support/KindTargets.h"
#include "support/TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

// The C runtime's environment block; Spawn copies it to build each child's environment.
extern char** environ;

using namespace brivel;
using namespace brivel::test;

namespace {

// Nanoseconds on CLOCK_MONOTONIC, which wall-clock changes do not move and which is shared by all
// processes. StartupRun can therefore subtract this process's start stamp from stamps the child
// reports.
long long MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Folds seconds and nanoseconds into one count: 2 s and 5 ns give 2000000005.
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Takes its list by value so sorting leaves the caller's list in its measured order. An empty list
// gives 0, which Ratio then shows as "-" when it is the divisor. For {3,1,2} the result is 2; for
// {4,1,3,2} it is (2+3)/2 = 2.5.
double Median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Two decimals below 10 ms, one from 10 up: 9.876 prints "9.88" and 12.34 prints "12.3".
QString Ms(double v) { return QString::number(v, 'f', v < 10 ? 2 : 1); }
// A divisor of zero or less, such as the median of an empty list, prints "-" instead of dividing.
QString Ratio(double a, double b) { return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-"); }
// Prints the smallest and largest value in the list, joined by an en dash, in Ms format.
QString Range(const QList<double>& v)
{
    if (v.isEmpty())
        return QStringLiteral("-");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return Ms(*lo) + QStringLiteral("–") + Ms(*hi);
}

// Result of one child process. exitCode stays -1 and elapsedNs stays 0 when the spawn itself
// failed. startNs is kept so absolute stamps printed by the child can be turned into times since
// the spawn.
struct Run {
    int exitCode = -1;
    long long startNs = 0;
    long long elapsedNs = 0;
    QByteArray out, err;
    QMap<QString, QString> fields;  // key=value pairs of the last output line

    // A missing or non-numeric key reads as 0.
    double number(const QString& key) const { return fields.value(key).toDouble(); }
};

// Starts `argv` with `env` added to this environment, stdin from `input` (or
// /dev/null), and waits; the time runs from just before the spawn to the reap.
Run Spawn(const QStringList& args, const QMap<QString, QString>& env, const QString& input, const QString& scratch)
{
    // Inherited variables whose names are also in `env` are dropped here, so the child sees only
    // the value from `env` and never two entries for the same name.
    QList<QByteArray> envBytes;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!env.contains(QString::fromLocal8Bit(entry.left(entry.indexOf('=')))))
            envBytes << entry;
    }
    for (auto it = env.begin(); it != env.end(); ++it)
        envBytes << (it.key() + QLatin1Char('=') + it.value()).toLocal8Bit();
    // The pointers point into envBytes' buffers, so envBytes must outlive the posix_spawnp call.
    // Both envp and argv end with the null entry that the exec interface requires.
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QList<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child writes stdout and stderr to files rather than pipes, so the parent can block in
    // waitpid with nothing to drain. Each spawn truncates the same two files, so Spawn calls that
    // share a scratch folder must not overlap.
    const QByteArray outPath = (scratch + QStringLiteral("/out")).toLocal8Bit();
    const QByteArray errPath = (scratch + QStringLiteral("/err")).toLocal8Bit();
    const QByteArray inPath = input.isEmpty() ? QByteArray("/dev/null") : input.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    Run run;
    pid_t pid = 0;
    // The clock starts before the spawn, so each time includes exec and the child's dynamic
    // loading.
    run.startNs = MonotonicNs();
    // The p variant searches PATH, which lets clients such as "sqlite3" and "psql" be named
    // without a directory.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.err = QByteArray("cannot start ") + argv[0];
        return run;
    }
    int status = 0;
    // A signal that interrupts waitpid is retried; any other failure leaves the loop with status
    // still 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.elapsedNs = MonotonicNs() - run.startNs;
    // Death by signal is reported the way shells do, as 128 plus the signal number; SIGKILL (9)
    // gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    QFile out(QString::fromLocal8Bit(outPath)), err(QString::fromLocal8Bit(errPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll();
    if (err.open(QIODevice::ReadOnly))
        run.err = err.readAll();
    // Only the last non-blank line is parsed, as space-separated key=value tokens: "paint_ns=5
    // files=a,b" yields paint_ns→5 and files→a,b. Empty output still splits into one empty line,
    // so last() is valid and no fields are set. A token without '=' or starting with '=' is
    // skipped. A repeated key keeps its later value.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    for (const QByteArray& token : lines.last().split(' ')) {
        const int eq = token.indexOf('=');
        if (eq > 0)
            run.fields.insert(QString::fromUtf8(token.left(eq)), QString::fromUtf8(token.mid(eq + 1)));
    }
    return run;
}

// Keeps only the last 400 bytes of each trimmed stream, so a long log still shows the tail where a
// failure is usually printed.
QString Describe(const Run& r)
{
    return QStringLiteral("exit %1: %2 %3")
        .arg(r.exitCode)
        .arg(QString::fromUtf8(r.out.trimmed().right(400)), QString::fromUtf8(r.err.trimmed().right(400)));
}

// Other work on the machine inflates every figure: the table says how busy it was.
QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // The first three fields of /proc/loadavg are the 1-, 5- and 15-minute load averages.
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Reports the first "model name" line of /proc/cpuinfo, or "unknown CPU" when the file cannot be
// read or has no such line.
QString CpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return QStringLiteral("unknown CPU");
}

QString MemTotal()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("MemTotal:"))
                return QString::number(line.mid(9).trimmed().split(' ').first().toDouble() / 1048576.0, 'f', 1) +
                       QStringLiteral(" GiB RAM");
    return QStringLiteral("unknown RAM");
}

// ------------------------------------------------------------------ start-up

struct Startup {
    // One entry per measured run in each list. The three string lists below collect distinct
    // values across runs, so a run that mapped different files or libraries shows up as an extra
    // entry.
    QList<double> paintMs, frameMs, cpuMs, rssMb;
    QStringList dbLibs;
    QStringList files;       // mapped at the first paint, in any run
    QStringList translated;  // whether Qt's texts were translated at the first paint, as seen
};

// Runs the program offscreen with the given config folder. It requires a paint_ns field and turns
// the child's absolute stamps into ms since the spawn. For example, startNs 1000000000 and
// paint_ns 1085000000 give 85 ms. On failure it prints the reason and records nothing.
bool StartupRun(const QString& program, Startup& into, const QString& scratch, const QString& configHome)
{
    const Run r = Spawn({program}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                                    {QStringLiteral("XDG_CONFIG_HOME"), configHome}},
                        {}, scratch);
    // A run that exits with 0 but never reports paint_ns still counts as failed, since there would
    // be no figure to add.
    if (r.exitCode != 0 || !r.fields.contains(QStringLiteral("paint_ns"))) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(Describe(r)));
        return false;
    }
    into.paintMs << (r.fields.value(QStringLiteral("paint_ns")).toLongLong() - r.startNs) / 1e6;
    into.frameMs << (r.fields.value(QStringLiteral("frame_ns")).toLongLong() - r.startNs) / 1e6;
    // CPU time is reported in µs and the resident-set peak in kB; dividing by 1000 and 1024 gives
    // ms and MB.
    into.cpuMs << r.number(QStringLiteral("cpu_us")) / 1000.0;
    into.rssMb << r.number(QStringLiteral("maxrss_kb")) / 1024.0;
    const QString libs = r.fields.value(QStringLiteral("dblibs"));
    if (!into.dbLibs.contains(libs))
        into.dbLibs << libs;
    // File names arrive comma-separated, with "%20" standing for a space so that the line's
    // space-split keeps each name whole.
    for (const QString& f : r.fields.value(QStringLiteral("files")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!into.files.contains(f))
            into.files << QString(f).replace(QStringLiteral("%20"), QStringLiteral(" "));
    const QString translated = r.fields.value(QStringLiteral("qt_translated"));
    if (!into.translated.contains(translated))
        into.translated << translated;
    return true;
}

// -------------------------------------------------------------- installation

struct Kind {
    // arg is the name used on the command line and in the maps, kind is the enum passed to the
    // core code, and client is the native command shown in the tables.
    const char* arg;
    TTipoBanco kind;
    const char* client;
};
// FindKind searches this table; an unknown name is rejected in main before any measurement runs.
constexpr Kind kKinds[] = {{"sqlite", tbSQLite, "sqlite3"},
                           {"postgresql", tbPostgreSQL, "psql"},
                           {"mysql", tbMySQL, "mariadb"},
                           {"firebird", tbFirebird, "isql-fb"}};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A fresh database of the kind, as the tests make it; a SQLite file in `scratch`, none there before.
Outcome FreshDatabase(const Kind& k, KindTarget& t, const QString& scratch)
{
    if (auto r = PrepareTarget(k.kind, t, scratch); !r)
        return r;
    if (KindOf(k.kind).databaseIsFile)
        QFile::remove(t.database);
    return {};
}

// The same script the wizard runs, through the kind's own command-line client, on a fresh database.
std::optional<double> NativeRun(const Kind& k, const QString& scriptFile, const QString& scratch, QString& error)
{
    QStringList args;
    QMap<QString, QString> env;
    QString input;
    KindTarget t;
    if (auto r = FreshDatabase(k, t, scratch); !r) {
        error = r.message;
        return std::nullopt;
    }
    const PgServer& pg = t.pg;
    const MariaDbServer& maria = t.maria;
    const FbServer& fb = t.fb;
    const QString& db = t.database;
    switch (k.kind) {
    case tbSQLite: {
        // -bail stops at the first failing statement and makes sqlite3 exit nonzero; the script is
        // fed on stdin.
        args = {QStringLiteral("sqlite3"), QStringLiteral("-batch"), QStringLiteral("-bail"), db};
        input = scriptFile;
        break;
    }
    case tbPostgreSQL: {
        // The password goes through the environment because psql would otherwise prompt. -X skips
        // the user's startup file, and ON_ERROR_STOP=1 turns the first error into a nonzero exit.
        env = {{QStringLiteral("PGPASSWORD"), pg.password}, {QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8")}};
        args = {QStringLiteral("psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), pg.host, QStringLiteral("-p"), pg.port,
                QStringLiteral("-U"), pg.user, QStringLiteral("-d"), db, QStringLiteral("-f"), scriptFile};
        break;
    }
    case tbMySQL: {
        // --no-defaults ignores option files so only these flags apply; the password comes from
        // MYSQL_PWD and the script from stdin.
        env = {{QStringLiteral("MYSQL_PWD"), maria.password}};
        args = {QStringLiteral("mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--batch"),
                QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-h"), maria.host,
                QStringLiteral("-P"), maria.port, QStringLiteral("-u"), maria.user, db};
        input = scriptFile;
        break;
    }
    case tbFirebird: {
        // Credentials come from ISC_USER and ISC_PASSWORD; -b stops at the first error and -i
        // names the script file.
        env = {{QStringLiteral("ISC_USER"), fb.user}, {QStringLiteral("ISC_PASSWORD"), fb.password}};
        args = {QStringLiteral("isql-fb"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                scriptFile, FbConnectionString(fb, db)};
        break;
    }
    // Only the four kinds above have a native command; any other kind is reported instead of run.
    default: error = QStringLiteral("kind not measured"); return std::nullopt;
    }
    const Run r = Spawn(args, env, input, scratch);
    // isql-fb may report a failed statement on stderr and still exit with 0.
    if (r.exitCode != 0 || !r.err.trimmed().isEmpty()) {
        error = QString::fromLatin1(k.client) + QStringLiteral(" ") + Describe(r);
        return std::nullopt;
    }
    // Whole-process time of the client, converted from ns to ms.
    return r.elapsedNs / 1e6;
}

// On a fresh database, as a whole process: setupbriveldb-cli instalar, or (with `loop`)
// brivel_bench_loop, whose in-process loop time goes to `loopMs`.
std::optional<double> CommandRun(const Kind& k, const QString& program, const QString& scratch, QString& error,
                                 double* loopMs = nullptr)
{
    // A non-null loopMs selects the loop program. The two programs take different argument shapes:
    // named options for the command, positional values for the loop.
    const bool loop = loopMs != nullptr;
    QStringList args{program};
    // The command gets "instalar --silencioso --tipo <arg>", while the loop program gets the
    // enum's numeric value.
    if (!loop)
        args << QStringLiteral("instalar") << QStringLiteral("--silencioso") << QStringLiteral("--tipo")
             << QString::fromLatin1(k.arg);
    else
        args << QString::number(int(k.kind));
    QMap<QString, QString> env;
    // The loop program is pointed at the libpq.so.5 in ../src next to this program's folder.
    if (loop)
        env.insert(QStringLiteral("BRIVEL_BENCH_LIBPQ"),
                   QFileInfo(program).absolutePath() + QStringLiteral("/../src/libpq.so.5"));
    auto server = [&](const QString& host, const QString& port, const QString& db, const QString& user,
                      const QString& password) {
        if (loop)
            args << host << port << db << user;
        else
            args << QStringLiteral("--servidor") << host << QStringLiteral("--porta") << port
                 << QStringLiteral("--banco") << db << QStringLiteral("--usuario") << user;
        // The password goes through BRIVEL_SENHA rather than argv, in both modes.
        env.insert(QStringLiteral("BRIVEL_SENHA"), password);
    };
    KindTarget t;
    if (auto r = FreshDatabase(k, t, scratch); !r) {
        error = r.message;
        return std::nullopt;
    }
    const ConnectionFields& f = t.fields;
    // For file kinds the loop still receives four positions (host, port, database, user), with
    // empty strings around the database path, while the command needs only --banco.
    if (KindOf(k.kind).databaseIsFile && loop)
        args << QString() << QString() << t.database << QString();
    else if (KindOf(k.kind).databaseIsFile)
        args << QStringLiteral("--banco") << t.database;
    else
        server(Q(f.servidor), Q(f.porta), Q(f.database), Q(f.usuario), Q(f.senha));
    const Run r = Spawn(args, env, {}, scratch);
    if (r.exitCode != 0) {
        error = QFileInfo(program).fileName() + QStringLiteral(" ") + Describe(r);
        return std::nullopt;
    }
    // loop_ms comes from the program's last output line; if it is missing, 0 is stored.
    if (loop)
        *loopMs = r.number(QStringLiteral("loop_ms"));
    return r.elapsedNs / 1e6;
}

// Each list gains one entry per successful measurement, so the lists for one kind can differ in
// length when some runs failed. libraries holds the distinct library lines seen; errors holds one
// message per failed step.
struct KindFigures {
    QList<double> command, loopProcess, loop;
    QList<double> install, installGross, box, native, connect, connectReturn, load;
    QStringList libraries;  // what was dlopened for the kind, failed attempts marked
    QStringList errors;
};

// Returns null for an unknown name. main checks every requested kind with this first, so the later
// dereferences always find an entry.
const Kind* FindKind(const QString& name)
{
    for (const Kind& k : kKinds)
        if (name == QLatin1String(k.arg))
            return &k;
    return nullptr;
}

// One session through the real window in a fresh process, then the native client.
void MeasureKind(const Kind& k, const QString& dir, const QString& scriptFile, const QString& scratch,
                 const QString& configHome, KindFigures& fig)
{
    // The steps program drives the real window in its own process and reports every figure on its
    // last line.
    const Run w = Spawn({dir + QStringLiteral("/brivel_bench_steps"), QString::fromLatin1(k.arg)},
                        {{QStringLiteral("XDG_CONFIG_HOME"), configHome}}, {}, scratch);
    // The run counts only if it exits with 0 and printed install_ms. Otherwise none of its six
    // figures is kept, so their lists stay aligned with each other.
    if (w.exitCode == 0 && w.fields.contains(QStringLiteral("install_ms"))) {
        fig.install << w.number(QStringLiteral("install_ms"));
        fig.installGross << w.number(QStringLiteral("install_gross_ms"));
        fig.box << w.number(QStringLiteral("box_ms"));
        fig.connect << w.number(QStringLiteral("connect_ms"));
        fig.connectReturn << w.number(QStringLiteral("connect_return_ms"));
        fig.load << w.number(QStringLiteral("load_ms"));
        QStringList libs;
        // Each load reads "file/ms" or "file/ms/failed". section 0 keeps the file name, so
        // "libpq.so.5/3.21" becomes "libpq.so.5" and "libfbclient.so.2/0.05/failed" becomes
        // "libfbclient.so.2 (absent)".
        for (const QString& load : w.fields.value(QStringLiteral("loads")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            libs << load.section(QLatin1Char('/'), 0, 0) +
                        (load.endsWith(QLatin1String("/failed")) ? QStringLiteral(" (absent)") : QString());
        const QString joined = libs.join(QStringLiteral(", "));
        if (!fig.libraries.contains(joined))
            fig.libraries << joined;
    } else {
        fig.errors << QStringLiteral("wizard ") + Describe(w);
    }
    // One error string is reused. Each failing call writes a new message before it is appended, so
    // earlier text never leaks into a later entry.
    QString error;
    if (const auto ms = NativeRun(k, scriptFile, scratch, error))
        fig.native << *ms;
    else
        fig.errors << error;
    // The command and then the loop program each start from their own fresh database, through
    // FreshDatabase inside CommandRun.
    if (const auto ms = CommandRun(k, dir + QStringLiteral("/../src/setupbriveldb-cli"), scratch, error))
        fig.command << *ms;
    else
        fig.errors << error;
    double loopMs = 0;
    if (const auto ms = CommandRun(k, dir + QStringLiteral("/brivel_bench_loop"), scratch, error, &loopMs)) {
        fig.loopProcess << *ms;
        fig.loop << loopMs;
    } else {
        fig.errors << error;
    }
}

// What each program has loaded when it first paints, so a difference in time can be told apart
// from a difference in work.
void PrintLoaded(const Startup& wizard, const Startup& bare)
{
    // Sorts each file into one class: 0 for anything containing ".so", including versioned names
    // such as "libfoo.so.6"; 1 for font extensions; 2 for .qm translations; 3 for everything else.
    auto kind = [](const QString& name) {
        if (name.contains(QLatin1String(".so")))
            return 0;
        static const QStringList fonts{QStringLiteral(".ttf"), QStringLiteral(".otf"), QStringLiteral(".ttc"),
                                       QStringLiteral(".pfb"), QStringLiteral(".pcf"), QStringLiteral(".pcf.gz")};
        for (const QString& f : fonts)
            if (name.endsWith(f))
                return 1;
        return name.endsWith(QLatin1String(".qm")) ? 2 : 3;
    };
    // Counts how many files of one class a program mapped, as text for the table.
    auto count = [&](const Startup& s, int k) {
        return QString::number(std::count_if(s.files.begin(), s.files.end(), [&](const QString& f) { return kind(f) == k; }));
    };
    // The sorted file names found in a but not in b, or "nothing".
    auto only = [](const Startup& a, const Startup& b) {
        QStringList out;
        for (const QString& f : a.files)
            if (!b.files.contains(f))
                out << f;
        out.sort();
        return out.isEmpty() ? QStringLiteral("nothing") : out.join(QStringLiteral(", "));
    };
    // A single "no" or "yes" shared by all runs prints as is; when runs disagree, each distinct
    // answer is listed, e.g. "no / yes".
    auto translated = [](const Startup& s) {
        return s.translated == QStringList{QStringLiteral("no")}    ? QStringLiteral("no")
               : s.translated == QStringList{QStringLiteral("yes")} ? QStringLiteral("yes")
                                                                     : s.translated.join(QStringLiteral(" / "));
    };
    std::printf("\nWhat each has loaded at its first paint (files mapped, the program's own file left out; the "
                "wizard reads Qt's Portuguese translation after it):\n\n"
                "| | wizard | bare Qt window |\n|---|---|---|\n"
                "| shared libraries | %s | %s |\n| fonts | %s | %s |\n| translation files (.qm) | %s | %s |\n"
                "| other files | %s | %s |\n| Qt's texts translated | %s | %s |\n",
                qPrintable(count(wizard, 0)), qPrintable(count(bare, 0)), qPrintable(count(wizard, 1)),
                qPrintable(count(bare, 1)), qPrintable(count(wizard, 2)), qPrintable(count(bare, 2)),
                qPrintable(count(wizard, 3)), qPrintable(count(bare, 3)), qPrintable(translated(wizard)),
                qPrintable(translated(bare)));
    std::printf("\nOnly in the wizard: %s\nOnly in the bare window: %s\n", qPrintable(only(wizard, bare)),
                qPrintable(only(bare, wizard)));
}

void PrintStartup(const Startup& wizard, const Startup& bare, int runs)
{
    std::printf("\nStart-up, offscreen, from exec to the window's first paint (median of %d runs, min–max):\n\n", runs);
    std::printf("| | wizard | bare Qt window | ratio | target |\n|---|---|---|---|---|\n");
    // The ratio is between medians, not a median of per-run ratios; the target column is fixed
    // text to compare against.
    std::printf("| first paint, ms | %s (%s) | %s (%s) | %s | ≤ 1.15 |\n", qPrintable(Ms(Median(wizard.paintMs))),
                qPrintable(Range(wizard.paintMs)), qPrintable(Ms(Median(bare.paintMs))), qPrintable(Range(bare.paintMs)),
                qPrintable(Ratio(Median(wizard.paintMs), Median(bare.paintMs))));
    std::printf("| first frame done, ms | %s (%s) | %s (%s) | %s | |\n", qPrintable(Ms(Median(wizard.frameMs))),
                qPrintable(Range(wizard.frameMs)), qPrintable(Ms(Median(bare.frameMs))), qPrintable(Range(bare.frameMs)),
                qPrintable(Ratio(Median(wizard.frameMs), Median(bare.frameMs))));
    std::printf("| CPU time to first paint, ms | %s (%s) | %s (%s) | %s | |\n", qPrintable(Ms(Median(wizard.cpuMs))),
                qPrintable(Range(wizard.cpuMs)), qPrintable(Ms(Median(bare.cpuMs))), qPrintable(Range(bare.cpuMs)),
                qPrintable(Ratio(Median(wizard.cpuMs), Median(bare.cpuMs))));
    // RSS has no min–max column, and Ms formats megabytes the same way it formats milliseconds.
    std::printf("| max RSS, MB | %s | %s | %s | ≤ 1.10 |\n", qPrintable(Ms(Median(wizard.rssMb))),
                qPrintable(Ms(Median(bare.rssMb))), qPrintable(Ratio(Median(wizard.rssMb), Median(bare.rssMb))));
    std::printf("\nClient libraries mapped in the wizard at first paint: %s\n",
                qPrintable(wizard.dbLibs.join(QStringLiteral(" / "))));
    PrintLoaded(wizard, bare);
}

void PrintInstallation(const QStringList& kinds, const QMap<QString, KindFigures>& figures, int runs)
{
    std::printf("\nInstallation, \"Criar Estrutura\" to \"Conexão encerrada.\" on a fresh database (median of %d, "
                "min–max), against the kind's own client running the same script on a fresh database:\n\n",
                runs);
    std::printf("| kind | wizard, ms | client | client, ms | ratio | target | message box open, ms (excluded) |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const QString& name : kinds) {
        // Every name in kinds was given an entry by main. A kind whose runs all failed has empty
        // lists, so its medians print as 0 and its ratios as "-".
        const KindFigures& f = figures[name];
        const Kind* k = FindKind(name);
        std::printf("| %s | %s (%s) | %s | %s (%s) | %s | ≤ 1.0 | %s |\n", DisplayName(k->kind),
                    qPrintable(Ms(Median(f.install))), qPrintable(Range(f.install)), k->client,
                    qPrintable(Ms(Median(f.native))), qPrintable(Range(f.native)),
                    qPrintable(Ratio(Median(f.install), Median(f.native))), qPrintable(Ms(Median(f.box))));
    }
    std::printf("\nsetupbriveldb-cli instalar as a whole process (start, connection, installation, exit) on a fresh "
                "database, against the kind's own client running the same script (median of %d, min–max):\n\n"
                "| kind | setupbriveldb-cli, ms | client | client, ms | ratio | target |\n|---|---|---|---|---|---|\n",
                runs);
    for (const QString& name : kinds) {
        const KindFigures& f = figures[name];
        const Kind* k = FindKind(name);
        std::printf("| %s | %s (%s) | %s | %s (%s) | %s | ≤ 1.0 |\n", DisplayName(k->kind),
                    qPrintable(Ms(Median(f.command))), qPrintable(Range(f.command)), k->client,
                    qPrintable(Ms(Median(f.native))), qPrintable(Range(f.native)),
                    qPrintable(Ratio(Median(f.command), Median(f.native))));
    }
}

void PrintLimit(const QStringList& kinds, const QMap<QString, KindFigures>& figures, int runs)
{
    // The loop's in-process time is set against the wizard's click-to-end time, and the loop's
    // whole process against the command's whole process.
    std::printf("\nThe limit: the same statements through the same client library in a bare loop (one transaction, "
                "Firebird's commits, no log, no window, no existence check), median of %d. The wizard's time (click "
                "to \"Conexão encerrada.\") against the loop's transaction; the command's whole process against the "
                "loop's whole process (start, connection, loop, exit):\n\n"
                "| kind | loop, ms | wizard, ms | ratio | loop process, ms | setupbriveldb-cli, ms | ratio | goal |\n"
                "|---|---|---|---|---|---|---|---|\n",
                runs);
    for (const QString& name : kinds) {
        const KindFigures& f = figures[name];
        std::printf("| %s | %s | %s | %s | %s | %s | %s | ≤ 1.2 |\n", DisplayName(FindKind(name)->kind),
                    qPrintable(Ms(Median(f.loop))), qPrintable(Ms(Median(f.install))),
                    qPrintable(Ratio(Median(f.install), Median(f.loop))), qPrintable(Ms(Median(f.loopProcess))),
                    qPrintable(Ms(Median(f.command))), qPrintable(Ratio(Median(f.command), Median(f.loopProcess))));
    }
}

void PrintConnectionTest(const QStringList& kinds, const QMap<QString, KindFigures>& figures, int runs)
{
    std::printf("\nConnection test, \"Testar Conexão\" to the green status painted, first test in a fresh process "
                "(median of %d, min–max); dlopen timed inside the process:\n\n",
                runs);
    std::printf("| kind | to green status, ms | handler returned, ms | client library dlopen, ms | share | "
                "libraries dlopened |\n|---|---|---|---|---|---|\n");
    for (const QString& name : kinds) {
        const KindFigures& f = figures[name];
        // The share is the dlopen time as a percentage of the time to the green status: 4 ms out
        // of 20 ms prints "20%". A zero median prints "-".
        const double connect = Median(f.connect);
        const double load = Median(f.load);
        std::printf("| %s | %s (%s) | %s | %s | %s%% | %s |\n", DisplayName(FindKind(name)->kind),
                    qPrintable(Ms(connect)), qPrintable(Range(f.connect)), qPrintable(Ms(Median(f.connectReturn))),
                    qPrintable(Ms(load)), connect > 0 ? qPrintable(QString::number(100 * load / connect, 'f', 0)) : "-",
                    qPrintable(f.libraries.join(QStringLiteral(" / "))));
    }
}

// Exit code 2 marks a usage error, separate from the 1 that marks a failed measurement.
int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s [--startup-runs N] [--install-runs N] [--kinds sqlite,postgresql,mysql,firebird]\n"
                 "       (0 runs skips that part)\n",
                 self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Default counts: 25 alternating start-up pairs and 7 sessions for each kind.
    int startupRuns = 25;
    int installRuns = 7;
    QStringList kinds{QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("mysql"),
                      QStringLiteral("firebird")};
    const QStringList args = app.arguments();
    // Every option takes a value, so an option in last position, or an unknown one, ends in usage.
    // A non-numeric count reads as 0 and skips that part; a negative count is clamped to 0.
    for (int i = 1; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return Usage(argv[0]);
        if (args[i] == QLatin1String("--startup-runs"))
            startupRuns = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--install-runs"))
            installRuns = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--kinds"))
            kinds = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            return Usage(argv[0]);
    }
    // All names are validated before anything runs, which is why later lookups dereference
    // FindKind without checking.
    for (const QString& name : kinds)
        if (!FindKind(name))
            return Usage(argv[0]);
    // Every helper program is found relative to this executable: the bench programs in the same
    // folder, setupbriveldb-cli in ../src.
    const QString dir = QCoreApplication::applicationDirPath();
    QTemporaryDir scratch;
    // One temporary config home is shared by every child, so no user settings on the machine reach
    // the programs being measured.
    QTemporaryDir configHome;

    std::printf("Machine: %s, %d cores, %s; %s; Qt %s; load average at start %s\n", qPrintable(CpuModel()),
                int(sysconf(_SC_NPROCESSORS_ONLN)), qPrintable(MemTotal()),
                qPrintable(QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()),
                qVersion(), qPrintable(LoadAverage()));
    // Flushed so the machine line appears before the long runs, also when stdout is a pipe or
    // file.
    std::fflush(stdout);

    // Start-up: the two programs alternate; one unmeasured run of each first warms the file cache.
    if (startupRuns > 0) {
        // warm collects the two unmeasured runs and is never printed.
        Startup wizard, bare, warm;
        const QString wizardExe = dir + QStringLiteral("/brivel_bench_startup");
        const QString bareExe = dir + QStringLiteral("/brivel_bench_bare");
        if (!StartupRun(wizardExe, warm, scratch.path(), configHome.path()) ||
            !StartupRun(bareExe, warm, scratch.path(), configHome.path()))
            return 1;
        for (int i = 0; i < startupRuns; ++i) {
            // Even iterations start with the wizard and odd ones with the bare window, so any
            // advantage of going second is split between them. Any failure ends the program with
            // 1.
            const bool wizardFirst = i % 2 == 0;
            if (!StartupRun(wizardFirst ? wizardExe : bareExe, wizardFirst ? wizard : bare, scratch.path(),
                            configHome.path()) ||
                !StartupRun(wizardFirst ? bareExe : wizardExe, wizardFirst ? bare : wizard, scratch.path(),
                            configHome.path()))
                return 1;
        }
        PrintStartup(wizard, bare, startupRuns);

        // The command's start-up: printing a script, against sqlite3 printing its version.
        const QString cli = dir + QStringLiteral("/../src/setupbriveldb-cli");
        // Both commands run startupRuns times and any failure stops the bench; only exec-to-exit
        // time is compared.
        QList<double> script, version;
        for (int i = 0; i < startupRuns; ++i) {
            const Run a = Spawn({cli, QStringLiteral("script"), QStringLiteral("--tipo"), QStringLiteral("sqlite")}, {},
                                {}, scratch.path());
            const Run b = Spawn({QStringLiteral("sqlite3"), QStringLiteral("-version")}, {}, {}, scratch.path());
            if (a.exitCode != 0 || b.exitCode != 0) {
                std::fprintf(stderr, "start-up of the command: %s / %s\n", qPrintable(Describe(a)),
                             qPrintable(Describe(b)));
                return 1;
            }
            script << a.elapsedNs / 1e6;
            version << b.elapsedNs / 1e6;
        }
        std::printf("\nCommand start-up, exec to exit (median of %d runs, min–max):\n\n"
                    "| setupbriveldb-cli script --tipo sqlite, ms | sqlite3 -version, ms | ratio |\n|---|---|---|\n"
                    "| %s (%s) | %s (%s) | %s |\n",
                    startupRuns, qPrintable(Ms(Median(script))), qPrintable(Range(script)),
                    qPrintable(Ms(Median(version))), qPrintable(Range(version)),
                    qPrintable(Ratio(Median(script), Median(version))));
        std::fflush(stdout);
    }
    // With no installation runs or no kinds, the bench stops after the start-up part but still
    // prints the closing load average.
    if (installRuns == 0 || kinds.isEmpty()) {
        std::printf("\nLoad average at the end: %s\n", qPrintable(LoadAverage()));
        return 0;
    }

    // Connection test and installation: the wizard and the native client alternate.
    QMap<QString, KindFigures> figures;
    for (const QString& name : kinds) {
        const Kind& k = *FindKind(name);
        // The script is written once per kind and shared by every native run of that kind.
        const QString scriptFile = scratch.path() + QStringLiteral("/script-") + name + QStringLiteral(".sql");
        QFile f(scriptFile);
        const std::string script = ScriptFor(k.kind);
        // A failed open or short write ends the bench with 1 and no message.
        if (!f.open(QIODevice::WriteOnly) || f.write(script.data(), qint64(script.size())) != qint64(script.size()))
            return 1;
        f.close();
        KindFigures& fig = figures[name];
        for (int i = 0; i < installRuns; ++i)
            MeasureKind(k, dir, scriptFile, scratch.path(), configHome.path(), fig);
        // Errors are printed per kind but do not stop the bench, so the tables still appear with
        // whatever succeeded.
        for (const QString& e : fig.errors)
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(e));
    }
    PrintInstallation(kinds, figures, installRuns);
    PrintLimit(kinds, figures, installRuns);
    PrintConnectionTest(kinds, figures, installRuns);
    std::printf("\nLoad average at the end: %s\n", qPrintable(LoadAverage()));

    // Any recorded error makes the exit code 1, even though the tables were printed.
    for (const KindFigures& f : figures)
        if (!f.errors.isEmpty())
            return 1;
    return 0;
}
